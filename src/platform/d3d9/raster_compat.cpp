// The pipeline's state structures and numbers mirror Direct3D 9's, so the device
// copies its D3DMATRIX, D3DLIGHT9, D3DMATERIAL9, D3DVIEWPORT9 and D3DVERTEXELEMENT9
// into a DrawState and passes D3DFORMAT and state values through unchanged.
// These checks hold the two in step: every number of state_values.h is checked
// against the device's own header, so the copy cannot drift.
#include <cstddef>

#include "platform/d3d9/d3d9_types.h"
#include "platform/raster/draw_state.h"

namespace raster {

// Sixteen floats, 64 bytes, on both sides. Size alone is compared here, so the order of the
// elements has to be kept the same as D3DMATRIX's by hand.
static_assert(sizeof(Matrix) == sizeof(D3DMATRIX));
static_assert(sizeof(ColorValue) == sizeof(D3DCOLORVALUE));
// Range sits behind the type, the three colours and the two vectors, and Phi is the last member,
// so a member added, dropped or resized before either one shifts an offset and stops the build.
// Two members of equal size changing places would not, so keep their order as in D3DLIGHT9.
static_assert(sizeof(Light) == sizeof(D3DLIGHT9) &&
              offsetof(Light, range) == offsetof(D3DLIGHT9, Range) &&
              offsetof(Light, phi) == offsetof(D3DLIGHT9, Phi));
// Power follows four colours of 16 bytes each, so it has to lie at offset 64 of 68.
static_assert(sizeof(Material) == sizeof(D3DMATERIAL9) &&
              offsetof(Material, power) == offsetof(D3DMATERIAL9, Power));
// MaxZ is the last of six 4-byte members, at offset 20 of 24; checked together with the size, it
// leaves no room for padding or an extra member.
static_assert(sizeof(Viewport) == sizeof(D3DVIEWPORT9) &&
              offsetof(Viewport, max_z) == offsetof(D3DVIEWPORT9, MaxZ));
// UsageIndex is the last byte of the 8-byte element. Declarations are arrays of these, so a size
// that differed by even one byte would misread the elements after the first.
static_assert(sizeof(VertexElement) == sizeof(D3DVERTEXELEMENT9) &&
              offsetof(VertexElement, usage_index) == offsetof(D3DVERTEXELEMENT9, UsageIndex));

// A D3DFORMAT can be passed through as a number only while these agree. A format added to
// raster::Format needs a line here as well as a case in d3d9::to_raster.
static_assert(uint32_t(Format::A8R8G8B8) == D3DFMT_A8R8G8B8 &&
              uint32_t(Format::X8R8G8B8) == D3DFMT_X8R8G8B8 &&
              uint32_t(Format::R5G6B5) == D3DFMT_R5G6B5 &&
              uint32_t(Format::X1R5G5B5) == D3DFMT_X1R5G5B5 &&
              uint32_t(Format::A1R5G5B5) == D3DFMT_A1R5G5B5 &&
              uint32_t(Format::A4R4G4B4) == D3DFMT_A4R4G4B4 &&
              uint32_t(Format::D32) == D3DFMT_D32 && uint32_t(Format::D24S8) == D3DFMT_D24S8 &&
              uint32_t(Format::D24X8) == D3DFMT_D24X8 && uint32_t(Format::D16) == D3DFMT_D16);

// Render state indices.
static_assert(rs::ZEnable == D3DRS_ZENABLE);
// The numbers leave gaps: FILLMODE is 8 and SHADEMODE 9, but ZWRITEENABLE is 14. Each index is
// therefore checked on its own, not just the first and last of a run.
static_assert(rs::FillMode == D3DRS_FILLMODE);
static_assert(rs::ShadeMode == D3DRS_SHADEMODE);
static_assert(rs::ZWriteEnable == D3DRS_ZWRITEENABLE);
static_assert(rs::AlphaTestEnable == D3DRS_ALPHATESTENABLE);
// The values stored under the two blend states are blend factors, which have checks of their own
// further down: the index and the value must both agree for a state to pass through unchanged.
static_assert(rs::SrcBlend == D3DRS_SRCBLEND);
static_assert(rs::DestBlend == D3DRS_DESTBLEND);
static_assert(rs::CullMode == D3DRS_CULLMODE);
static_assert(rs::ZFunc == D3DRS_ZFUNC);
static_assert(rs::AlphaRef == D3DRS_ALPHAREF);
static_assert(rs::AlphaFunc == D3DRS_ALPHAFUNC);
static_assert(rs::DitherEnable == D3DRS_DITHERENABLE);
static_assert(rs::AlphaBlendEnable == D3DRS_ALPHABLENDENABLE);
static_assert(rs::FogEnable == D3DRS_FOGENABLE);
static_assert(rs::SpecularEnable == D3DRS_SPECULARENABLE);
static_assert(rs::StencilEnable == D3DRS_STENCILENABLE);
static_assert(rs::StencilFail == D3DRS_STENCILFAIL);
static_assert(rs::StencilZFail == D3DRS_STENCILZFAIL);
static_assert(rs::StencilPass == D3DRS_STENCILPASS);
static_assert(rs::StencilFunc == D3DRS_STENCILFUNC);
static_assert(rs::StencilRef == D3DRS_STENCILREF);
static_assert(rs::StencilMask == D3DRS_STENCILMASK);
static_assert(rs::StencilWriteMask == D3DRS_STENCILWRITEMASK);
static_assert(rs::TextureFactor == D3DRS_TEXTUREFACTOR);
// Only the first wrap state is named. WRAP1 to WRAP7 follow it directly, so coordinate set n has
// index Wrap0 + n for n from 0 to 7; WRAP8 starts a separate run elsewhere.
static_assert(rs::Wrap0 == D3DRS_WRAP0);
static_assert(rs::Clipping == D3DRS_CLIPPING);
static_assert(rs::Lighting == D3DRS_LIGHTING);
static_assert(rs::Ambient == D3DRS_AMBIENT);
static_assert(rs::ColorVertex == D3DRS_COLORVERTEX);
static_assert(rs::LocalViewer == D3DRS_LOCALVIEWER);
static_assert(rs::NormalizeNormals == D3DRS_NORMALIZENORMALS);
// This state and the next three hold one of the light::Source numbers, which pick the material's
// colour or one of the two vertex colours.
static_assert(rs::DiffuseMaterialSource == D3DRS_DIFFUSEMATERIALSOURCE);
static_assert(rs::SpecularMaterialSource == D3DRS_SPECULARMATERIALSOURCE);
static_assert(rs::AmbientMaterialSource == D3DRS_AMBIENTMATERIALSOURCE);
static_assert(rs::EmissiveMaterialSource == D3DRS_EMISSIVEMATERIALSOURCE);
static_assert(rs::VertexBlend == D3DRS_VERTEXBLEND);
static_assert(rs::ScissorTestEnable == D3DRS_SCISSORTESTENABLE);
// This state, like TWEENFACTOR and DEPTHBIAS below, carries the bits of a float in its DWORD. The
// value has to be reinterpreted, not converted: 1.0f arrives as 0x3F800000.
static_assert(rs::SlopeScaleDepthBias == D3DRS_SLOPESCALEDEPTHBIAS);
static_assert(rs::TwoSidedStencilMode == D3DRS_TWOSIDEDSTENCILMODE);
// Counter-clockwise faces have their own function and operations in two-sided mode, but no
// reference or masks of their own: STENCILREF, STENCILMASK and STENCILWRITEMASK serve both faces.
static_assert(rs::CcwStencilFail == D3DRS_CCW_STENCILFAIL);
static_assert(rs::CcwStencilZFail == D3DRS_CCW_STENCILZFAIL);
static_assert(rs::CcwStencilPass == D3DRS_CCW_STENCILPASS);
static_assert(rs::CcwStencilFunc == D3DRS_CCW_STENCILFUNC);
// The value is a bit mask with red 1, green 2, blue 4 and alpha 8, so 7 writes the colour and
// leaves the stored alpha as it was.
static_assert(rs::ColorWriteEnable == D3DRS_COLORWRITEENABLE);
static_assert(rs::TweenFactor == D3DRS_TWEENFACTOR);
static_assert(rs::BlendOp == D3DRS_BLENDOP);
static_assert(rs::BlendFactor == D3DRS_BLENDFACTOR);
static_assert(rs::DepthBias == D3DRS_DEPTHBIAS);
static_assert(rs::SeparateAlphaBlendEnable == D3DRS_SEPARATEALPHABLENDENABLE);
// The three alpha blend states count only while SEPARATEALPHABLENDENABLE is set; otherwise
// SRCBLEND, DESTBLEND and BLENDOP apply to alpha too.
static_assert(rs::SrcBlendAlpha == D3DRS_SRCBLENDALPHA);
static_assert(rs::DestBlendAlpha == D3DRS_DESTBLENDALPHA);
static_assert(rs::BlendOpAlpha == D3DRS_BLENDOPALPHA);
static_assert(rs::Count > D3DRS_BLENDOPALPHA);  // every state the device stores fits

// Texture stage state indices.
static_assert(tss::ColorOp == D3DTSS_COLOROP);
static_assert(tss::ColorArg1 == D3DTSS_COLORARG1);
static_assert(tss::ColorArg2 == D3DTSS_COLORARG2);
static_assert(tss::AlphaOp == D3DTSS_ALPHAOP);
static_assert(tss::AlphaArg1 == D3DTSS_ALPHAARG1);
static_assert(tss::AlphaArg2 == D3DTSS_ALPHAARG2);
// The value has two parts: the coordinate set in the low 16 bits and the D3DTSS_TCI flags for
// generated coordinates above them.
static_assert(tss::TexCoordIndex == D3DTSS_TEXCOORDINDEX);
static_assert(tss::TextureTransformFlags == D3DTSS_TEXTURETRANSFORMFLAGS);
static_assert(tss::ColorArg0 == D3DTSS_COLORARG0);
static_assert(tss::AlphaArg0 == D3DTSS_ALPHAARG0);
static_assert(tss::ResultArg == D3DTSS_RESULTARG);
static_assert(tss::Constant == D3DTSS_CONSTANT);
// CONSTANT is the highest stage state, so a table of Count entries has a slot for each of them,
// including the numbers skipped between the named ones.
static_assert(tss::Count > D3DTSS_CONSTANT);

// Sampler state indices.
static_assert(ss::AddressU == D3DSAMP_ADDRESSU);
static_assert(ss::AddressV == D3DSAMP_ADDRESSV);
static_assert(ss::AddressW == D3DSAMP_ADDRESSW);
static_assert(ss::BorderColor == D3DSAMP_BORDERCOLOR);
static_assert(ss::MagFilter == D3DSAMP_MAGFILTER);
static_assert(ss::MinFilter == D3DSAMP_MINFILTER);
static_assert(ss::MipFilter == D3DSAMP_MIPFILTER);
// Another float carried as bits in a DWORD, as with the depth bias states.
static_assert(ss::MipMapLodBias == D3DSAMP_MIPMAPLODBIAS);
static_assert(ss::MaxMipLevel == D3DSAMP_MAXMIPLEVEL);
static_assert(ss::MaxAnisotropy == D3DSAMP_MAXANISOTROPY);
// DMAPOFFSET has no named index in this list, but it is the highest sampler state, so Count must
// exceed it for the whole range to fit.
static_assert(ss::Count > D3DSAMP_DMAPOFFSET);

// Texture operations.
static_assert(top::Disable == D3DTOP_DISABLE);
// Operations count from 1, and the capability bit of each is 1 << (number - 1): SELECTARG1 is
// number 2 and has the D3DTEXOPCAPS value 2. Profile::removed_texture_ops is written in those
// bits, not in these numbers.
static_assert(top::SelectArg1 == D3DTOP_SELECTARG1);
static_assert(top::SelectArg2 == D3DTOP_SELECTARG2);
static_assert(top::Modulate == D3DTOP_MODULATE);
static_assert(top::Modulate2x == D3DTOP_MODULATE2X);
static_assert(top::Modulate4x == D3DTOP_MODULATE4X);
static_assert(top::Add == D3DTOP_ADD);
static_assert(top::AddSigned == D3DTOP_ADDSIGNED);
static_assert(top::AddSigned2x == D3DTOP_ADDSIGNED2X);
static_assert(top::Subtract == D3DTOP_SUBTRACT);
static_assert(top::AddSmooth == D3DTOP_ADDSMOOTH);
static_assert(top::BlendDiffuseAlpha == D3DTOP_BLENDDIFFUSEALPHA);
static_assert(top::BlendTextureAlpha == D3DTOP_BLENDTEXTUREALPHA);
static_assert(top::BlendFactorAlpha == D3DTOP_BLENDFACTORALPHA);
static_assert(top::BlendTextureAlphaPm == D3DTOP_BLENDTEXTUREALPHAPM);
static_assert(top::BlendCurrentAlpha == D3DTOP_BLENDCURRENTALPHA);
static_assert(top::PreModulate == D3DTOP_PREMODULATE);
static_assert(top::ModulateAlphaAddColor == D3DTOP_MODULATEALPHA_ADDCOLOR);
static_assert(top::ModulateColorAddAlpha == D3DTOP_MODULATECOLOR_ADDALPHA);
static_assert(top::ModulateInvAlphaAddColor == D3DTOP_MODULATEINVALPHA_ADDCOLOR);
static_assert(top::ModulateInvColorAddAlpha == D3DTOP_MODULATEINVCOLOR_ADDALPHA);
static_assert(top::BumpEnvMap == D3DTOP_BUMPENVMAP);
static_assert(top::BumpEnvMapLuminance == D3DTOP_BUMPENVMAPLUMINANCE);
static_assert(top::DotProduct3 == D3DTOP_DOTPRODUCT3);
// MULTIPLYADD and LERP are the operations that read a third argument, which is what COLORARG0 and
// ALPHAARG0 are for.
static_assert(top::MultiplyAdd == D3DTOP_MULTIPLYADD);
static_assert(top::Lerp == D3DTOP_LERP);

// Texture arguments and their modifiers.
static_assert(ta::Diffuse == D3DTA_DIFFUSE);
static_assert(ta::Current == D3DTA_CURRENT);
static_assert(ta::Texture == D3DTA_TEXTURE);
static_assert(ta::TFactor == D3DTA_TFACTOR);
static_assert(ta::Specular == D3DTA_SPECULAR);
static_assert(ta::Temp == D3DTA_TEMP);
static_assert(ta::Constant == D3DTA_CONSTANT);
// An argument is a source in the low four bits plus modifier flags above them. For 0x12, masking
// with 0xF gives 2, the texture, and the remaining 0x10 asks for its complement.
static_assert(ta::SelectMask == D3DTA_SELECTMASK);
static_assert(ta::Complement == D3DTA_COMPLEMENT);
static_assert(ta::AlphaReplicate == D3DTA_ALPHAREPLICATE);

// Comparison functions.
static_assert(cmp::Never == D3DCMP_NEVER);
// The numbers run from 1 to 8, and each one less 1 is a set of accepted outcomes: less is 1, equal
// 2, greater 4. LESSEQUAL is 4, and 4 - 1 = 3 is less plus equal.
static_assert(cmp::Less == D3DCMP_LESS);
static_assert(cmp::Equal == D3DCMP_EQUAL);
static_assert(cmp::LessEqual == D3DCMP_LESSEQUAL);
static_assert(cmp::Greater == D3DCMP_GREATER);
static_assert(cmp::NotEqual == D3DCMP_NOTEQUAL);
static_assert(cmp::GreaterEqual == D3DCMP_GREATEREQUAL);
static_assert(cmp::Always == D3DCMP_ALWAYS);

// Blend factors and operations.
static_assert(blend::Zero == D3DBLEND_ZERO);
static_assert(blend::One == D3DBLEND_ONE);
static_assert(blend::SrcColor == D3DBLEND_SRCCOLOR);
static_assert(blend::InvSrcColor == D3DBLEND_INVSRCCOLOR);
static_assert(blend::SrcAlpha == D3DBLEND_SRCALPHA);
static_assert(blend::InvSrcAlpha == D3DBLEND_INVSRCALPHA);
static_assert(blend::DestAlpha == D3DBLEND_DESTALPHA);
static_assert(blend::InvDestAlpha == D3DBLEND_INVDESTALPHA);
static_assert(blend::DestColor == D3DBLEND_DESTCOLOR);
static_assert(blend::InvDestColor == D3DBLEND_INVDESTCOLOR);
static_assert(blend::SrcAlphaSat == D3DBLEND_SRCALPHASAT);
// The two BOTH factors are set as the source factor and settle the destination factor as well,
// overriding DESTBLEND.
static_assert(blend::BothSrcAlpha == D3DBLEND_BOTHSRCALPHA);
static_assert(blend::BothInvSrcAlpha == D3DBLEND_BOTHINVSRCALPHA);
static_assert(blend::BlendFactor == D3DBLEND_BLENDFACTOR);
static_assert(blend::InvBlendFactor == D3DBLEND_INVBLENDFACTOR);
// Operations share the namespace with the factors, and their numbers overlap: OpAdd and Zero are
// both 1. A number has a meaning only together with the state it was read from.
static_assert(blend::OpAdd == D3DBLENDOP_ADD);
static_assert(blend::OpSubtract == D3DBLENDOP_SUBTRACT);
static_assert(blend::OpRevSubtract == D3DBLENDOP_REVSUBTRACT);
static_assert(blend::OpMin == D3DBLENDOP_MIN);
static_assert(blend::OpMax == D3DBLENDOP_MAX);

// Stencil operations.
static_assert(stencilop::Keep == D3DSTENCILOP_KEEP);
static_assert(stencilop::Zero == D3DSTENCILOP_ZERO);
static_assert(stencilop::Replace == D3DSTENCILOP_REPLACE);
// The Sat forms stop at the ends of the range, the plain ones wrap: from 255 in an 8-bit stencil,
// INCRSAT stays at 255 and INCR goes to 0.
static_assert(stencilop::IncrSat == D3DSTENCILOP_INCRSAT);
static_assert(stencilop::DecrSat == D3DSTENCILOP_DECRSAT);
static_assert(stencilop::Invert == D3DSTENCILOP_INVERT);
static_assert(stencilop::Incr == D3DSTENCILOP_INCR);
static_assert(stencilop::Decr == D3DSTENCILOP_DECR);

// Cull modes.
static_assert(cull::None == D3DCULL_NONE);
// NONE is 1, not 0, so culling cannot be tested for as a nonzero value.
static_assert(cull::Cw == D3DCULL_CW);
static_assert(cull::Ccw == D3DCULL_CCW);

// Texture address modes.
static_assert(texaddress::Wrap == D3DTADDRESS_WRAP);
static_assert(texaddress::Mirror == D3DTADDRESS_MIRROR);
static_assert(texaddress::Clamp == D3DTADDRESS_CLAMP);
static_assert(texaddress::Border == D3DTADDRESS_BORDER);
static_assert(texaddress::MirrorOnce == D3DTADDRESS_MIRRORONCE);

// Texture filters.
static_assert(texfilter::None == D3DTEXF_NONE);
// NONE, unlike the cull mode of that name, is 0; as the mip filter it turns mipmapping off.
static_assert(texfilter::Point == D3DTEXF_POINT);
static_assert(texfilter::Linear == D3DTEXF_LINEAR);

// Primitive types.
static_assert(prim::PointList == D3DPT_POINTLIST);
// The type fixes how many vertices a primitive count stands for: 4 triangles take 12 vertices as a
// list but 6 as a strip or fan. A mismatch here would change how much vertex data a draw reads.
static_assert(prim::LineList == D3DPT_LINELIST);
static_assert(prim::LineStrip == D3DPT_LINESTRIP);
static_assert(prim::TriangleList == D3DPT_TRIANGLELIST);
static_assert(prim::TriangleStrip == D3DPT_TRIANGLESTRIP);
static_assert(prim::TriangleFan == D3DPT_TRIANGLEFAN);

// Vertex element types.
static_assert(decltype_::Float1 == D3DDECLTYPE_FLOAT1);
static_assert(decltype_::Float2 == D3DDECLTYPE_FLOAT2);
static_assert(decltype_::Float3 == D3DDECLTYPE_FLOAT3);
static_assert(decltype_::Float4 == D3DDECLTYPE_FLOAT4);
// A D3DCOLOR is one packed ARGB DWORD that reaches the shader as four floats in RGBA order, unlike
// UBYTE4, whose bytes keep their order and their values from 0 to 255.
static_assert(decltype_::D3dColor == D3DDECLTYPE_D3DCOLOR);
static_assert(decltype_::UByte4 == D3DDECLTYPE_UBYTE4);
static_assert(decltype_::Short2 == D3DDECLTYPE_SHORT2);
static_assert(decltype_::Short4 == D3DDECLTYPE_SHORT4);
// The N types are normalised: a UBYTE4N byte of 255 reads as 1.0, where UBYTE4 gives 255.0.
static_assert(decltype_::UByte4N == D3DDECLTYPE_UBYTE4N);
static_assert(decltype_::Short2N == D3DDECLTYPE_SHORT2N);
static_assert(decltype_::Short4N == D3DDECLTYPE_SHORT4N);
static_assert(decltype_::UShort2N == D3DDECLTYPE_USHORT2N);
static_assert(decltype_::UShort4N == D3DDECLTYPE_USHORT4N);
static_assert(decltype_::UDec3 == D3DDECLTYPE_UDEC3);
static_assert(decltype_::Dec3N == D3DDECLTYPE_DEC3N);
static_assert(decltype_::Float16x2 == D3DDECLTYPE_FLOAT16_2);
static_assert(decltype_::Float16x4 == D3DDECLTYPE_FLOAT16_4);
// UNUSED is the type of the D3DDECL_END element that closes a declaration.
static_assert(decltype_::Unused == D3DDECLTYPE_UNUSED);

// Vertex element usages.
static_assert(declusage::Position == D3DDECLUSAGE_POSITION);
static_assert(declusage::BlendWeight == D3DDECLUSAGE_BLENDWEIGHT);
static_assert(declusage::BlendIndices == D3DDECLUSAGE_BLENDINDICES);
static_assert(declusage::Normal == D3DDECLUSAGE_NORMAL);
static_assert(declusage::PSize == D3DDECLUSAGE_PSIZE);
static_assert(declusage::TexCoord == D3DDECLUSAGE_TEXCOORD);
static_assert(declusage::Tangent == D3DDECLUSAGE_TANGENT);
static_assert(declusage::Binormal == D3DDECLUSAGE_BINORMAL);
static_assert(declusage::TessFactor == D3DDECLUSAGE_TESSFACTOR);
// POSITIONT marks positions already transformed to screen space, so it must stay distinct from
// POSITION, which still goes through the vertex stage.
static_assert(declusage::PositionT == D3DDECLUSAGE_POSITIONT);
static_assert(declusage::Color == D3DDECLUSAGE_COLOR);
static_assert(declusage::Fog == D3DDECLUSAGE_FOG);
static_assert(declusage::Depth == D3DDECLUSAGE_DEPTH);
static_assert(declusage::Sample == D3DDECLUSAGE_SAMPLE);

// Light types and material colour sources.
static_assert(light::Point == D3DLIGHT_POINT);
static_assert(light::Spot == D3DLIGHT_SPOT);
static_assert(light::Directional == D3DLIGHT_DIRECTIONAL);
// The colour sources count from 0 and the light types from 1, so SourceColor1 and Point are the
// same number in one namespace. COLOR1 is the diffuse vertex colour and COLOR2 the specular one.
static_assert(light::SourceMaterial == D3DMCS_MATERIAL);
static_assert(light::SourceColor1 == D3DMCS_COLOR1);
static_assert(light::SourceColor2 == D3DMCS_COLOR2);

// Vertex blending, shading and texture transform flags.
static_assert(kVertexBlendTweening == D3DVBF_TWEENING);
static_assert(kShadeFlat == D3DSHADE_FLAT);
static_assert(kTtffProjected == D3DTTFF_PROJECTED);
// The flags value joins a coordinate count with the PROJECTED bit, and the mask has to separate
// them. For PROJECTED with COUNT4, 256 + 4 = 260, masking gives 4 and the projection bit is left
// out.
static_assert((D3DTTFF_COUNT4 & ~kTtffCountMask) == 0 && (D3DTTFF_PROJECTED & kTtffCountMask) == 0);

}  // namespace raster
