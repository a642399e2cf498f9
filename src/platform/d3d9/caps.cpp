/*
 * Builds the capability report that applications read before choosing how to render. The structure
 * is zeroed first, so a field or flag not set below claims no support. Most values are fixed; the
 * profile changes the texture size, two-sided stencil, texture operations, stage count and shader
 * versions. A flag added here is a promise to applications, so it has to match what the pipeline
 * does.
 */
#include "platform/d3d9/caps.h"

#include <cstring>

namespace d3d9 {

D3DCAPS9 device_caps(const Profile& profile, D3DDEVTYPE type) {
    D3DCAPS9 c;
    std::memset(&c, 0, sizeof c);
    c.DeviceType = type;
    c.AdapterOrdinal = 0;
    c.Caps2 = D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_DYNAMICTEXTURES;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    // HWTRANSFORMANDLIGHT is what applications test before asking for hardware vertex processing,
    // and PUREDEVICE before asking for a pure device.
    c.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX |
                D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT |
                D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE;
    c.PrimitiveMiscCaps =
        D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
        D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS | D3DPMISCCAPS_TSSARGTEMP |
        D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_PERSTAGECONSTANT | D3DPMISCCAPS_SEPARATEALPHABLEND;
    // No fog of any kind: the pipeline has none.
    c.RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_MIPMAPLODBIAS |
                   D3DPRASTERCAPS_COLORPERSPECTIVE | D3DPRASTERCAPS_SCISSORTEST |
                   D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS;
    const DWORD all_compares = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL |
                               D3DPCMPCAPS_LESSEQUAL | D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL |
                               D3DPCMPCAPS_GREATEREQUAL | D3DPCMPCAPS_ALWAYS;
    c.ZCmpCaps = all_compares;
    c.AlphaCmpCaps = all_compares;
    const DWORD all_blends =
        D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR |
        D3DPBLENDCAPS_INVSRCCOLOR | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA |
        D3DPBLENDCAPS_DESTALPHA | D3DPBLENDCAPS_INVDESTALPHA | D3DPBLENDCAPS_DESTCOLOR |
        D3DPBLENDCAPS_INVDESTCOLOR | D3DPBLENDCAPS_SRCALPHASAT | D3DPBLENDCAPS_BOTHSRCALPHA |
        D3DPBLENDCAPS_BOTHINVSRCALPHA | D3DPBLENDCAPS_BLENDFACTOR;
    c.SrcBlendCaps = all_blends;
    c.DestBlendCaps = all_blends;
    c.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                  D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    // Any size, no power-of-two rule; no projected texture coordinates.
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    // The separate filter fields for cube and volume textures stay zero, in line with TextureCaps,
    // which names neither kind.
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                          D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                          D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR |
                           D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER |
                           D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
    // Lines and points are accepted and draw nothing, so no line feature is claimed.
    c.LineCaps = 0;
    // A profile size of 0 means no limit of its own and gives 2048; 1024 gives 1024 for width,
    // height and, below, the aspect ratio, so even a texture one texel high may use the full
    // width.
    c.MaxTextureWidth = c.MaxTextureHeight =
        profile.max_texture_size ? profile.max_texture_size : 2048;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = c.MaxTextureWidth;
    c.MaxAnisotropy = 16;
    c.MaxVertexW = 1e10f;
    c.GuardBandLeft = c.GuardBandTop = -32768.0f;
    c.GuardBandRight = c.GuardBandBottom = 32768.0f;
    // Only the two-sided flag depends on the profile; the eight stencil operations are always
    // reported.
    c.StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE |
                    D3DSTENCILCAPS_INCRSAT | D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT |
                    D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR |
                    (profile.no_two_sided_stencil ? 0 : D3DSTENCILCAPS_TWOSIDED);
    c.FVFCaps = 8;  // eight coordinate sets; no point size
    // Every operation from DISABLE (bit 0) to LERP (bit 25) but those the stages would
    // run as SELECTARG1: PREMODULATE and the bump-environment ones.
    const DWORD not_built =
        D3DTEXOPCAPS_PREMODULATE | D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE;
    // LERP is the highest operation kept, so shifting it up one and subtracting 1 sets bits 0 to
    // 25, 0x03FFFFFF. Clearing the three in not_built leaves 0x039EFFFF, 23 operations. The
    // profile's mask can only remove more, never add one.
    c.TextureOpCaps = ((D3DTEXOPCAPS_LERP << 1) - 1) & ~not_built & ~profile.removed_texture_ops;
    // Both limits take the same number, so a profile with one stage also reports one simultaneous
    // texture.
    const DWORD stages = profile.one_texture_stage ? 1 : 8;
    c.MaxTextureBlendStages = stages;
    c.MaxSimultaneousTextures = stages;
    // No texture-coordinate generation, no user clip planes and no vertex blending:
    // tweening is the only blend, and it transforms by the one world matrix.
    c.VertexProcessingCaps = D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                             D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER |
                             D3DVTXPCAPS_TWEENING;
    c.MaxActiveLights = 8;
    c.MaxUserClipPlanes = 0;
    c.MaxVertexBlendMatrices = 1;
    c.MaxVertexBlendMatrixIndex = 0;
    c.MaxPointSize = 1.0f;  // no control of point size
    c.MaxPrimitiveCount = 0x00FFFFFF;
    // A value above 0xFFFF tells applications that 32-bit indices are accepted.
    c.MaxVertexIndex = 0x00FFFFFF;
    c.MaxStreams = 16;
    c.MaxStreamStride = 508;
    // The constant count goes with the version: 256 registers for 2.0, 96 for 1.1. VS20Caps stays
    // zero, so no optional 2.0 feature is claimed.
    if (profile.vertex_shader_2_0) {
        c.VertexShaderVersion = D3DVS_VERSION(2, 0);
        c.MaxVertexShaderConst = 256;
    } else {
        c.VertexShaderVersion = D3DVS_VERSION(1, 1);
        c.MaxVertexShaderConst = 96;
    }
    // Version 0 is below every D3DPS_VERSION value, so the usual "at least" test fails and
    // applications turn to the fixed-function stages. The maximum value drops to 0 with it.
    c.PixelShaderVersion = profile.no_pixel_shaders ? 0 : D3DPS_VERSION(1, 4);
    c.PixelShader1xMaxValue = profile.no_pixel_shaders ? 0.0f : 8.0f;
    c.MasterAdapterOrdinal = 0;
    c.AdapterOrdinalInGroup = 0;
    c.NumberOfAdaptersInGroup = 1;
    // These are the optional vertex element types. The float, D3DCOLOR, SHORT2 and SHORT4 types
    // have no flag in Direct3D 9, so their absence here does not deny them.
    c.DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N |
                  D3DDTCAPS_USHORT2N | D3DDTCAPS_USHORT4N | D3DDTCAPS_UDEC3 | D3DDTCAPS_DEC3N |
                  D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
    c.NumSimultaneousRTs = 1;
    c.StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                              D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    return c;
}

}  // namespace d3d9
