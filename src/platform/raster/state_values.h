// The Direct3D 9 numbers the pipeline reads from a draw's state: render state,
// texture stage state and sampler state indices and the values of their enums.
// They equal the D3DRS_, D3DTSS_, D3DSAMP_, D3DTOP_, D3DTA_, ... values, so a
// state array filled by the device is read here unchanged.
#pragma once

#include <cstdint>

namespace raster {

namespace rs {  // render state indices
// The list is not in numeric order (ColorWriteEnable 168 follows CcwStencilFunc 189), so search by
// value before adding a state. Wrap0 begins a run of eight, 128 to 135; adding 8 gives 136, which
// is Clipping, because Direct3D puts the later wrap states elsewhere. DepthBias and
// SlopeScaleDepthBias carry the bits of a float, not an integer.
constexpr uint32_t ZEnable = 7, FillMode = 8, ShadeMode = 9, ZWriteEnable = 14,
                   AlphaTestEnable = 15, SrcBlend = 19, DestBlend = 20, CullMode = 22, ZFunc = 23,
                   AlphaRef = 24, AlphaFunc = 25, DitherEnable = 26, AlphaBlendEnable = 27,
                   FogEnable = 28, SpecularEnable = 29, StencilEnable = 52, StencilFail = 53,
                   StencilZFail = 54, StencilPass = 55, StencilFunc = 56, StencilRef = 57,
                   StencilMask = 58, StencilWriteMask = 59, TextureFactor = 60, Wrap0 = 128,
                   Clipping = 136, Lighting = 137, Ambient = 139, ColorVertex = 141,
                   LocalViewer = 142, NormalizeNormals = 143, DiffuseMaterialSource = 145,
                   SpecularMaterialSource = 146, AmbientMaterialSource = 147,
                   EmissiveMaterialSource = 148, VertexBlend = 151, ScissorTestEnable = 174,
                   SlopeScaleDepthBias = 175, TwoSidedStencilMode = 185, CcwStencilFail = 186,
                   CcwStencilZFail = 187, CcwStencilPass = 188, CcwStencilFunc = 189,
                   ColorWriteEnable = 168, TweenFactor = 170, BlendOp = 171, BlendFactor = 193,
                   DepthBias = 195, SeparateAlphaBlendEnable = 206, SrcBlendAlpha = 207,
                   DestBlendAlpha = 208, BlendOpAlpha = 209;
// An array length, above the highest index listed (209).
constexpr uint32_t Count = 256;
}  // namespace rs

namespace tss {  // texture stage state indices
constexpr uint32_t ColorOp = 1, ColorArg1 = 2, ColorArg2 = 3, AlphaOp = 4, AlphaArg1 = 5,
                   AlphaArg2 = 6, TexCoordIndex = 11, TextureTransformFlags = 24, ColorArg0 = 26,
                   AlphaArg0 = 27, ResultArg = 28, Constant = 32;
// One past Constant, so an array of this length still has a slot for index 32.
constexpr uint32_t Count = 33;
}  // namespace tss

namespace ss {  // sampler state indices
constexpr uint32_t AddressU = 1, AddressV = 2, AddressW = 3, BorderColor = 4, MagFilter = 5,
                   MinFilter = 6, MipFilter = 7, MipMapLodBias = 8, MaxMipLevel = 9,
                   MaxAnisotropy = 10;
// Indices 11 to 13 have slots too, though no names here.
constexpr uint32_t Count = 14;
}  // namespace ss

namespace top {  // D3DTEXTUREOP
// Numbering starts at 1, so a zeroed state is not Disable.
constexpr uint32_t Disable = 1, SelectArg1 = 2, SelectArg2 = 3, Modulate = 4, Modulate2x = 5,
                   Modulate4x = 6, Add = 7, AddSigned = 8, AddSigned2x = 9, Subtract = 10,
                   AddSmooth = 11, BlendDiffuseAlpha = 12, BlendTextureAlpha = 13,
                   BlendFactorAlpha = 14, BlendTextureAlphaPm = 15, BlendCurrentAlpha = 16,
                   PreModulate = 17, ModulateAlphaAddColor = 18, ModulateColorAddAlpha = 19,
                   ModulateInvAlphaAddColor = 20, ModulateInvColorAddAlpha = 21, BumpEnvMap = 22,
                   BumpEnvMapLuminance = 23, DotProduct3 = 24, MultiplyAdd = 25, Lerp = 26;
}  // namespace top

namespace ta {  // D3DTA_ argument selectors and modifiers
// A selector sits in the low four bits with modifiers ORed on top, so mask before comparing: 0x32
// & SelectMask is 2, Texture, with Complement and AlphaReplicate both set, which reads 1 - alpha.
constexpr uint32_t Diffuse = 0, Current = 1, Texture = 2, TFactor = 3, Specular = 4, Temp = 5,
                   Constant = 6, SelectMask = 0x0F, Complement = 0x10, AlphaReplicate = 0x20;
}  // namespace ta

namespace cmp {  // D3DCMPFUNC
// Value minus 1 is a bit set of less (1), equal (2) and greater (4): LessEqual is 4 - 1 = 3 = 1 |
// 2.
constexpr uint32_t Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6,
                   GreaterEqual = 7, Always = 8;
}

namespace blend {  // D3DBLEND and D3DBLENDOP
// Up to InvDestColor an odd value is followed by its complement, as SrcAlpha 5 and InvSrcAlpha 6.
// BlendFactor 14 is even, so that pairing must not be assumed beyond 10.
constexpr uint32_t Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6,
                   DestAlpha = 7, InvDestAlpha = 8, DestColor = 9, InvDestColor = 10,
                   SrcAlphaSat = 11, BothSrcAlpha = 12, BothInvSrcAlpha = 13, BlendFactor = 14,
                   InvBlendFactor = 15;
// OpMin and OpMax ignore the blend factors.
constexpr uint32_t OpAdd = 1, OpSubtract = 2, OpRevSubtract = 3, OpMin = 4, OpMax = 5;
}  // namespace blend

namespace stencilop {  // D3DSTENCILOP
// The Sat forms stop at the ends of the range while Incr and Decr wrap: from 255, IncrSat stays at
// 255 and Incr gives 0.
constexpr uint32_t Keep = 1, Zero = 2, Replace = 3, IncrSat = 4, DecrSat = 5, Invert = 6, Incr = 7,
                   Decr = 8;
}

namespace cull {  // D3DCULL
// The value names the winding that is dropped, not the one kept: setup_edges() rejects
// counter-clockwise triangles under Ccw.
constexpr uint32_t None = 1, Cw = 2, Ccw = 3;
}

namespace texaddress {  // D3DTEXTUREADDRESS
// At coordinate 1.25, Wrap reads 0.25, Mirror 0.75, and Clamp and MirrorOnce the edge; at -0.25,
// MirrorOnce reads 0.25 where Clamp stays at 0.
constexpr uint32_t Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5;
}

namespace texfilter {  // D3DTEXTUREFILTERTYPE
constexpr uint32_t None = 0, Point = 1, Linear = 2;
}

namespace prim {  // D3DPRIMITIVETYPE
// setup_primitives() takes whatever is neither a list nor a strip for a fan, so points and lines
// must not reach it; vertices_for() gives 0 for them.
constexpr uint32_t PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5,
                   TriangleFan = 6;
}

namespace decltype_ {  // D3DDECLTYPE
// The namespace ends in an underscore because decltype is a keyword.
constexpr uint8_t Float1 = 0, Float2 = 1, Float3 = 2, Float4 = 3, D3dColor = 4, UByte4 = 5,
                  Short2 = 6, Short4 = 7, UByte4N = 8, Short2N = 9, Short4N = 10, UShort2N = 11,
                  UShort4N = 12, UDec3 = 13, Dec3N = 14, Float16x2 = 15, Float16x4 = 16,
                  Unused = 17;
}

namespace declusage {  // D3DDECLUSAGE
constexpr uint8_t Position = 0, BlendWeight = 1, BlendIndices = 2, Normal = 3, PSize = 4,
                  TexCoord = 5, Tangent = 6, Binormal = 7, TessFactor = 8, PositionT = 9,
                  Color = 10, Fog = 11, Depth = 12, Sample = 13;
}

namespace light {  // D3DLIGHTTYPE and D3DMATERIALCOLORSOURCE
constexpr uint32_t Point = 1, Spot = 2, Directional = 3;
constexpr uint32_t SourceMaterial = 0, SourceColor1 = 1, SourceColor2 = 2;
}  // namespace light

// A special value of VertexBlend, to be tested before the state is read as a number of weights.
constexpr uint32_t kVertexBlendTweening = 255;
constexpr uint32_t kShadeFlat = 1;
// The count and the flag share one word: 259 is 256 | 3, three coordinates with projection.
constexpr uint32_t kTtffCountMask = 0xFF, kTtffProjected = 256;

}  // namespace raster
