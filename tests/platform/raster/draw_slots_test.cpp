// Draws filled in place: a slot handed out by begin_draw() survives a flush before
// record_draw(), a refused draw holds nothing, and a slot comes back without the
// references of the draw it held before.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/raster/raster_scene.h"

namespace raster {
namespace {

using testing::make_texture;
using testing::Scene;
using testing::TLVertex;

const std::vector<TLVertex> kFullQuad = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                         {8, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                                         {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                                         {8, 8, 0.5f, 1, 0xFFFFFFFF, 1, 1}};

// Fills the pipeline's next slot with `state` drawing `vertices` as a strip.
DrawState& fill_slot(Pipeline& pipeline, const DrawState& state,
                     const std::vector<TLVertex>& vertices) {
    DrawState& slot = pipeline.begin_draw();
    slot = state;
    const uint32_t stride = testing::elements_for_fvf(0x144, slot);
    slot.streams[0] = VertexStream{reinterpret_cast<const uint8_t*>(vertices.data()),
                                   vertices.size() * sizeof(TLVertex), stride};
    slot.primitive_type = prim::TriangleStrip;
    slot.primitive_count = uint32_t(vertices.size()) - 2;
    return slot;
}

bool holds_no_references(const DrawState& s) {
    for (const TextureBinding& t : s.textures) {
        if (t.level_count != 0) return false;
        for (const SurfacePtr& level : t.levels)
            if (level) return false;
    }
    for (const SharedBytesPtr& block : s.shared_streams)
        if (block) return false;
    return !s.render_target && !s.depth_stencil && !s.shared_indices && !s.vertex_shader &&
           !s.pixel_shader;
}

// A pending draw renders green into a texture; the slot filled next samples it.
// The flush comes from record_draw() itself (the slot samples what a pending draw
// renders into) or from the caller between begin_draw() and record_draw(). Either
// way the filled state is the one recorded, and a draw after it lands in a slot of
// its own.
TEST(DrawSlots, AFlushWhileASlotIsFilledKeepsItsState) {
    for (bool caller_flushes : {false, true}) {
        SCOPED_TRACE(caller_flushes ? "the caller flushes" : "record_draw flushes");
        Scene s(8, 8);
        SurfacePtr rtt = Surface::create(Format::A8R8G8B8, 8, 8);
        s.clear(0xFF000000);
        DrawState to_texture = s.state;
        to_texture.render_target = rtt;
        to_texture.depth_stencil = nullptr;
        std::swap(s.state, to_texture);
        s.quad(0, 0, 8, 8, 0xFF00FF00);
        std::swap(s.state, to_texture);

        DrawState sampling = s.state;
        testing::bind(sampling, 0, {rtt});
        sampling.stage_states[0][tss::ColorOp] = top::SelectArg1;
        fill_slot(s.pipeline, sampling, kFullQuad);
        const uint64_t renders = s.pipeline.renders();
        if (caller_flushes) s.pipeline.flush();
        s.pipeline.record_draw();
        EXPECT_EQ(s.pipeline.renders(), renders + 1);
        EXPECT_EQ(s.pipeline.pending_commands(), 1u);
        s.quad(0, 0, 2, 2, 0xFFFF0000);
        EXPECT_EQ(s.pixel(5, 5), 0xFF00FF00u);
        EXPECT_EQ(s.pixel(1, 1), 0xFFFF0000u);
    }
}

// Draws the pipeline refuses record nothing and let go of what their slot held at
// once; the slot then serves the next draw.
TEST(DrawSlots, ARefusedDrawHoldsNothing) {
    struct Case {
        const char* what;
        void (*spoil)(DrawState&);
    };
    const Case cases[] = {
        {"no render target", [](DrawState& s) { s.render_target.reset(); }},
        {"a depth render target",
         [](DrawState& s) { s.render_target = Surface::create(Format::D24S8, 8, 8); }},
        {"an empty viewport", [](DrawState& s) { s.viewport.height = 0; }},
        {"no primitives", [](DrawState& s) { s.primitive_count = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s(8, 8);
        s.clear(0xFF000000);
        DrawState textured = s.state;
        SurfacePtr texture = make_texture(1, 1, {0xFF0000FF});
        std::weak_ptr<Surface> watch = texture;
        testing::bind(textured, 0, {texture});
        texture.reset();
        c.spoil(fill_slot(s.pipeline, textured, kFullQuad));
        textured.textures[0] = TextureBinding{};
        s.pipeline.record_draw();
        EXPECT_TRUE(watch.expired());
        EXPECT_EQ(s.pipeline.pending_commands(), 1u);  // the clear alone
        EXPECT_TRUE(holds_no_references(s.pipeline.begin_draw()));
        fill_slot(s.pipeline, s.state, kFullQuad);
        s.pipeline.record_draw();
        EXPECT_EQ(s.pixel(4, 4), 0xFFFFFFFFu);
    }
}

// After a flush, the slot of a draw with a texture, targets and a shared block of
// vertices comes back holding none of them.
TEST(DrawSlots, ASlotComesBackWithoutItsReferences) {
    Scene s(8, 8);
    const size_t bytes = kFullQuad.size() * sizeof(TLVertex);
    std::shared_ptr<SharedBytes> block = SharedBytes::create(bytes);
    std::memcpy(block->data(), kFullQuad.data(), bytes);
    DrawState textured = s.state;
    testing::bind(textured, 0, {make_texture(1, 1, {0xFF0000FF})});
    DrawState& slot = fill_slot(s.pipeline, textured, kFullQuad);
    slot.streams[0].data = block->data();
    slot.shared_streams[0] = block;
    s.pipeline.record_draw();
    EXPECT_EQ(s.pipeline.shared_reads(), 1u);
    EXPECT_EQ(s.pixel(4, 4), 0xFF0000FFu);
    EXPECT_TRUE(holds_no_references(s.pipeline.begin_draw()));
    EXPECT_EQ(block.use_count(), 1);
}

}  // namespace
}  // namespace raster
