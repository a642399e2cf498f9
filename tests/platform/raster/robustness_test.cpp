/*
 * Draws small scenes with results that can be worked out by hand, feeds the pipeline meaningless
 * state, and counts job runs in the thread pool. The drawing tests build a Scene, set its state
 * and clear it, then draw. The state test has no expectations of its own and passes by reaching
 * its end; its fixed seed makes a failing round repeatable.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/raster/raster_scene.h"
#include "platform/raster/thread_pool.h"

namespace raster {
namespace {

using testing::make_texture;
using testing::Scene;
using testing::TLVertex;

TEST(DepthFormats, EachFormatTestsAndStoresAtItsPrecision) {
    struct Case {
        Format format;
        uint32_t stored;  // 0.25 in the format
    };
    // Each value is 0.25 of the format's largest integer, rounded to nearest: for D16, 0.25 *
    // 65535 = 16383.75 gives 16384. The D24 rows hold the 24 depth bits alone.
    const Case cases[] = {{Format::D16, 16384},
                          {Format::D24X8, 4194304},
                          {Format::D24S8, 4194304},
                          {Format::D32, 1073741824}};
    for (const Case& c : cases) {
        Scene s(8, 8);
        s.depth = Surface::create(c.format, 8, 8);
        s.state.depth_stencil = s.depth;
        s.state.render_states[rs::ZEnable] = 1;
        s.state.render_states[rs::ZFunc] = cmp::Less;
        // Clearing to 0.5 lets the 0.25 quad pass Less; 0.75 then fails against the stored 0.25.
        s.clear(0, 0.5f);
        s.quad(0, 0, 8, 8, 0xFFFF0000, 0.25f);
        s.quad(0, 0, 8, 8, 0xFF00FF00, 0.75f);  // behind: rejected
        EXPECT_EQ(s.pixel(7, 7), 0xFFFF0000u) << int(c.format);
        EXPECT_EQ(s.depth->depth_bits_at(7, 7), c.stored) << int(c.format);
    }
}

TEST(Scissor, PixelsOutsideTheRectangleAreNotWritten) {
    Scene s(8, 8);
    s.clear(0);
    s.state.render_states[rs::ScissorTestEnable] = 1;
    s.state.scissor = Rect{2, 3, 5, 7};
    s.quad(0, 0, 8, 8, 0xFFFFFFFF);
    // Right and bottom are exclusive: columns 2 to 4 by rows 3 to 6 make 3 * 4 = 12 pixels, and x
    // = 5 is the first column left out.
    EXPECT_EQ(s.count(0xFFFFFFFF), 12u);
    EXPECT_EQ(s.pixel(2, 3), 0xFFFFFFFFu);
    EXPECT_EQ(s.pixel(5, 3), 0u);
}

TEST(Robustness, StateValuesOutsideTheirEnumsNeverCrash) {
    // Arbitrary numbers in every state the pipeline reads, odd-sized targets and textures.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // Dropping the low byte discards the generator's weakest bits but keeps results below
        // 2^24, so larger values such as all ones come from the table below.
        return seed >> 8;
    };
    const uint32_t interesting[] = {0, 1,  2,  3,  4,  5,  6,   7,           8,
                                    9, 12, 13, 17, 26, 27, 255, 0xFFFFFFFFu, 0x7FC00000u};
    auto value = [&] {
        return (next() & 1) ? interesting[next() % std::size(interesting)] : next();
    };
    for (int round = 0; round < 60; ++round) {
        Scene s(13 + round % 5, 7 + round % 3, round % 2 ? Format::A8R8G8B8 : Format::R5G6B5,
                round % 3 ? SimdForm::Avx2 : SimdForm::Baseline, 1 + round % 3);
        s.clear(0x12345678, 0.5f, 7);
        for (uint32_t st = 0; st < 3; ++st)
            testing::bind(
                s.state, st,
                {make_texture(1 + st * 3, 2 + st,
                              std::vector<uint32_t>((1 + st * 3) * (2 + st), 0x80FF8040))});
        for (uint32_t k = 0; k < 40; ++k) s.state.render_states[7 + next() % 203] = value();
        for (uint32_t k = 0; k < 20; ++k)
            s.state.stage_states[next() % 4][1 + next() % 32] = value();
        for (uint32_t k = 0; k < 12; ++k)
            s.state.sampler_states[next() % 3][1 + next() % 12] = value();
        s.state.lights[0].type = value();
        s.state.light_enabled[0] = true;
        std::vector<TLVertex> v;
        // Positions run from -10 to 29 across and -10 to 19 down, so triangles can cross the
        // target's edges; depth can leave 0..1 on either side, and the fourth value can be exactly
        // 0.
        for (int i = 0; i < 12; ++i)
            v.push_back({float(int(next() % 40) - 10), float(int(next() % 30) - 10),
                         float(next() % 100) / 50.0f - 0.5f, float(next() % 100) / 50.0f, next(),
                         float(next() % 100) / 10.0f - 5, float(next() % 100) / 10.0f - 5});
        s.draw(0x144, v);
        s.draw(0x144, v, prim::TriangleStrip);
        s.draw(0x144, v, prim::TriangleFan);
        struct P {
            float x, y, z, nx, ny, nz;
        };
        std::vector<P> p;
        for (int i = 0; i < 9; ++i)
            p.push_back({float(next() % 100) / 25 - 2, float(next() % 100) / 25 - 2,
                         float(next() % 100) / 25 - 2, 0, 0, -1});
        s.draw(0x012, p);
        s.pipeline.flush();
    }
}

TEST(ThreadPool, EveryIndexRunsOnceWhetherWorkersSpinOrSleep) {
    // Jobs back to back (workers still spinning), and after pauses long enough
    // for them to sleep; job sizes below, at and above the thread count.
    for (unsigned threads : {1u, 2u, 5u}) {
        ThreadPool pool(threads);
        for (int round = 0; round < 120; ++round) {
            if (round % 30 == 29) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Sizes cycle through 0 to 22, so an empty job is covered too.
            const size_t count = size_t(round % 23);
            std::vector<std::atomic<int>> hits(count);
            std::atomic<bool> bad_thread{false};
            // The lambda refers to this round's locals and the counts are read straight
            // afterwards, so run must not return before the last index finishes. A skipped index
            // would leave 0, a repeated one 2.
            pool.run(count, [&](size_t i, unsigned t) {
                hits[i].fetch_add(1, std::memory_order_relaxed);
                if (t >= pool.size()) bad_thread = true;
            });
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(hits[i].load(), 1) << threads << " threads, round " << round;
            EXPECT_FALSE(bad_thread);
        }
    }
}

}  // namespace
}  // namespace raster
