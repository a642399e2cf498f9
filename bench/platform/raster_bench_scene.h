// What the pipeline benchmarks share: the thread count of a benchmark argument
// (0 = every hardware thread), a mip chain of noise texels and its binding with
// linear filtering, and pre-transformed screen quads with four coordinate sets.
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/raster/draw_state.h"
#include "platform/raster/pipeline.h"
#include "platform/raster/surface.h"

namespace raster_bench {

inline unsigned threads_of(int64_t arg) {
    return arg == 0 ? std::thread::hardware_concurrency() : unsigned(arg);
}

inline std::vector<raster::SurfacePtr> mip_chain(uint32_t size, uint32_t seed) {
    std::vector<raster::SurfacePtr> levels;
    for (uint32_t s = size; s >= 1; s /= 2) {
        raster::SurfacePtr level = raster::Surface::create(raster::Format::A8R8G8B8, s, s);
        for (uint32_t y = 0; y < s; ++y)
            for (uint32_t x = 0; x < s; ++x) {
                seed = seed * 2654435761u + 12345u;
                level->set_argb(x, y, seed | 0x40000000u);
            }
        levels.push_back(level);
    }
    return levels;
}

inline void bind(raster::DrawState& s, uint32_t stage,
                 const std::vector<raster::SurfacePtr>& levels, bool trilinear) {
    using namespace raster;
    auto& t = s.textures[stage];
    t.level_count = uint32_t(levels.size());
    for (uint32_t i = 0; i < t.level_count; ++i) t.levels[i] = levels[i];
    auto& ss = s.sampler_states[stage];
    ss[ss::MagFilter] = ss[ss::MinFilter] = texfilter::Linear;
    ss[ss::MipFilter] = trilinear ? texfilter::Linear : texfilter::None;
}

// A pre-transformed vertex with a colour and four coordinate sets (FVF 0x444).
struct TLVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u[4][2];
};
static_assert(sizeof(TLVertex) == 52);

inline void layout_444(raster::DrawState& s) {
    using namespace raster;
    s.elements[0] = VertexElement{0, 0, decltype_::Float4, 0, declusage::PositionT, 0};
    s.elements[1] = VertexElement{0, 16, decltype_::D3dColor, 0, declusage::Color, 0};
    for (uint8_t i = 0; i < 4; ++i)
        s.elements[2 + i] =
            VertexElement{0, uint16_t(20 + 8 * i), decltype_::Float2, 0, declusage::TexCoord, i};
    s.element_count = 6;
}

// A screen rectangle as a strip; set k's coordinates run 0.01 k to repeat + 0.01 k.
inline std::vector<TLVertex> screen_quad(float x0, float y0, float x1, float y1, uint32_t colour,
                                         float repeat) {
    std::vector<TLVertex> q(4);
    float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        q[i] = TLVertex{xs[i], ys[i], 0.5f, 1, colour, {}};
        for (int k = 0; k < 4; ++k) {
            q[i].u[k][0] = (i & 1) ? repeat + 0.01f * k : 0.01f * k;
            q[i].u[k][1] = (i & 2) ? repeat : 0;
        }
    }
    return q;
}

// Records one draw of `v` (with 16-bit `indices` when given) on the pipeline.
inline void draw(raster::Pipeline& p, raster::DrawState& s, const std::vector<TLVertex>& v,
                 uint32_t type, uint32_t count, const std::vector<uint16_t>* indices = nullptr) {
    using namespace raster;
    s.streams[0] = VertexStream{reinterpret_cast<const uint8_t*>(v.data()),
                                v.size() * sizeof(TLVertex), sizeof(TLVertex)};
    s.primitive_type = type;
    s.primitive_count = count;
    s.indices = indices ? indices->data() : nullptr;
    s.index_data_size = indices ? indices->size() * 2 : 0;
    s.index_size = 2;
    s.min_index = 0;
    s.num_vertices = uint32_t(v.size());
    p.draw(s);
}

}  // namespace raster_bench
