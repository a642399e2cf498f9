// The pipeline's state structures and numbers mirror Direct3D 9's, so the device
// copies its D3DMATRIX, D3DLIGHT9, D3DMATERIAL9, D3DVIEWPORT9 and D3DVERTEXELEMENT9
// into a DrawState and passes D3DFORMAT and state values through unchanged.
// These checks hold the two in step.
#include <cstddef>

#include "platform/d3d9/d3d9_types.h"
#include "platform/raster/draw_state.h"

namespace raster {

// Only total size is compared here, so a reordering of equal-sized members would still compile;
// keep the order in step by hand.
static_assert(sizeof(Matrix) == sizeof(D3DMATRIX));
static_assert(sizeof(ColorValue) == sizeof(D3DCOLORVALUE));
// Range sits at byte 76, after the type, three colours and two vectors, and Phi at 100 ends the
// 104 bytes; a member shifted ahead of either fails even when the total size still matches.
static_assert(sizeof(Light) == sizeof(D3DLIGHT9) && offsetof(Light, range) == offsetof(D3DLIGHT9, Range) &&
              offsetof(Light, phi) == offsetof(D3DLIGHT9, Phi));
static_assert(sizeof(Material) == sizeof(D3DMATERIAL9) && offsetof(Material, power) == offsetof(D3DMATERIAL9, Power));
static_assert(sizeof(Viewport) == sizeof(D3DVIEWPORT9) && offsetof(Viewport, max_z) == offsetof(D3DVIEWPORT9, MaxZ));
// UsageIndex is the last of eight bytes, so widening an earlier field moves it and breaks the
// build.
static_assert(sizeof(VertexElement) == sizeof(D3DVERTEXELEMENT9) &&
              offsetof(VertexElement, usage_index) == offsetof(D3DVERTEXELEMENT9, UsageIndex));

// A format added to the enum is checked only once it is listed here.
static_assert(uint32_t(Format::A8R8G8B8) == D3DFMT_A8R8G8B8 && uint32_t(Format::X8R8G8B8) == D3DFMT_X8R8G8B8 &&
              uint32_t(Format::R5G6B5) == D3DFMT_R5G6B5 && uint32_t(Format::X1R5G5B5) == D3DFMT_X1R5G5B5 &&
              uint32_t(Format::A1R5G5B5) == D3DFMT_A1R5G5B5 && uint32_t(Format::A4R4G4B4) == D3DFMT_A4R4G4B4 &&
              uint32_t(Format::D32) == D3DFMT_D32 && uint32_t(Format::D24S8) == D3DFMT_D24S8 &&
              uint32_t(Format::D24X8) == D3DFMT_D24X8 && uint32_t(Format::D16) == D3DFMT_D16);

// BLENDOPALPHA is Direct3D 9's highest render state, 209, so Count must be at least 210 for a
// table of Count entries to take it as an index.
static_assert(rs::ZEnable == D3DRS_ZENABLE && rs::Wrap0 == D3DRS_WRAP0 && rs::ColorWriteEnable == D3DRS_COLORWRITEENABLE &&
              rs::CcwStencilFunc == D3DRS_CCW_STENCILFUNC && rs::DepthBias == D3DRS_DEPTHBIAS &&
              rs::BlendOpAlpha == D3DRS_BLENDOPALPHA && rs::TweenFactor == D3DRS_TWEENFACTOR &&
              rs::SlopeScaleDepthBias == D3DRS_SLOPESCALEDEPTHBIAS && rs::Count > D3DRS_BLENDOPALPHA);
// Stage state numbers have gaps and end at CONSTANT, 32, so Count must be at least 33.
static_assert(tss::ColorOp == D3DTSS_COLOROP && tss::TexCoordIndex == D3DTSS_TEXCOORDINDEX &&
              tss::ResultArg == D3DTSS_RESULTARG && tss::Constant == D3DTSS_CONSTANT && tss::Count > D3DTSS_CONSTANT);
static_assert(ss::AddressU == D3DSAMP_ADDRESSU && ss::MaxMipLevel == D3DSAMP_MAXMIPLEVEL &&
              ss::MipMapLodBias == D3DSAMP_MIPMAPLODBIAS);
// ALPHAREPLICATE is a flag bit, 0x20, combined with a source: with CONSTANT, 6, it gives 0x26.
static_assert(top::DotProduct3 == D3DTOP_DOTPRODUCT3 && top::Lerp == D3DTOP_LERP && ta::Constant == D3DTA_CONSTANT &&
              ta::AlphaReplicate == D3DTA_ALPHAREPLICATE);
static_assert(decltype_::Float16x4 == D3DDECLTYPE_FLOAT16_4 && declusage::PositionT == D3DDECLUSAGE_POSITIONT &&
              declusage::Color == D3DDECLUSAGE_COLOR);

}  // namespace raster
