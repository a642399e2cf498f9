/*
 * Supplies the starting state of a draw and the small conversions its raw fields need. States are
 * stored as 32-bit words, so float values pass through a bit copy on the way in and out, and the
 * viewport is turned into the clipping rectangle that triangle set-up starts from. None of these
 * functions keeps state between calls.
 */
#include "platform/raster/draw_state.h"

#include <algorithm>
#include <cstring>

namespace raster {

// Copying the bytes avoids the undefined behaviour of reading a float through an integer pointer;
// 1.0f gives 0x3F800000.
uint32_t float_bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

float bits_float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

Rect viewport_rect(const Viewport& v) {
    constexpr uint64_t kLimit = Surface::kMaxSize;
    // The origin is clamped as well as the far corner, so a viewport starting at or past the limit
    // has x0 equal to x1 and comes out empty. The sums are 64-bit: x = 16 with width 0xFFFFFFFF
    // ends at kLimit instead of wrapping to 15.
    const uint64_t x0 = std::min<uint64_t>(v.x, kLimit), y0 = std::min<uint64_t>(v.y, kLimit);
    return Rect{int32_t(x0), int32_t(y0), int32_t(std::min(x0 + v.width, kLimit)),
                int32_t(std::min(y0 + v.height, kLimit))};
}

DrawState default_draw_state() {
    // The arrays are value-initialised, so any state not assigned below stays 0.
    DrawState s;
    auto& r = s.render_states;
    r[rs::ZEnable] = 1;
    r[rs::FillMode] = 3;
    r[rs::ShadeMode] = 2;
    r[rs::ZWriteEnable] = 1;
    r[16] = 1;  // LASTPIXEL
    // One and Zero with OpAdd make the source replace the destination, so enabling blending alone
    // changes no pixel.
    r[rs::SrcBlend] = blend::One;
    r[rs::DestBlend] = blend::Zero;
    r[rs::CullMode] = cull::Ccw;
    r[rs::ZFunc] = cmp::LessEqual;
    r[rs::AlphaFunc] = cmp::Always;
    // Assigning 1.0f directly would convert it to the integer 1, which reads back as a tiny
    // denormal.
    r[37] = float_bits(1.0f);  // FOGEND
    r[38] = float_bits(1.0f);  // FOGDENSITY
    r[rs::StencilFail] = r[rs::StencilZFail] = r[rs::StencilPass] = stencilop::Keep;
    r[rs::StencilFunc] = cmp::Always;
    r[rs::StencilMask] = r[rs::StencilWriteMask] = 0xFFFFFFFFu;
    r[rs::TextureFactor] = 0xFFFFFFFFu;
    r[rs::Clipping] = 1;
    r[rs::Lighting] = 1;
    r[rs::ColorVertex] = 1;
    r[rs::LocalViewer] = 1;
    r[rs::DiffuseMaterialSource] = light::SourceColor1;
    r[rs::SpecularMaterialSource] = light::SourceColor2;
    r[154] = r[155] = float_bits(1.0f);  // POINTSIZE, POINTSIZE_MIN
    r[158] = float_bits(1.0f);           // POINTSCALE_A
    r[161] = 1;                          // MULTISAMPLEANTIALIAS
    r[162] = 0xFFFFFFFFu;                // MULTISAMPLEMASK
    r[166] = float_bits(64.0f);          // POINTSIZE_MAX
    r[rs::ColorWriteEnable] = r[190] = r[191] = r[192] = 0x0F;
    r[rs::BlendOp] = blend::OpAdd;
    r[rs::CcwStencilFail] = r[rs::CcwStencilZFail] = r[rs::CcwStencilPass] = stencilop::Keep;
    r[rs::CcwStencilFunc] = cmp::Always;
    r[rs::BlendFactor] = 0xFFFFFFFFu;
    r[rs::SrcBlendAlpha] = blend::One;
    r[rs::DestBlendAlpha] = blend::Zero;
    r[rs::BlendOpAlpha] = blend::OpAdd;

    for (uint32_t i = 0; i < kStageCount; ++i) {
        auto& t = s.stage_states[i];
        // Only stage 0 starts active.
        t[tss::ColorOp] = i == 0 ? top::Modulate : top::Disable;
        t[tss::ColorArg1] = ta::Texture;
        t[tss::ColorArg2] = ta::Current;
        t[tss::AlphaOp] = i == 0 ? top::SelectArg1 : top::Disable;
        t[tss::AlphaArg1] = ta::Texture;
        t[tss::AlphaArg2] = ta::Current;
        t[tss::TexCoordIndex] = i;
        t[tss::ColorArg0] = t[tss::AlphaArg0] = t[tss::ResultArg] = ta::Current;
        t[tss::Constant] = 0xFFFFFFFFu;
        auto& p = s.sampler_states[i];
        p[ss::AddressU] = p[ss::AddressV] = p[ss::AddressW] = texaddress::Wrap;
        p[ss::MagFilter] = p[ss::MinFilter] = texfilter::Point;
        p[ss::MipFilter] = texfilter::None;
        p[ss::MaxAnisotropy] = 1;
    }
    return s;
}

}  // namespace raster
