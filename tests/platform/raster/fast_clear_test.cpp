// Clears that the tiles hold back give the colours, depths and stencils that clears
// written at once give: clears of each buffer alone and together, over part of the
// target, followed by draws that do and do not cover a tile, that read the target or
// overwrite it, with depth and stencil tests, several clears in one flush, every depth
// format, and at one and three threads in both SIMD forms. Depth-stencil clears left
// resting from flush to flush give, at every point where something outside the
// pipeline looks, the memory of clears written at once: over sequences of flushes with
// locks, presents, changing clears, a second depth surface, sampled targets and thread
// counts changing between them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/raster/raster_scene.h"

namespace raster {
namespace {

using testing::make_texture;
using testing::Scene;
using testing::TLVertex;

// An odd size: blocks at the right edge stick out of the target, and tiles are halved.
constexpr uint32_t kWidth = 150, kHeight = 99;
// Bits of the parts mask that clear() takes: kColour | kStencil is 5 and leaves the depth alone.
constexpr uint32_t kColour = 1, kDepth = 2, kStencil = 4;

// Clears whatever surfaces s.state names at the time, so a frame that switches its render target
// or depth surface redirects its clears along with its draws. The values of parts outside the mask
// still have to be passed, but they belong to no selected part.
void clear(Scene& s, uint32_t parts, uint32_t argb, float z, uint32_t stencil,
           Rect rect = Rect{0, 0, int32_t(kWidth), int32_t(kHeight)}) {
    ClearCommand c;
    c.render_target = s.state.render_target;
    c.depth_stencil = s.state.depth_stencil;
    c.colour = parts & kColour, c.depth = parts & kDepth, c.stencil = parts & kStencil;
    c.argb = argb, c.z = z, c.stencil_value = stencil;
    c.rect = rect;
    s.pipeline.clear(c);
}

// The setting stays in s.state for the draws that follow, until another call or a direct write
// changes it.
void depth_test(Scene& s, uint32_t func, bool write) {
    auto& r = s.state.render_states;
    r[rs::ZEnable] = 1;
    r[rs::ZFunc] = func;
    r[rs::ZWriteEnable] = write;
}

// Pixels that fail the stencil test keep their stencil. The zfail operation needs the stencil test
// to pass and the depth test to fail, so a frame has to enable the depth test as well to reach it.
void stencil_test(Scene& s, uint32_t func, uint32_t ref, uint32_t pass, uint32_t zfail) {
    auto& r = s.state.render_states;
    r[rs::StencilEnable] = 1;
    r[rs::StencilFunc] = func;
    r[rs::StencilRef] = ref;
    r[rs::StencilPass] = pass;
    r[rs::StencilZFail] = zfail;
    r[rs::StencilFail] = stencilop::Keep;
}

// Nothing here turns blending off again; a case that needs opaque draws after it would have to do
// so itself.
void blend(Scene& s, uint32_t src, uint32_t dst) {
    auto& r = s.state.render_states;
    r[rs::AlphaBlendEnable] = 1;
    r[rs::SrcBlend] = src;
    r[rs::DestBlend] = dst;
}

// One z and an rhw of 1 at all three corners give the triangle a constant depth, so a depth test
// against a cleared value passes or fails for the whole triangle.
void triangle(Scene& s, float x0, float y0, float x1, float y1, float x2, float y2, float z,
              uint32_t argb) {
    s.draw(0x144,
           std::vector<TLVertex>{
               {x0, y0, z, 1, argb, 0, 0}, {x1, y1, z, 1, argb, 1, 0}, {x2, y2, z, 1, argb, 0, 1}});
}

// A textured quad over the whole target, drawn as a fan, which the fused loop draws
// when it is on.
void textured_screen(Scene& s, uint32_t diffuse = 0xFFFFFFFF, float z = 0.5f) {
    // Sixteen different texels, with no carry between channels: alpha climbs by 5 from 0x80 to
    // 0xCB. An alpha reference of 0x90 falls between the fourth texel, 0x8F, and the fifth, 0x94.
    std::vector<uint32_t> texels(16);
    for (uint32_t i = 0; i < 16; ++i) texels[i] = 0x80C06020u + i * 0x05030907u;
    testing::bind(s.state, 0, {make_texture(4, 4, texels)});
    const float w = float(kWidth), h = float(kHeight);
    s.draw(0x144,
           std::vector<TLVertex>{{0, 0, z, 1, diffuse, 0, 0},
                                 {w, 0, z, 1, diffuse, 1, 0},
                                 {w, h, z, 1, diffuse, 1, 1},
                                 {0, h, z, 1, diffuse, 0, 1}},
           prim::TriangleFan);
    // Unbound again so that later draws of the same frame show their vertex colour alone.
    s.state.textures[0] = TextureBinding{};
}

// One triangle over the whole target: the first triangle of every tile covers all of it.
void screen_triangle(Scene& s, uint32_t argb, float z = 0.5f) {
    // Pixel centres lie on integers, so the farthest pixel is (149, 98). It is just inside the
    // long edge from (300, -1) to (-1, 198): 150/301 + 99/199 is about 0.996.
    triangle(s, -1, -1, 2 * kWidth, -1, -1, 2 * kHeight, z, argb);
}

// The frame only records commands into a scene prepared by render(), which does the readback. The
// target format comes last, so a case that changes it has to state the depth format too.
struct Case {
    const char* name;
    std::function<void(Scene&)> frame;
    Format depth = Format::D24S8;
    Format target = Format::A8R8G8B8;
};

// Triangles over parts of tiles at two depths, with the depth test and its write.
void depth_tested_draws(Scene& s) {
    // Over a clear to 0.6 the first triangle passes and writes 0.5, and the second, at 0.7, fails.
    // The third, at 0.55, passes over the clear but fails where 0.5 was written, and leaves the
    // depth as it is. A lost or misplaced depth clear therefore shows in the colours too.
    depth_test(s, cmp::Less, true);
    triangle(s, 5, 3, 140, 20, 30, 90, 0.5f, 0xFF00FF00);
    triangle(s, 60, 10, 149, 95, 20, 70, 0.7f, 0xFF0000FF);
    depth_test(s, cmp::LessEqual, false);
    triangle(s, 0, 50, 150, 40, 90, 99, 0.55f, 0xFFFF0000);
}

// The same triangles under the depth test and a stencil test.
void stencil_tested_draws(Scene& s, uint32_t func, uint32_t ref, uint32_t pass, uint32_t zfail) {
    // Over a depth of 0.6 the triangle at 0.5 takes the pass operation and the one at 0.7 the
    // zfail operation, where the stencil test lets them. The second sees the stencil the first
    // left: under Equal, an increment by the first shuts the second out where they overlap.
    depth_test(s, cmp::Less, true);
    stencil_test(s, func, ref, pass, zfail);
    triangle(s, 5, 3, 140, 20, 30, 90, 0.5f, 0xFF00FF00);
    triangle(s, 60, 10, 149, 95, 20, 70, 0.7f, 0xFF0000FF);
}

// Each frame runs in four renders, with clears held back and written at once, with and without the
// fused loop. None of them flushes, so a case's clears and draws are still pending together when
// render() reads the result.
const Case kCases[] = {
    {"colour alone, a blended draw",
     [](Scene& s) {
         clear(s, kColour, 0xFF102030, 1, 0);
         blend(s, blend::SrcAlpha, blend::InvSrcAlpha);
         triangle(s, 10, 5, 140, 30, 40, 95, 0.5f, 0x80FFFFFF);
     }},
    {"depth alone", [](Scene& s) { clear(s, kDepth, 0, 0.6f, 0), depth_tested_draws(s); }},
    {"depth alone, 16 bits", [](Scene& s) { clear(s, kDepth, 0, 0.6f, 0), depth_tested_draws(s); },
     Format::D16},
    {"depth alone, 32 bits", [](Scene& s) { clear(s, kDepth, 0, 0.6f, 0), depth_tested_draws(s); },
     Format::D32},
    {"depth alone, no stencil bits",
     [](Scene& s) { clear(s, kDepth, 0, 0.6f, 0), depth_tested_draws(s); }, Format::D24X8},
    {"depth alone keeps the stencil",
     [](Scene& s) {
         // The second clear replaces the depth only. The triangle at 0.5 needs the new 0.6 to
         // pass, since it would fail against 0.2, while the stencil has to read 0x21 at the end.
         clear(s, kDepth | kStencil, 0, 0.2f, 0x21);
         clear(s, kDepth, 0, 0.6f, 0);
         depth_tested_draws(s);
     }},
    {"stencil alone keeps the depth",
     [](Scene& s) {
         // The stencil clear has to leave 0.6 in the depth bits, and the Equal test needs its 0x5A
         // in place of 0x33. The nearer triangle then raises the stencil to 0x5B; the farther one
         // fails on depth and writes 0x5A back.
         clear(s, kDepth | kStencil, 0, 0.6f, 0x33);
         clear(s, kStencil, 0, 0, 0x5A);
         stencil_tested_draws(s, cmp::Equal, 0x5A, stencilop::Incr, stencilop::Replace);
     }},
    {"all together, stencil and depth tested",
     [](Scene& s) {
         clear(s, kColour | kDepth | kStencil, 0xFF405060, 0.6f, 0x07);
         stencil_tested_draws(s, cmp::Equal, 0x07, stencilop::Incr, stencilop::Zero);
         s.state.render_states[rs::StencilEnable] = 0;
         depth_test(s, cmp::Greater, false);
         // At 0.65 this passes Greater both over the cleared 0.6 and over the 0.5 written by the
         // first triangle; the one at 0.7 had failed and written nothing.
         triangle(s, 0, 50, 150, 40, 90, 99, 0.65f, 0xFFFF0000);
     }},
    {"partial rectangles",
     [](Scene& s) {
         // The first two rectangles overlap at x 41 to 96, y 5 to 60. There colour and depth come
         // from the second clear, 0.4, while the stencil is still the first's 0x07, so the parts
         // of a clear have to be tracked apart. The NotEqual test then keeps the draws out of the
         // first rectangle.
         clear(s, kColour | kDepth | kStencil, 0xFF405060, 0.6f, 0x07, Rect{3, 5, 97, 61});
         clear(s, kColour | kDepth, 0xFF908070, 0.4f, 0, Rect{41, 2, 149, 98});
         clear(s, kStencil, 0, 0, 0x66, Rect{1, 1, 7, 4});
         stencil_tested_draws(s, cmp::NotEqual, 0x07, stencilop::Replace, stencilop::Invert);
     }},
    {"overwritten by a textured quad",
     [](Scene& s) {
         // The quad covers all the cleared colour, yet the stencil clear recorded with it still
         // has to reach memory.
         clear(s, kColour | kDepth | kStencil, 0xFF405060, 0.6f, 0x07);
         textured_screen(s);
         depth_test(s, cmp::Less, true);
         triangle(s, 5, 3, 140, 20, 30, 90, 0.5f, 0xFF00FF00);
     }},
    {"overwritten by a textured quad, 16-bit target",
     [](Scene& s) { clear(s, kColour, 0xFF405060, 1, 0), textured_screen(s); }, Format::D24S8,
     Format::R5G6B5},
    {"overwritten by a quad of one colour",
     [](Scene& s) {
         clear(s, kColour, 0xFF405060, 1, 0, Rect{9, 7, 130, 70});
         s.quad(0, 0, float(kWidth), float(kHeight), 0xFF112233);
     }},
    {"overwritten under a depth test that always passes",
     [](Scene& s) {
         // The quad at 0.5 would fail a Less test against 0.2, but Always lets it through and
         // writes it, so neither the cleared colour nor the cleared depth is left anywhere.
         clear(s, kColour | kDepth, 0xFF405060, 0.2f, 0);
         depth_test(s, cmp::Always, true);
         textured_screen(s);
     }},
    {"overwritten by one triangle",
     [](Scene& s) {
         clear(s, kColour, 0xFF405060, 1, 0, Rect{9, 7, 130, 70});
         screen_triangle(s, 0xFF112233);
     }},
    {"two triangles of a draw with a gap between them",
     [](Scene& s) {
         clear(s, kColour, 0xFF405060, 1, 0);
         // Halves of the target whose diagonals are parallel, two pixels apart.
         const uint32_t c = 0xFF112233;
         // Together the triangles' bounds span the target, yet a strip between them keeps the
         // clear colour. Pixel (75, 50) is beyond the first diagonal, 75/150 + 50/99 being about
         // 1.005, and short of the second, 73/150 + 48/99 being about 0.97.
         s.draw(0x144, std::vector<TLVertex>{{0, 0, 0.5f, 1, c, 0, 0},
                                             {150, 0, 0.5f, 1, c, 0, 0},
                                             {0, 99, 0.5f, 1, c, 0, 0},
                                             {152, 2, 0.5f, 1, c, 0, 0},
                                             {152, 101, 0.5f, 1, c, 0, 0},
                                             {2, 101, 0.5f, 1, c, 0, 0}});
     }},
    {"covered by a blended triangle",
     [](Scene& s) {
         // A blended triangle covers every pixel but still reads what lies below, so the clear
         // cannot be dropped. Adding white at alpha 0x80 to 0x405060 should give 0xC0D0E0 before
         // the quad blends over it.
         clear(s, kColour, 0xFF405060, 1, 0);
         blend(s, blend::SrcAlpha, blend::One);
         screen_triangle(s, 0x80FFFFFF);
         textured_screen(s, 0x80FFFFFF);
     }},
    {"covered by a triangle that keeps a channel",
     [](Scene& s) {
         clear(s, kColour, 0xFF405060, 1, 0);
         // The mask 0x7 writes red, green and blue but not alpha, so the cleared alpha has to come
         // through under a triangle that covers everything.
         s.state.render_states[rs::ColorWriteEnable] = 0x7;
         screen_triangle(s, 0xFF112233);
     }},
    {"covered by an alpha-tested quad",
     [](Scene& s) {
         clear(s, kColour, 0xFF405060, 1, 0);
         auto& r = s.state.render_states;
         // Some texels pass this reference and others fail, so the clear colour shows through
         // parts of a quad that covers every tile.
         r[rs::AlphaTestEnable] = 1, r[rs::AlphaFunc] = cmp::Greater, r[rs::AlphaRef] = 0x90;
         textured_screen(s);
     }},
    {"covered by a triangle that fails the depth test",
     [](Scene& s) {
         // 0.7 is not less than 0.6, so the triangle draws nothing and the whole clear has to stay
         // visible.
         clear(s, kColour | kDepth, 0xFF405060, 0.6f, 0);
         depth_test(s, cmp::Less, false);
         screen_triangle(s, 0xFF00FFFF, 0.7f);
     }},
    {"covered by a triangle that fails the stencil test",
     [](Scene& s) {
         clear(s, kColour | kStencil, 0xFF405060, 1, 3);
         stencil_test(s, cmp::Equal, 2, stencilop::Keep, stencilop::Keep);
         screen_triangle(s, 0xFF00FFFF);
     }},
    {"covered outside the scissor rectangle",
     [](Scene& s) {
         clear(s, kColour, 0xFF405060, 1, 0);
         s.state.render_states[rs::ScissorTestEnable] = 1;
         // The quad reaches x 20 to 129 and y 10 to 89 only; the border outside keeps the clear
         // colour.
         s.state.scissor = Rect{20, 10, 130, 90};
         textured_screen(s);
     }},
    {"opaque triangles over parts of tiles",
     [](Scene& s) {
         clear(s, kColour, 0xFF405060, 1, 0);
         triangle(s, 5, 3, 140, 20, 30, 90, 0.5f, 0xFF00FF00);
         for (float x = 2; x < 140; x += 23)
             triangle(s, x, x / 2, x + 6, x / 2 + 1, x + 2, x / 2 + 5, 0.5f, 0xFFFFFF00);
     }},
    {"small draws inside tiles",
     [](Scene& s) {
         clear(s, kColour | kDepth | kStencil, 0xFF405060, 0.6f, 0x07);
         depth_test(s, cmp::LessEqual, true);
         // Depth grows with x: the first four triangles, up to 71/150 or about 0.47, pass against
         // 0.6, and the last two, from 94/150 or about 0.63, fail.
         for (float x = 2; x < 140; x += 23)
             triangle(s, x, x / 2, x + 6, x / 2 + 1, x + 2, x / 2 + 5, x / 150, 0xFFFFFF00);
     }},
    {"several clears in one flush",
     [](Scene& s) {
         clear(s, kColour | kDepth | kStencil, 0xFF405060, 0.6f, 0x07);
         depth_tested_draws(s);
         clear(s, kColour, 0xFF0A0B0C, 1, 0, Rect{30, 20, 120, 80});
         // This covers the whole target, so nothing of the colour clear just before it, nor of the
         // draws, may show. The depth those draws left has to survive both.
         clear(s, kColour, 0xFF0D0E0F, 1, 0, Rect{0, 0, 150, 99});
         depth_tested_draws(s);
         clear(s, kDepth, 0, 0.52f, 0, Rect{10, 10, 100, 90});
         // Overlaps the clear above at x 50 to 99, y 10 to 59, where the later value, 0.9, has to
         // win.
         clear(s, kDepth, 0, 0.9f, 0, Rect{50, 0, 150, 60});
         depth_tested_draws(s);
         clear(s, kStencil, 0, 0, 0x10);
         // Less compares the reference with the stored value, and 0x08 is below 0x10. Three
         // triangles can lower the stencil to 0x0D at most, so the test goes on passing.
         stencil_test(s, cmp::Less, 0x08, stencilop::Decr, stencilop::Keep);
         depth_tested_draws(s);
     }},
    {"two targets in one flush",
     [](Scene& s) {
         SurfacePtr first = s.target;
         // Both targets share the one depth surface, so the next depth clear also replaces what
         // the draws into the first left there.
         SurfacePtr second = Surface::create(first->format(), kWidth, kHeight);
         clear(s, kColour | kDepth, 0xFF405060, 0.6f, 0);
         depth_tested_draws(s);
         s.state.render_target = second;
         clear(s, kColour | kDepth, 0xFF605040, 0.4f, 0);
         depth_tested_draws(s);
         s.state.render_target = first;
         // The depth is 0.4 everywhere by now, as the draws into the second target all failed
         // against it. This quad at 0.45 fails as well, and the first target has to keep its
         // earlier picture.
         textured_screen(s, 0xFFFFFFFF, 0.45f);
         s.state.render_target = second;  // compared too
         triangle(s, 0, 50, 150, 40, 90, 99, 0.3f, 0xFFFF00FF);
     }},
    {"clears alone",
     [](Scene& s) {
         // With no draw to prompt it, the readback alone has to bring these clears into memory.
         // The depth clear below is a single row, y = 1.
         clear(s, kColour | kDepth | kStencil, 0xFF405060, 0.6f, 0x07, Rect{3, 5, 97, 61});
         clear(s, kDepth, 0, 0.1f, 0, Rect{0, 1, 150, 2});
         clear(s, kStencil, 0, 0, 0x66, Rect{1, 1, 7, 4});
         clear(s, kColour, 0xFF908070, 1, 0, Rect{41, 2, 149, 98});
     }},
};

// What a frame leaves in its surfaces, once rendered.
struct Contents {
    // One entry per pixel, row by row. last_target stays empty unless the frame ends on a render
    // target other than the scene's own.
    std::vector<uint32_t> colour, depth, stencil, last_target;
};

Contents render(const Case& c, SimdForm simd, unsigned threads, bool fast, bool fused) {
    Scene s(kWidth, kHeight, c.target, simd, threads);
    // The case's depth surface replaces the scene's before anything is recorded. Both references
    // have to change: commands use the one in s.state, and the readback uses s.depth.
    s.depth = Surface::create(c.depth, kWidth, kHeight);
    s.state.depth_stencil = s.depth;
    s.pipeline.set_fast_clears(fast);
    s.pipeline.set_fused_quads(fused);
    c.frame(s);
    Contents out;
    // This has to come first: pixels() renders the pending commands, while the reads below take
    // the surfaces as they stand.
    out.colour = s.pixels(kWidth, kHeight);
    const Surface& last = *s.state.render_target;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            out.depth.push_back(s.depth->depth_bits_at(x, y));
            out.stencil.push_back(s.depth->stencil_at(x, y));
            if (&last != s.target.get()) out.last_target.push_back(last.argb_at(x, y));
        }
    return out;
}

// The first pixel where two frames differ, or nothing.
std::string difference(const Contents& a, const Contents& b) {
    // Pairs of the same part from both frames, in the order they are compared; the label is read
    // from the first of each pair.
    const std::pair<const char*, const std::vector<uint32_t>*> parts[4][2] = {
        {{"colour", &a.colour}, {"", &b.colour}},
        {{"depth", &a.depth}, {"", &b.depth}},
        {{"stencil", &a.stencil}, {"", &b.stencil}},
        {{"last target's colour", &a.last_target}, {"", &b.last_target}}};
    for (const auto& part : parts) {
        const std::vector<uint32_t>&x = *part[0].second, &y = *part[1].second;
        // Stops at the shorter of the two, so the size check after the loop is what reports a
        // missing tail. An index turns back into a pixel by the width: 151 is (1, 1).
        for (size_t i = 0; i < x.size() && i < y.size(); ++i)
            if (x[i] != y[i])
                return std::string(part[0].first) + " at " + std::to_string(i % kWidth) + ", " +
                       std::to_string(i / kWidth) + ": " + std::to_string(x[i]) + " held, " +
                       std::to_string(y[i]) + " at once";
        if (x.size() != y.size()) return std::string(part[0].first) + ": sizes differ";
    }
    return "";
}

struct Form {
    SimdForm simd;
    unsigned threads;
};

class FastClear : public ::testing::TestWithParam<Form> {};

// The expected frame uses one thread and clears written at once, but the same SIMD form and fused
// setting as the frame under test. A difference then comes from the held clears or the threads,
// not from another rasterising loop.
TEST_P(FastClear, GivesTheImmediateClearsPixels) {
    const Form form = GetParam();
    for (const Case& c : kCases)
        for (bool fused : {true, false}) {
            const Contents expected = render(c, form.simd, 1, false, fused);
            EXPECT_EQ(difference(render(c, form.simd, form.threads, true, fused), expected), "")
                << c.name << (fused ? "" : ", without the fused loop");
        }
}

INSTANTIATE_TEST_SUITE_P(Forms, FastClear,
                         ::testing::Values(Form{SimdForm::Avx2, 1}, Form{SimdForm::Avx2, 3},
                                           Form{SimdForm::Baseline, 1},
                                           Form{SimdForm::Baseline, 3}),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             // Test names may hold only letters, digits and underscores, which
                             // gives names such as Avx2_3Threads.
                             return std::string(info.param.simd == SimdForm::Avx2 ? "Avx2"
                                                                                  : "Baseline") +
                                    "_" + std::to_string(info.param.threads) + "Threads";
                         });

// ---------------------------------------------------------------- resting clears

// What someone outside the pipeline sees over a sequence of flushes, one entry a look.
class Looks {
public:
    Looks(Scene& s, bool fast, unsigned threads) : s_(s), fast_(fast), threads_(threads) {}

    // As a present does: the recorded commands rendered, clears left resting, and the
    // colour target read through copy_rows.
    void present(const char* name) {
        // The depth surface is not looked at here, so its clear may go on resting into the next
        // flush. The copy is packed at four bytes a pixel, which ties sequences to a 32-bit colour
        // target.
        s_.pipeline.flush_leaving_clears();
        std::vector<uint32_t> rows(size_t(kWidth) * kHeight);
        s_.pipeline.copy_rows(*s_.target, reinterpret_cast<uint8_t*>(rows.data()),
                              kWidth * sizeof(uint32_t));
        add(name, std::move(rows));
    }
    // As a lock does: the surface's memory once wait_for() returns.
    void lock(const char* name, const SurfacePtr& surface) {
        // The wait has to come before the read, since memory() copies the surface's bytes without
        // asking the pipeline for anything.
        s_.pipeline.wait_for(surface.get());
        add(name, memory(*surface));
    }
    // After flush(), every surface's memory as it lies.
    void flush(const char* name, std::vector<SurfacePtr> surfaces = {}) {
        // One call adds an entry for each surface under the same name: the extra ones first, then
        // the target, then the depth. Repeated names in a failure are told apart by that order.
        s_.pipeline.flush();
        surfaces.push_back(s_.target);
        surfaces.push_back(s_.depth);
        for (const SurfacePtr& surface : surfaces) add(name, memory(*surface));
    }
    // The reference run keeps one thread throughout.
    void threads(unsigned n) {
        // Zero goes back to the count the run was started with.
        if (fast_) s_.pipeline.set_thread_count(n ? n : threads_);
    }

    // The two vectors run in parallel: names[i] says where the contents in seen[i] were taken.
    std::vector<std::string> names;
    std::vector<std::vector<uint32_t>> seen;

private:
    static std::vector<uint32_t> memory(const Surface& surface) {
        // Rows are packed without the padding between them, whose bytes mean nothing. The size is
        // rounded up to whole words, and bytes past the last row stay zero, so comparing words
        // compares just the pixels.
        const size_t row_bytes = size_t(surface.width()) * surface.bytes_per_pixel();
        std::vector<uint32_t> out((row_bytes * surface.height() + 3) / 4);
        for (uint32_t y = 0; y < surface.height(); ++y)
            std::memcpy(reinterpret_cast<uint8_t*>(out.data()) + y * row_bytes, surface.row(y),
                        row_bytes);
        return out;
    }
    void add(const char* name, std::vector<uint32_t> contents) {
        names.push_back(name);
        seen.push_back(std::move(contents));
    }

    // Refers to the scene local to run(). Once run() has returned, only names and seen may be
    // used.
    Scene& s_;
    bool fast_;
    unsigned threads_;
};

// Runs once with clears held back and once with clears written at once, so it has to take the same
// looks in the same order both times.
struct Sequence {
    const char* name;
    std::function<void(Scene&, Looks&)> run;
    Format depth = Format::D24S8;
};

// A frame of the demo's shape: everything cleared, then depth-tested draws.
void frame(Scene& s, uint32_t argb, float z) {
    clear(s, kColour | kDepth | kStencil, argb, z, 0x07);
    depth_tested_draws(s);
}

// A target of its own, cleared and drawn into, for a later draw to sample.
SurfacePtr rendered_texture(Scene& s) {
    SurfacePtr texture = Surface::create(Format::A8R8G8B8, kWidth, kHeight);
    const SurfacePtr target = s.state.render_target;
    // The target is swapped for the clear and the draw and put back before returning. The depth
    // test is left off, so a caller that needs it has to enable it again, as sampling_quad() does.
    s.state.render_target = texture;
    clear(s, kColour, 0xFF203040, 1, 0);
    s.state.render_states[rs::ZEnable] = 0;
    triangle(s, 5, 3, 140, 20, 30, 90, 0.5f, 0xFF00FF00);
    s.state.render_target = target;
    return texture;
}

// A quad over the target sampling `texture`, under the depth test.
void sampling_quad(Scene& s, const SurfacePtr& texture, float z) {
    // When pending draws render into the texture, recording this quad flushes them first, so a
    // sequence can gain a flush here that it does not spell out. Unbinding afterwards keeps later
    // draws from sampling it.
    testing::bind(s.state, 0, {texture});
    depth_test(s, cmp::Less, true);
    s.quad(10, 8, 120, 90, 0xFFFFFFFF, z);
    s.state.textures[0] = TextureBinding{};
}

const Sequence kSequences[] = {
    {"frames of one clear, presented",
     [](Scene& s, Looks& look) {
         frame(s, 0xFF102030, 1.0f);
         look.present("first");
         // The same depth and stencil values as the clear already resting, but over depths the
         // first frame's draws have changed since, which must not survive.
         frame(s, 0xFF203040, 1.0f);
         look.present("second");
         look.lock("depth", s.depth);
         // The lock has just had the depth brought into memory, so this clear starts again from a
         // surface someone outside has seen.
         frame(s, 0xFF304050, 1.0f);
         look.present("third");
         look.flush("end");
     }},
    {"frames of one clear, 16 bits",
     [](Scene& s, Looks& look) {
         frame(s, 0xFF102030, 0.8f);
         look.present("first");
         frame(s, 0xFF203040, 0.8f);
         look.present("second");
         look.lock("depth", s.depth);
     },
     Format::D16},
    {"frames of one clear, 32 bits",
     [](Scene& s, Looks& look) {
         frame(s, 0xFF102030, 0.8f);
         look.present("first");
         // No clear this time: the draws test against the depths the first flush left, 0.5 under
         // the nearest triangle and 0.8 where nothing wrote.
         depth_tested_draws(s);
         look.present("second");
         look.flush("end");
     },
     Format::D32},
    {"clears of changing value",
     [](Scene& s, Looks& look) {
         frame(s, 0xFF102030, 0.6f);
         look.present("0.6");
         frame(s, 0xFF203040, 0.4f);
         look.present("0.4");
         // Equal to the clear of the frame before, whose triangles all failed against 0.4. The
         // stencil is not part of it and has to stay 0x07 until the next clear makes it 0x09.
         clear(s, kDepth, 0, 0.4f, 0);
         look.present("0.4 again, no draw");
         clear(s, kDepth | kStencil, 0, 0.4f, 0x09);
         look.present("another stencil");
         look.lock("depth", s.depth);
     }},
    {"partial clears over one resting",
     [](Scene& s, Looks& look) {
         frame(s, 0xFF102030, 1.0f);
         look.present("whole");
         // Same values as the resting clear, but only inside the rectangle: depths drawn there go
         // back to 1.0, and those drawn outside have to stay.
         clear(s, kDepth | kStencil, 0, 1.0f, 0x07, Rect{13, 7, 101, 66});
         depth_tested_draws(s);
         look.present("same value, part");
         // A different value over part of the surface, so one value no longer describes it: the
         // triangles drawn next fail against 0.3 inside and may pass outside.
         clear(s, kDepth, 0, 0.3f, 0, Rect{41, 21, 147, 98});
         look.present("other value, part");
         depth_tested_draws(s);
         look.flush("end");
     }},
    {"stencil alone, then depth alone",
     [](Scene& s, Looks& look) {
         frame(s, 0xFF102030, 0.6f);
         look.present("both");
         // Depth and stencil share their words in this format. The stencil turns to 0x5A while the
         // depth has to keep 0.5 under the first triangle and 0.6 elsewhere.
         clear(s, kStencil, 0, 0, 0x5A);
         look.present("stencil cleared");
         stencil_tested_draws(s, cmp::Equal, 0x5A, stencilop::Incr, stencilop::Replace);
         look.present("stencil drawn");
         look.lock("after stencil", s.depth);
         // The other way round: the depth becomes 0.3 everywhere and the stencil has to stay as
         // the draws left it.
         clear(s, kDepth, 0, 0.3f, 0);
         look.present("depth cleared");
         stencil_tested_draws(s, cmp::NotEqual, 0x5B, stencilop::Decr, stencilop::Keep);
         look.flush("end");
     }},
    {"flushes without a clear draw over the resting one",
     [](Scene& s, Looks& look) {
         frame(s, 0xFF102030, 0.6f);
         look.present("cleared");
         // These draws record no clear, so the 0.6 they test against, and the 0x07 the stencil
         // draws compare with below, have to come from the first flush.
         depth_tested_draws(s);
         look.present("drawn");
         stencil_tested_draws(s, cmp::Equal, 0x07, stencilop::Incr, stencilop::Zero);
         look.present("stencil drawn");
         look.lock("colour", s.target);
         look.lock("depth", s.depth);
     }},
    {"a second depth surface",
     [](Scene& s, Looks& look) {
         const SurfacePtr first = s.depth;
         const SurfacePtr second = Surface::create(first->format(), kWidth, kHeight);
         frame(s, 0xFF102030, 0.6f);
         look.present("first cleared");
         // Only the state changes over; s.depth still names the first surface, whose clear may be
         // resting while the second is cleared and drawn.
         s.state.depth_stencil = second;
         frame(s, 0xFF203040, 0.4f);
         look.present("second cleared");
         // Looks at a surface that the latest flush did not use, so its contents have to be
         // settled on their own account.
         look.lock("first", first);
         s.state.depth_stencil = first;
         depth_tested_draws(s);
         look.present("first drawn");
         // The first surface is added by flush() itself through s.depth, so only the second is
         // passed.
         look.flush("end", {second});
     }},
    {"a smaller depth surface cleared in the same flush, and sampled",
     [](Scene& s, Looks& look) {
         const SurfacePtr main_target = s.target, main_depth = s.depth;
         const SurfacePtr small_target = Surface::create(Format::A8R8G8B8, 70, 45);
         const SurfacePtr small_depth = Surface::create(main_depth->format(), 70, 45);
         const char* names[] = {"first", "second", "third"};
         for (const char* name : names) {
             frame(s, 0xFF102030, 1.0f);
             s.state.render_target = small_target, s.state.depth_stencil = small_depth;
             // The viewport follows the smaller target and is put back with it below, or the main
             // draws of the next round would be cut to 70 x 45.
             s.state.viewport = Viewport{0, 0, 70, 45, 0.0f, 1.0f};
             clear(s, kColour | kDepth | kStencil, 0xFF304050, 0.5f, 3, Rect{0, 0, 70, 45});
             // Each of these triangles fails against the small surface's 0.5, though the first
             // would pass against the main surface's 1.0. Mixing up the two clears would show in
             // the texture sampled next.
             depth_tested_draws(s);
             s.state.render_target = main_target, s.state.depth_stencil = main_depth;
             s.state.viewport = Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
             sampling_quad(s, small_target, 0.4f);
             look.present(name);
         }
         // The first look at this surface after three rounds of clearing it, with the main depth
         // cleared and drawn in between.
         look.lock("small depth", small_depth);
         depth_tested_draws(s);
         look.flush("end", {small_depth});
     }},
    {"the thread count changes between flushes",
     [](Scene& s, Looks& look) {
         frame(s, 0xFF102030, 0.6f);
         look.present("cleared");
         // Changed while the depth clear may be resting, so what rests has to stay valid for a
         // different number of threads.
         look.threads(5);
         depth_tested_draws(s);
         look.present("drawn at other threads");
         look.threads(0);
         clear(s, kDepth, 0, 0.6f, 0, Rect{0, 0, 70, 50});
         depth_tested_draws(s);
         look.present("drawn back");
         look.flush("end");
     }},
    {"draws that sample a target",
     [](Scene& s, Looks& look) {
         frame(s, 0xFF102030, 0.6f);
         look.present("cleared");
         const SurfacePtr texture = rendered_texture(s);
         sampling_quad(s, texture, 0.5f);
         look.present("sampled");
         clear(s, kColour | kDepth | kStencil, 0xFF405060, 0.6f, 0x07);
         // The whole clear just recorded is still pending when the quad below samples this
         // texture, so the flush it forces carries clears of two targets.
         const SurfacePtr again = rendered_texture(s);
         sampling_quad(s, again, 0.55f);
         depth_tested_draws(s);
         look.lock("texture", again);
         look.flush("end");
     }},
    {"every draw passes the memory budget",
     [](Scene& s, Looks& look) {
         s.pipeline.set_memory_budget(1);
         frame(s, 0xFF102030, 0.6f);
         look.present("first");
         frame(s, 0xFF203040, 0.6f);
         look.lock("depth", s.depth);
     }},
};

struct RestingForm {
    SimdForm simd;
    unsigned threads;
};

Looks run(const Sequence& q, SimdForm simd, unsigned threads, bool fast) {
    // The reference run gets one thread whatever count is passed.
    Scene s(kWidth, kHeight, Format::A8R8G8B8, simd, fast ? threads : 1);
    s.depth = Surface::create(q.depth, kWidth, kHeight);
    s.state.depth_stencil = s.depth;
    s.pipeline.set_fast_clears(fast);
    // Made after the depth surface is replaced, though it reads s.depth at each look and would
    // follow a later change too.
    Looks look(s, fast, threads);
    q.run(s, look);
    return look;
}

class RestingClears : public ::testing::TestWithParam<RestingForm> {};

TEST_P(RestingClears, EveryLookSeesTheImmediateClearsMemory) {
    const RestingForm form = GetParam();
    for (const Sequence& q : kSequences) {
        const Looks expected = run(q, form.simd, 1, false);
        const Looks got = run(q, form.simd, form.threads, true);
        // Entries are compared by index below, so the test stops here if the two runs did not look
        // at the same points.
        ASSERT_EQ(got.names, expected.names) << q.name;
        for (size_t i = 0; i < got.seen.size(); ++i) {
            const std::vector<uint32_t>&a = got.seen[i], &b = expected.seen[i];
            size_t at = 0;
            while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
            // Comparing whole vectors also catches a difference in length, where the index is the
            // length of the shorter one. At 32 bits a pixel a word is one pixel; at 16 bits it
            // holds two.
            EXPECT_TRUE(a == b) << q.name << ", " << got.names[i] << ": differs at word " << at;
        }
    }
}

// Once only the pipeline holds the surface, no one can look, and it is let go unwritten.
TEST(RestingClears, SurfaceOnlyThePipelineHoldsIsLetGo) {
    Scene s(kWidth, kHeight);
    frame(s, 0xFF102030, 0.6f);
    s.pipeline.flush_leaving_clears();
    // A weak reference watches the surface without keeping it alive. The scene and its state each
    // hold one of their own, and both have to go before the pipeline is the last holder.
    std::weak_ptr<Surface> depth = s.depth;
    s.depth.reset();
    s.state.depth_stencil.reset();
    EXPECT_FALSE(depth.expired());  // its clear rests
    // No command is pending, so this flush has just the resting clear to deal with, and it gives
    // up the reference kept for it.
    s.pipeline.flush();
    EXPECT_TRUE(depth.expired());
}

// Eight threads are added to the one and three of the suite above.
INSTANTIATE_TEST_SUITE_P(
    Forms, RestingClears,
    ::testing::Values(RestingForm{SimdForm::Avx2, 1}, RestingForm{SimdForm::Avx2, 3},
                      RestingForm{SimdForm::Avx2, 8}, RestingForm{SimdForm::Baseline, 1},
                      RestingForm{SimdForm::Baseline, 3}, RestingForm{SimdForm::Baseline, 8}),
    [](const ::testing::TestParamInfo<RestingForm>& info) {
        return std::string(info.param.simd == SimdForm::Avx2 ? "Avx2" : "Baseline") + "_" +
               std::to_string(info.param.threads) + "Threads";
    });

}  // namespace
}  // namespace raster
