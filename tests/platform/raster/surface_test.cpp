/*
 * Checks surfaces at three levels: creation and pixel conversion, the direct clear functions, and
 * clears queued through a pipeline. Surfaces are written through one call and read back through
 * the per-pixel accessors, so expected values include what each format loses. The direct clears
 * take effect at once, while a queued one shows only after the pipeline has been waited on.
 */
#include <gtest/gtest.h>

#include "platform/raster/clear.h"
#include "platform/raster/pipeline.h"
#include "platform/raster/surface.h"

namespace raster {
namespace {

TEST(Surface, CreateRefusesBadSizesAndFormats) {
    EXPECT_EQ(Surface::create(Format::A8R8G8B8, 0, 4), nullptr);
    EXPECT_EQ(Surface::create(Format::A8R8G8B8, 4, Surface::kMaxSize + 1), nullptr);
    EXPECT_EQ(Surface::create(Format(999), 4, 4), nullptr);
    auto s = Surface::create(Format::R5G6B5, 3, 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pitch(), 8u);  // 6 bytes rounded up to 4
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s->data()) % 64, 0u);
}

struct ColourCase {
    Format format;
    uint32_t in, out;  // D3DCOLOR written and read back
};

TEST(Surface, ColourFormatsRoundTrip) {
    // Inputs are chosen to show the loss in narrow channels: green 0x80 becomes 32 in six bits and
    // expands to 0x82, while one-bit alpha turns 0x7F into 0 and 0x80 into 1.
    const ColourCase cases[] = {
        {Format::A8R8G8B8, 0x80402010, 0x80402010}, {Format::X8R8G8B8, 0x00402010, 0xFF402010},
        {Format::R5G6B5, 0x12FF8000, 0xFFFF8200},   {Format::X1R5G5B5, 0x00FF0000, 0xFFFF0000},
        {Format::A1R5G5B5, 0x7F00FF00, 0x0000FF00}, {Format::A1R5G5B5, 0x8000FF00, 0xFF00FF00},
        {Format::A4R4G4B4, 0x88FF0011, 0x88FF0011},
    };
    for (const ColourCase& c : cases) {
        auto s = Surface::create(c.format, 2, 2);
        s->set_argb(1, 1, c.in);
        EXPECT_EQ(s->argb_at(1, 1), c.out) << int(c.format);
        uint8_t rgba[16];
        s->read_rgba8(rgba, 8);
        // With a pitch of 8 bytes, pixel (1, 1) starts at 8 + 4 = 12, so byte 12 is its red and
        // byte 15 its alpha.
        EXPECT_EQ(rgba[12], uint8_t(c.out >> 16));
        EXPECT_EQ(rgba[15], uint8_t(c.out >> 24));
        s->write_rgba8(rgba, 8);
        EXPECT_EQ(s->argb_at(1, 1), c.out);
    }
}

TEST(Clear, ColourDepthAndStencilInsideTheRectangleOnly) {
    auto rt = Surface::create(Format::X8R8G8B8, 8, 8);
    auto ds = Surface::create(Format::D24S8, 8, 8);
    // Right and bottom are exclusive, and the bottom of 100 is cut to the surface: row 7 is
    // filled, column 5 is not.
    clear_colour(*rt, Rect{2, 2, 5, 100}, 0x00336699);
    EXPECT_EQ(rt->argb_at(2, 2), 0xFF336699u);
    EXPECT_EQ(rt->argb_at(4, 7), 0xFF336699u);
    EXPECT_EQ(rt->argb_at(5, 2), 0xFF000000u);  // X8R8G8B8 reads alpha 1
    EXPECT_EQ(rt->argb_at(1, 2), 0xFF000000u);

    // Only the low eight bits of the stencil value are kept, so 0x1FF stores 0xFF.
    clear_depth_stencil(*ds, ds->bounds(), true, 1.0f, true, 0x1FF);
    EXPECT_EQ(ds->depth_bits_at(3, 3), 0xFFFFFFu);
    EXPECT_EQ(ds->stencil_at(3, 3), 0xFF);
    clear_depth_stencil(*ds, Rect{0, 0, 4, 4}, true, 0.5f, false, 0);  // stencil kept
    // 0.5 * 0xFFFFFF is 8388607.5, which is stored rounded up.
    EXPECT_EQ(ds->depth_bits_at(3, 3), 0x800000u);
    EXPECT_EQ(ds->stencil_at(3, 3), 0xFF);
    clear_depth_stencil(*ds, Rect{0, 0, 4, 4}, false, 0.0f, true, 7);  // depth kept
    EXPECT_EQ(ds->depth_bits_at(3, 3), 0x800000u);
    EXPECT_EQ(ds->stencil_at(3, 3), 7);
    EXPECT_EQ(ds->stencil_at(4, 4), 0xFF);

    auto d16 = Surface::create(Format::D16, 4, 4);
    clear_depth_stencil(*d16, d16->bounds(), true, 2.0f, true, 3);  // clamped; no stencil bits
    EXPECT_EQ(d16->depth_bits_at(0, 0), 0xFFFFu);
    EXPECT_FLOAT_EQ(d16->depth_at(0, 0), 1.0f);
}

TEST(Pipeline, ClearsAreRecordedUntilFlush) {
    Pipeline pipeline(1);
    auto rt = Surface::create(Format::A8R8G8B8, 4, 4);
    ClearCommand c;
    c.render_target = rt;
    c.colour = true;
    c.argb = 0xFF00FF00;
    c.rect = rt->bounds();
    pipeline.clear(c);
    EXPECT_TRUE(pipeline.uses(rt.get()));
    // This read must come before wait_for, which makes the recorded clear run and ends the
    // pipeline's use of the surface.
    EXPECT_EQ(rt->argb_at(0, 0), 0u);
    pipeline.wait_for(rt.get());
    EXPECT_FALSE(pipeline.uses(rt.get()));
    EXPECT_EQ(rt->argb_at(3, 3), 0xFF00FF00u);
}

}  // namespace
}  // namespace raster
