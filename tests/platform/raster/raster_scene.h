// Small scenes for the pipeline's tests: a render target, a depth-stencil
// buffer, a DrawState with Direct3D's defaults (lighting and culling off), and
// helpers that describe vertices the way the device derives them from an FVF.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/raster/draw_state.h"
#include "platform/raster/pipeline.h"
#include "platform/raster/surface.h"

namespace raster::testing {

// Pre-transformed vertex with a diffuse colour and one coordinate set (FVF 0x144).
struct TLVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

// Untransformed vertex with a colour and one coordinate set (FVF 0x142).
struct Vertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};

inline VertexElement element(uint16_t offset, uint8_t type, uint8_t usage, uint8_t index = 0,
                             uint16_t stream = 0) {
    return VertexElement{stream, offset, type, 0, usage, index};
}

// The elements an FVF code describes (positions, normal, colours, coordinate sets
// with their sizes), as the device derives them; returns the stride.
inline uint32_t elements_for_fvf(uint32_t fvf, DrawState& s) {
    uint32_t n = 0, offset = 0;
    auto add = [&](uint8_t type, uint8_t usage, uint8_t index, uint32_t bytes) {
        s.elements[n++] = element(uint16_t(offset), type, usage, index);
        offset += bytes;
    };
    uint32_t pos = fvf & 0x400E;
    if (pos == 0x004) {
        add(decltype_::Float4, declusage::PositionT, 0, 16);
    } else if (pos == 0x002) {
        add(decltype_::Float3, declusage::Position, 0, 12);
    } else if (pos >= 0x006 && pos <= 0x00E) {
        add(decltype_::Float3, declusage::Position, 0, 12);
        uint32_t betas = (pos - 0x004) / 2;
        offset += 4 * betas;  // weights are ignored with vertex blending disabled
    }
    if (fvf & 0x010) add(decltype_::Float3, declusage::Normal, 0, 12);
    if (fvf & 0x020) add(decltype_::Float1, declusage::PSize, 0, 4);
    if (fvf & 0x040) add(decltype_::D3dColor, declusage::Color, 0, 4);
    if (fvf & 0x080) add(decltype_::D3dColor, declusage::Color, 1, 4);
    uint32_t sets = (fvf >> 8) & 0xF;
    for (uint32_t i = 0; i < sets; ++i) {
        uint32_t size = (fvf >> (16 + 2 * i)) & 3;
        static constexpr uint8_t kType[4] = {decltype_::Float2, decltype_::Float3,
                                             decltype_::Float4, decltype_::Float1};
        static constexpr uint32_t kBytes[4] = {8, 12, 16, 4};
        add(kType[size], declusage::TexCoord, uint8_t(i), kBytes[size]);
    }
    s.element_count = n;
    return offset;
}

struct Scene {
    SurfacePtr target, depth;
    DrawState state;
    Pipeline pipeline{1};

    explicit Scene(uint32_t w = 16, uint32_t h = 16, Format format = Format::A8R8G8B8,
                   SimdForm simd = SimdForm::Automatic, unsigned threads = 1)
        : pipeline(threads) {
        target = Surface::create(format, w, h);
        depth = Surface::create(Format::D24S8, w, h);
        state = default_draw_state();
        state.render_states[rs::Lighting] = 0;
        state.render_states[rs::CullMode] = cull::None;
        state.render_states[rs::ZEnable] = 0;
        state.render_target = target;
        state.depth_stencil = depth;
        state.viewport = Viewport{0, 0, w, h, 0.0f, 1.0f};
        pipeline.force_simd(simd);
    }

    void clear(uint32_t argb, float z = 1.0f, uint32_t stencil = 0) {
        ClearCommand c;
        c.render_target = target;
        c.depth_stencil = depth;
        c.colour = c.depth = c.stencil = true;
        c.argb = argb;
        c.z = z;
        c.stencil_value = stencil;
        c.rect = target->bounds();
        pipeline.clear(c);
    }

    template <typename V>
    void draw(uint32_t fvf, const std::vector<V>& vertices, uint32_t type = prim::TriangleList) {
        DrawState s = state;
        uint32_t stride = elements_for_fvf(fvf, s);
        s.streams[0] = VertexStream{reinterpret_cast<const uint8_t*>(vertices.data()),
                                    vertices.size() * sizeof(V), stride};
        s.primitive_type = type;
        uint32_t n = uint32_t(vertices.size());
        s.primitive_count = type == prim::TriangleList ? n / 3 : (n >= 3 ? n - 2 : 0);
        pipeline.draw(s);
    }

    // Two triangles covering (x0, y0) .. (x1, y1) with one colour.
    void quad(float x0, float y0, float x1, float y1, uint32_t argb, float z = 0.5f, float u0 = 0,
              float v0 = 0, float u1 = 1, float v1 = 1) {
        std::vector<TLVertex> v = {{x0, y0, z, 1, argb, u0, v0},
                                   {x1, y0, z, 1, argb, u1, v0},
                                   {x0, y1, z, 1, argb, u0, v1},
                                   {x1, y1, z, 1, argb, u1, v1}};
        draw(0x144, v, prim::TriangleStrip);
    }

    uint32_t pixel(uint32_t x, uint32_t y) {
        pipeline.flush();
        return target->argb_at(x, y);
    }

    // The top-left w x h pixels, row by row, once everything recorded is drawn.
    std::vector<uint32_t> pixels(uint32_t w, uint32_t h) {
        pipeline.flush();
        std::vector<uint32_t> out;
        out.reserve(size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) out.push_back(target->argb_at(x, y));
        return out;
    }

    // How many pixels hold `argb`.
    uint32_t count(uint32_t argb) {
        pipeline.flush();
        uint32_t n = 0;
        for (uint32_t y = 0; y < target->height(); ++y)
            for (uint32_t x = 0; x < target->width(); ++x) n += target->argb_at(x, y) == argb;
        return n;
    }
};

// A texture from D3DCOLORs, row by row.
inline SurfacePtr make_texture(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb,
                               Format f = Format::A8R8G8B8) {
    SurfacePtr s = Surface::create(f, w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) s->set_argb(x, y, argb[y * w + x]);
    return s;
}

// w x h texels with every channel varying, alpha included, from `seed`.
inline std::vector<uint32_t> varied_texels(uint32_t w, uint32_t h, uint32_t seed) {
    std::vector<uint32_t> t(size_t(w) * h);
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t& v : t) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        v = x;
    }
    return t;
}

// Levels of pseudo-random texels from `seed`: w x h alone, or with `mipmapped` its whole
// chain, each level half the last (down to 1) until 1 x 1.
inline std::vector<SurfacePtr> random_levels(uint32_t w, uint32_t h, uint32_t seed, bool mipmapped,
                                             Format f = Format::A8R8G8B8) {
    std::vector<SurfacePtr> levels;
    for (;; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        std::vector<uint32_t> texels(size_t(w) * h);
        for (uint32_t& t : texels) t = seed = seed * 1664525u + 1013904223u;
        levels.push_back(make_texture(w, h, texels, f));
        if (!mipmapped || (w == 1 && h == 1)) break;
    }
    return levels;
}

inline void bind(DrawState& s, uint32_t stage, const std::vector<SurfacePtr>& levels) {
    s.textures[stage] = TextureBinding{};
    for (size_t i = 0; i < levels.size(); ++i) s.textures[stage].levels[i] = levels[i];
    s.textures[stage].level_count = uint32_t(levels.size());
}

// Linear magnification, minification and mip filter on a stage.
inline void trilinear(DrawState& s, uint32_t stage) {
    s.sampler_states[stage][ss::MagFilter] = texfilter::Linear;
    s.sampler_states[stage][ss::MinFilter] = texfilter::Linear;
    s.sampler_states[stage][ss::MipFilter] = texfilter::Linear;
}

// Channel difference at most `tolerance` in each of the four 8-bit channels.
inline bool near_colour(uint32_t a, uint32_t b, int tolerance = 1) {
    for (int shift = 0; shift < 32; shift += 8) {
        int d = int((a >> shift) & 255) - int((b >> shift) & 255);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

}  // namespace raster::testing
