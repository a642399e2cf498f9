// The AVX2 form loads texels its own way (per-lane loads into vectors); the baseline
// form copies each lane's texel on its own. Both must read the same texels, so the
// two forms must give the same frame, bit for bit, wherever addressing moves a lane's
// read: wrapped, mirrored, clamped and border seams, neighbours that fold back at an
// edge, odd sizes and textures one texel wide or high.
#include <gtest/gtest.h>

#include "platform/raster/raster_scene.h"

namespace raster {
namespace {

using testing::Scene;
using testing::TLVertex;

struct FetchCase {
    uint32_t w, h;
    uint32_t address_u, address_v;
    uint32_t filter;  // magnification and minification
    Format format;
    bool mipmapped;  // a trilinear chain of w x h down to 1 x 1 (powers of two)
};

// A quad reaching far outside the texture on every side, under perspective and
// rotated, sampled once through the stage cascade (texture colour and alpha).
std::vector<uint32_t> fetched_frame(const FetchCase& c, SimdForm simd) {
    Scene s(40, 36, Format::A8R8G8B8, simd);
    s.clear(0xFF000000);
    testing::bind(s.state, 0,
                  testing::random_levels(c.w, c.h, c.w * 131 + c.h, c.mipmapped, c.format));
    auto& ss = s.state.sampler_states[0];
    ss[ss::MagFilter] = ss[ss::MinFilter] = c.filter;
    ss[ss::MipFilter] = c.mipmapped ? texfilter::Linear : texfilter::None;
    ss[ss::AddressU] = c.address_u;
    ss[ss::AddressV] = c.address_v;
    ss[ss::BorderColor] = 0x80FF2040;
    s.state.stage_states[0][tss::ColorOp] = s.state.stage_states[0][tss::AlphaOp] = top::SelectArg1;
    s.state.stage_states[0][tss::AlphaArg1] = ta::Texture;
    s.draw(0x144,
           std::vector<TLVertex>{{-3, 1, 0.5f, 0.2f, 0xFFFFFFFF, -2.7f, -1.9f},
                                 {43, -2, 0.5f, 0.7f, 0xFFFFFFFF, 3.1f, -2.2f},
                                 {1, 39, 0.5f, 1.0f, 0xFFFFFFFF, -2.4f, 2.6f},
                                 {38, 35, 0.5f, 0.4f, 0xFFFFFFFF, 2.9f, 3.3f}},
           prim::TriangleStrip);
    // Affine too: the same quad without perspective, so one level of detail for the triangle.
    s.draw(0x144,
           std::vector<TLVertex>{{4, 4, 0.4f, 1, 0xFFFFFFFF, -1.3f, 2.1f},
                                 {20, 6, 0.4f, 1, 0xFFFFFFFF, 2.2f, -1.7f},
                                 {6, 22, 0.4f, 1, 0xFFFFFFFF, -0.6f, 1.4f}},
           prim::TriangleList);
    return s.pixels(40, 36);
}

TEST(TexelFetch, BothFormsReadTheSameTexelsAcrossEveryAddressMode) {
    using namespace texaddress;
    constexpr uint32_t P = texfilter::Point, L = texfilter::Linear;
    constexpr Format argb = Format::A8R8G8B8;
    // clang-format off
    const FetchCase cases[] = {
        // w   h   u           v           filter format          mipmapped
        {16,  8,  Wrap,       Wrap,       L,     argb,            false},
        {16,  8,  Mirror,     Clamp,      L,     argb,            false},
        {7,   5,  Wrap,       Mirror,     L,     argb,            false},
        {7,   5,  Mirror,     MirrorOnce, L,     argb,            false},
        {7,   5,  Clamp,      Wrap,       L,     argb,            false},
        {7,   5,  Border,     Wrap,       L,     argb,            false},
        {5,   9,  Wrap,       Border,     P,     argb,            false},
        {1,   3,  Wrap,       Mirror,     L,     argb,            false},
        {13,  1,  MirrorOnce, Wrap,       L,     argb,            false},
        {1,   1,  Mirror,     Clamp,      L,     argb,            false},
        {9,   7,  Wrap,       Clamp,      P,     argb,            false},
        {9,   7,  Mirror,     Mirror,     P,     argb,            false},
        {11,  6,  Wrap,       Mirror,     L,     Format::X8R8G8B8, false},
        {11,  6,  Mirror,     Wrap,       L,     Format::R5G6B5,  false},
        {32,  16, Mirror,     Wrap,       L,     argb,            true},
        {16,  32, Clamp,      Border,     L,     argb,            true},
    };
    // clang-format on
    for (const FetchCase& c : cases) {
        const std::vector<uint32_t> reference = fetched_frame(c, SimdForm::Baseline);
        size_t drawn = 0;
        for (uint32_t p : reference) drawn += p != 0xFF000000u;
        EXPECT_GT(drawn, reference.size() * 3 / 4) << c.w << "x" << c.h;
        const std::vector<uint32_t> avx2 = fetched_frame(c, SimdForm::Avx2);
        size_t differ = 0, first = 0;
        for (size_t i = avx2.size(); i-- > 0;)
            if (avx2[i] != reference[i]) ++differ, first = i;
        EXPECT_EQ(differ, 0u) << c.w << "x" << c.h << " address " << c.address_u << "/"
                              << c.address_v << " filter " << c.filter << " format "
                              << int(c.format) << " mip " << c.mipmapped << ", first at pixel "
                              << first;
    }
}

}  // namespace
}  // namespace raster
