// Tiles gather their entries from every set-up chunk that binned into them, in
// command order. Opaque, pixel-exact rectangles make the frame a matter of order
// alone, so a painter's loop over the same commands gives the expected picture.
// Past two threads a tile with much of a flush's work is rendered in quarters or
// sixteenths, which the same picture checks over a pile of boxes on one tile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "raster_scene.h"

namespace raster {
namespace {

using testing::Scene;
using testing::TLVertex;

struct Box {
    int x0, y0, x1, y1;
    uint32_t argb;
};

// The expected frame: each box painted over the ones before it, cut to the target.
struct Painter {
    int w, h;
    std::vector<uint32_t> pixels;
    Painter(int w_, int h_) : w(w_), h(h_), pixels(size_t(w_) * h_, 0) {}
    void paint(const Box& b) {
        for (int y = std::max(b.y0, 0); y < std::min(b.y1, h); ++y)
            for (int x = std::max(b.x0, 0); x < std::min(b.x1, w); ++x) pixels[y * w + x] = b.argb;
    }
};

void add_box(std::vector<TLVertex>& v, const Box& b) {
    const float x0 = float(b.x0), y0 = float(b.y0), x1 = float(b.x1), y1 = float(b.y1);
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}})
        v.push_back({x, y, 0.5f, 1, b.argb, 0, 0});
}

struct Random {
    uint32_t state;
    uint32_t next(uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }
    uint32_t colour() { return 0xFF000000u | (next(1u << 24)); }
    Box box(int w, int h, int most) {
        const int x = int(next(uint32_t(w + most))) - most,
                  y = int(next(uint32_t(h + most))) - most;
        return Box{x, y, x + 1 + int(next(uint32_t(most))), y + 1 + int(next(uint32_t(most))),
                   colour()};
    }
};

// Draws the boxes in one draw, and paints them.
void draw_boxes(Scene& s, Painter& p, const std::vector<Box>& boxes) {
    std::vector<TLVertex> v;
    for (const Box& b : boxes) add_box(v, b);
    s.draw(0x144, v);
    for (const Box& b : boxes) p.paint(b);
}

// Clears box c of the target to its colour, and paints it.
void clear_box(Scene& s, Painter& p, const Box& c) {
    ClearCommand cc;
    cc.render_target = s.target;
    cc.colour = true;
    cc.argb = c.argb;
    cc.rect = Rect{c.x0, c.y0, c.x1, c.y1};
    s.pipeline.clear(cc);
    p.paint(c);
}

// One flush of: a mesh of overlapping boxes across several set-up chunks; clears
// of parts of the target between small draws; a draw whose first chunk lies wholly
// outside the target (an empty chunk before a full one) and one that lies outside
// entirely; and two boxes at opposite corners, whose chunk spans every tile but
// touches two.
void record_and_paint(Scene& s, Painter& p, int w, int h) {
    Random rnd{12345u};
    auto draw = [&](const std::vector<Box>& boxes) { draw_boxes(s, p, boxes); };
    s.clear(0xFF000000u);
    p.paint(Box{0, 0, w, h, 0xFF000000u});

    std::vector<Box> mesh;
    for (int i = 0; i < 1500; ++i) mesh.push_back(rnd.box(w, h, 40));
    draw(mesh);

    for (int i = 0; i < 12; ++i) {
        Box c = rnd.box(w, h, 70);
        c.x0 = std::max(c.x0, 0), c.y0 = std::max(c.y0, 0);
        c.x1 = std::min(c.x1, w), c.y1 = std::min(c.y1, h);
        clear_box(s, p, c);
        draw({rnd.box(w, h, 30), rnd.box(w, h, 30)});
    }

    std::vector<Box> half_outside;
    for (int i = 0; i < 512; ++i) half_outside.push_back(Box{w + 10, 5, w + 20, 15, rnd.colour()});
    for (int i = 0; i < 512; ++i) half_outside.push_back(rnd.box(w, h, 20));
    draw(half_outside);
    draw({Box{-50, -50, -10, -10, rnd.colour()}, Box{w + 5, h + 5, w + 50, h + 50, rnd.colour()}});
    draw({Box{0, 0, 3, 3, rnd.colour()}, Box{w - 3, h - 3, w, h, rnd.colour()}});
}

TEST(Binning, TilesRenderTheirCommandsInOrder) {
    struct Size {
        int w, h;  // 300 x 200 takes 64-pixel tiles, 50 x 40 halves them to 16
    };
    for (Size size : {Size{300, 200}, Size{50, 40}})
        for (SimdForm simd : {SimdForm::Automatic, SimdForm::Baseline})
            for (unsigned threads : {1u, 3u, 8u}) {
                SCOPED_TRACE(::testing::Message() << size.w << "x" << size.h << " simd "
                                                  << int(simd) << " threads " << threads);
                Scene s(uint32_t(size.w), uint32_t(size.h), Format::A8R8G8B8, simd, threads);
                Painter p(size.w, size.h);
                record_and_paint(s, p, size.w, size.h);
                EXPECT_EQ(s.pipeline.renders(), 0u);  // everything in one flush
                EXPECT_EQ(s.pixels(uint32_t(size.w), uint32_t(size.h)), p.pixels);
            }
}

// Most of a flush's work piled on one 64-pixel tile, which past two threads is
// rendered in sixteenths and its neighbours in quarters: boxes of every size that
// start, end and cross inside the pile's tile and straddle its edges, with a clear
// of part of it between them, then small boxes on top that end on every row and
// column near the parts' edges, among a few boxes elsewhere so that other tiles
// have work too.
TEST(Binning, PiledTileRendersInPartsInOrder) {
    const int w = 400, h = 260;
    for (unsigned threads : {1u, 3u, 8u})
        for (SimdForm simd : {SimdForm::Automatic, SimdForm::Baseline}) {
            SCOPED_TRACE(::testing::Message() << "simd " << int(simd) << " threads " << threads);
            Scene s(uint32_t(w), uint32_t(h), Format::A8R8G8B8, simd, threads);
            Painter p(w, h);
            Random rnd{777u};
            auto draw = [&](const std::vector<Box>& boxes) { draw_boxes(s, p, boxes); };
            s.clear(0xFF000000u);
            p.paint(Box{0, 0, w, h, 0xFF000000u});
            std::vector<Box> spread;
            for (int i = 0; i < 40; ++i) spread.push_back(rnd.box(w, h, 20));
            draw(spread);
            // The pile's tile spans pixels 128 .. 192 each way.
            auto pile = [&](int n) {
                std::vector<Box> boxes;
                for (int i = 0; i < n; ++i) {
                    Box b = rnd.box(56, 56, 16);
                    b.x0 += 132, b.x1 += 132, b.y0 += 132, b.y1 += 132;
                    boxes.push_back(b);
                }
                draw(boxes);
            };
            pile(1000);
            clear_box(s, p, Box{140, 150, 171, 185, 0xFF123456u});
            pile(1000);
            std::vector<Box> lattice;
            for (int y = 122; y < 198; y += 5)
                for (int x = 121; x < 199; x += 7)
                    lattice.push_back(Box{x, y, x + 3, y + 2, rnd.colour()});
            draw(lattice);
            EXPECT_EQ(s.pipeline.renders(), 0u);  // everything in one flush
            EXPECT_EQ(s.pixels(uint32_t(w), uint32_t(h)), p.pixels);
        }
}

}  // namespace
}  // namespace raster
