// The 32-bit walk of narrow triangles against the general walk it stands in for: the
// same pixels, in both SIMD forms, for small triangles with vertices off the pixel
// grid and across tile edges, fans whose shared edges each pixel must pass exactly
// once, and slivers reaching far outside the target, whose edge values are too large
// for 32 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/raster/raster_scene.h"

namespace raster {
namespace {

using testing::Scene;
using testing::TLVertex;

constexpr uint32_t kWidth = 200, kHeight = 150;  // three tiles across, three down

struct Random {
    uint32_t x;
    uint32_t next() {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        return x;
    }
    float in(float lo, float hi) { return lo + (hi - lo) * float(next() % 65536) / 65536.0f; }
};

TLVertex vertex(float x, float y, Random& r) {
    return TLVertex{x, y, r.in(0.0f, 1.0f), 1.0f, r.next() | 0x20000000u, 0.0f, 0.0f};
}

// Small triangles of both windings, up to `size` pixels across.
std::vector<TLVertex> small_triangles(uint32_t count, float size, uint32_t seed) {
    Random r{seed};
    std::vector<TLVertex> v;
    for (uint32_t i = 0; i < count; ++i) {
        const float x = r.in(-4.0f, kWidth + 4.0f), y = r.in(-4.0f, kHeight + 4.0f);
        for (int k = 0; k < 3; ++k) v.push_back(vertex(x + r.in(0, size), y + r.in(0, size), r));
    }
    return v;
}

// Fans of thin wedges around centres on and off tile corners.
std::vector<TLVertex> fans(uint32_t seed) {
    Random r{seed};
    std::vector<TLVertex> v;
    const float centres[][2] = {{64.0f, 64.0f}, {30.25f, 17.5f}, {127.6f, 100.3f}, {180.0f, 20.0f}};
    for (const auto& c : centres) {
        const float radius = r.in(5.0f, 9.0f);
        auto around = [&](int k) {
            const float a = float(k) * 6.2831853f / 24.0f;
            return vertex(c[0] + radius * std::cos(a), c[1] + radius * std::sin(a), r);
        };
        for (int k = 0; k < 24; ++k) {
            v.push_back(vertex(c[0], c[1], r));
            v.push_back(around(k));
            v.push_back(around(k + 1));
        }
    }
    return v;
}

// Triangles whose pixel bounds are the widest the small walk takes, 16 pixels, starting
// at a block's last column: their rows span five blocks.
std::vector<TLVertex> widest_rows(uint32_t seed) {
    Random r{seed};
    std::vector<TLVertex> v;
    for (int i = 0; i < 40; ++i) {
        const float x = 4.0f * float(r.next() % 44) + 3.2f, y = r.in(-4.0f, kHeight);
        const float height = r.in(2.0f, 30.0f);
        v.push_back(vertex(x, y, r));
        v.push_back(vertex(x + 16.0f, y + r.in(0.0f, height), r));
        v.push_back(vertex(x + r.in(0.0f, 16.0f), y + height, r));
    }
    return v;
}

// Slivers a few pixels wide inside the target whose far ends lie in the guard band.
std::vector<TLVertex> slivers(uint32_t seed) {
    Random r{seed};
    std::vector<TLVertex> v;
    for (int i = 0; i < 12; ++i) {
        const float x = r.in(0.0f, kWidth), far = (i % 2 ? 1.0f : -1.0f) * r.in(3000.0f, 15000.0f);
        v.push_back(vertex(x, far, r));
        v.push_back(vertex(x + r.in(1.0f, 12.0f), r.in(0.0f, kHeight), r));
        v.push_back(vertex(x + r.in(0.0f, 3.0f), -far, r));
    }
    return v;
}

std::vector<uint32_t> render(const std::vector<TLVertex>& triangles, SimdForm simd, bool small) {
    Scene s(kWidth, kHeight, Format::A8R8G8B8, simd);
    s.pipeline.set_small_triangle_walk(small);
    s.clear(0xFF203040, 1.0f);
    s.state.render_states[rs::ZEnable] = 1;
    s.state.render_states[rs::ZWriteEnable] = 1;
    s.state.render_states[rs::ZFunc] = cmp::LessEqual;
    s.state.render_states[rs::AlphaBlendEnable] = 1;
    s.state.render_states[rs::SrcBlend] = blend::SrcAlpha;
    s.state.render_states[rs::DestBlend] = blend::InvSrcAlpha;
    s.draw(0x144, triangles);
    // Additive, untested: a pixel two triangles of a fan both drew shows.
    s.state.render_states[rs::ZEnable] = 0;
    s.state.render_states[rs::SrcBlend] = blend::One;
    s.state.render_states[rs::DestBlend] = blend::One;
    s.draw(0x144, triangles);
    return s.pixels(kWidth, kHeight);
}

class SmallTriangleWalk : public ::testing::TestWithParam<SimdForm> {};

TEST_P(SmallTriangleWalk, FindsTheGeneralWalksPixels) {
    const struct {
        const char* name;
        std::vector<TLVertex> triangles;
    } scenes[] = {
        {"one-pixel triangles", small_triangles(3000, 1.5f, 1)},
        {"small triangles", small_triangles(800, 9.0f, 2)},
        {"triangles up to 20 pixels across", small_triangles(300, 20.0f, 3)},
        {"fans", fans(4)},
        {"rows of five blocks", widest_rows(6)},
        {"slivers into the guard band", slivers(5)},
    };
    for (const auto& scene : scenes) {
        const std::vector<uint32_t> general = render(scene.triangles, GetParam(), false);
        const std::vector<uint32_t> small = render(scene.triangles, GetParam(), true);
        size_t differing = 0, drawn = 0;
        for (size_t i = 0; i < general.size(); ++i) {
            differing += small[i] != general[i];
            drawn += general[i] != 0xFF203040u;
        }
        EXPECT_EQ(differing, 0u) << scene.name;
        EXPECT_GT(drawn, 300u) << scene.name;  // the scene draws something
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, SmallTriangleWalk,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

}  // namespace
}  // namespace raster
