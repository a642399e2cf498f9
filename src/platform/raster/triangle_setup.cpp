#include "platform/raster/triangle_setup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

#include "platform/raster/triangle_setup_wide.h"
#include "platform/raster/vertex_shader_steps.h"

namespace raster {
namespace {

constexpr uint32_t kMaxPolygon = 3 + kMaxClipPlanes;
constexpr float kMinW = 1e-20f;

// A vertex during clipping: clip-space position and the program's attributes.
struct PolyVertex {
    float pos[4];
    float a[kVertexAttributes];
};

float distance(const ClipPlane& p, const float pos[4]) {
    return p.n[0] * pos[0] + p.n[1] * pos[1] + p.n[2] * pos[2] + p.n[3] * pos[3] + p.d;
}

}  // namespace

ClipPlanes make_clip_planes(const VertexSetup& v) {
    ClipPlanes c;
    auto add = [&](float x, float y, float z, float w, float d) {
        c.p[c.count++] = ClipPlane{{x, y, z, w}, d};
    };
    add(0, 0, 0, 1, -kMinW);  // in front of the eye
    // Near and far: 0 <= z <= w, pre-transformed vertices included (their clip-space z
    // is their depth times w, so they are clipped to depths 0 to 1).
    add(0, 0, 1, 0, 0);
    add(0, 0, -1, 1, 0);
    // Guard band: screen x = x / w * scale + offset within +-kGuardBand, and the same for y.
    for (int axis = 0; axis < 2; ++axis) {
        float s = v.scale[axis], o = v.offset[axis];
        float lo[4] = {0, 0, 0, o + kGuardBand}, hi[4] = {0, 0, 0, kGuardBand - o};
        lo[axis] = s;
        hi[axis] = -s;
        add(lo[0], lo[1], lo[2], lo[3], 0);
        add(hi[0], hi[1], hi[2], hi[3], 0);
    }
    return c;
}

namespace {

// The point where the edge from an inside to an outside vertex crosses the plane.
// Always computed from the inside vertex, so two triangles sharing the edge get
// the same point.
void intersect(const PolyVertex& in, float din, const PolyVertex& out, float dout, uint32_t attrs,
               PolyVertex& r) {
    float t = din / (din - dout);
    for (int c = 0; c < 4; ++c) r.pos[c] = in.pos[c] + t * (out.pos[c] - in.pos[c]);
    for (uint32_t k = 0; k < attrs; ++k) r.a[k] = in.a[k] + t * (out.a[k] - in.a[k]);
}

uint32_t clip_polygon(const ClipPlanes& planes, uint32_t mask, PolyVertex* poly, uint32_t n,
                      PolyVertex* scratch, uint32_t attrs) {
    PolyVertex* src = poly;
    PolyVertex* dst = scratch;
    for (uint32_t i = 0; i < planes.count && n >= 3; ++i) {
        if (!(mask & (1u << i))) continue;
        const ClipPlane& pl = planes.p[i];
        float d[kMaxPolygon + 1];
        for (uint32_t k = 0; k < n; ++k) d[k] = distance(pl, src[k].pos);
        uint32_t m = 0;
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t j = (k + 1) % n;
            bool in_k = d[k] >= 0.0f, in_j = d[j] >= 0.0f;
            if (in_k) dst[m++] = src[k];
            if (in_k != in_j && m < kMaxPolygon) {
                if (in_k)
                    intersect(src[k], d[k], src[j], d[j], attrs, dst[m++]);
                else
                    intersect(src[j], d[j], src[k], d[k], attrs, dst[m++]);
            }
        }
        n = m;
        PolyVertex* t = src;
        src = dst;
        dst = t;
    }
    if (src != poly)
        for (uint32_t k = 0; k < n; ++k) poly[k] = src[k];
    return n;
}

// Clip space to the screen; the one formula for vertices and for clipped polygons,
// so that a vertex shared by a clipped and an unclipped triangle lands on the same point.
inline void project(const VertexSetup& vs, const float pos[4], ScreenVertex& s) {
    float rhw = 1.0f / pos[3];
    // Clipping keeps positions within the guard band; the clamp only keeps a
    // rounding slip (or a NaN) from overflowing the conversion.
    constexpr float kLimit = 2 * kGuardBand;
    float sx = std::min(kLimit, std::max(-kLimit, pos[0] * rhw * vs.scale[0] + vs.offset[0]));
    float sy = std::min(kLimit, std::max(-kLimit, pos[1] * rhw * vs.scale[1] + vs.offset[1]));
    s.x = int32_t(std::nearbyint(sx * float(kSubpixelScale)));
    s.y = int32_t(std::nearbyint(sy * float(kSubpixelScale)));
    s.fx = float(s.x) / float(kSubpixelScale);
    s.fy = float(s.y) / float(kSubpixelScale);
    s.z = pos[2] * rhw * vs.scale[2] + vs.offset[2];
    s.rhw = rhw;
}

void plane_of(float q0, float q1, float q2, float dx1, float dy1, float dx2, float dy2,
              float inv_det, float* out) {
    out[0] = q0;
    out[1] = ((q1 - q0) * dy2 - (q2 - q0) * dy1) * inv_det;
    out[2] = ((q2 - q0) * dx1 - (q1 - q0) * dx2) * inv_det;
}

constexpr size_t kMostPerPrimitive = kMaxPolygon - 2;  // triangles of a clipped primitive
using setup_wide::kPlaneSlack;

using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
inline F4 load4(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The set bits of an 8-bit mask (a batch's live lanes), in a few plain instructions:
// the baseline build has no bit-count instruction, and __builtin_popcount calls a
// library routine there.
inline uint32_t count_lanes(uint32_t mask) {
    static_assert(setup_wide::kLanes <= 8);
    mask = mask - ((mask >> 1) & 0x55u);
    mask = (mask & 0x33u) + ((mask >> 2) & 0x33u);
    return (mask + (mask >> 4)) & 0x0Fu;
}

// Where set-up writes: the chunk's storage, with room made ahead of each primitive.
struct Emitter {
    TriangleChunk& out;
    uint32_t attrs;
    uint32_t attr_bits;  // one bit per program attribute: the constant mask's lanes
    size_t triangles = 0, planes = 0;
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;

    // Room for the most triangles one clipped primitive gives; records past the
    // count are written in place and counted by finish(). The check is inline, the
    // rare growth out of line.
    void make_room() {
        if (triangles + kMostPerPrimitive > out.triangles.capacity() ||
            planes + kMostPerPrimitive * 3 * attrs + kPlaneSlack > out.planes.capacity())
            grow();
    }
    __attribute__((noinline)) void grow() {
        if (triangles + kMostPerPrimitive > out.triangles.capacity()) {
            out.triangles.resize(triangles);
            out.triangles.reserve(2 * triangles + kMostPerPrimitive);
        }
        if (planes + kMostPerPrimitive * 3 * attrs + kPlaneSlack > out.planes.capacity()) {
            out.planes.resize(planes);
            out.planes.reserve(2 * planes + kMostPerPrimitive * 3 * attrs + kPlaneSlack);
        }
    }
    void finish() {
        out.triangles.resize(triangles);
        out.planes.resize(planes);
        out.x0 = x0, out.y0 = y0, out.x1 = x1, out.y1 = y1;
    }
};

// The geometric half of set-up: winding, culling, edge functions and bounds.
// Returns false for a triangle that draws nothing; else fills t's edges and
// bounds and orders the vertices clockwise (swapped says v1 and v2 traded places).
// Both halves are inlined into the primitive loop, which keeps the emitter's counts
// and bounds and the vertex pointers in registers.
__attribute__((always_inline)) inline bool setup_edges(const SetupParams& p,
                                                       const ScreenVertex*& v0,
                                                       const ScreenVertex*& v1,
                                                       const ScreenVertex*& v2, Triangle& t,
                                                       bool& swapped) {
    int64_t area = (int64_t(v1->x) - v0->x) * (int64_t(v2->y) - v0->y) -
                   (int64_t(v2->x) - v0->x) * (int64_t(v1->y) - v0->y);
    if (area == 0) return false;
    bool ccw = area < 0;  // y grows downwards: a positive area is clockwise on screen
    if ((p.cull_mode == cull::Ccw && ccw) || (p.cull_mode == cull::Cw && !ccw)) return false;
    // Bounds first: most small triangles outside the clip rectangle stop here.
    int32_t minx = std::min(v0->x, std::min(v1->x, v2->x)),
            maxx = std::max(v0->x, std::max(v1->x, v2->x));
    int32_t miny = std::min(v0->y, std::min(v1->y, v2->y)),
            maxy = std::max(v0->y, std::max(v1->y, v2->y));
    int32_t x0 = std::max((minx + kSubpixelScale - 1) >> kSubpixelBits, p.clip_rect.x0);
    int32_t y0 = std::max((miny + kSubpixelScale - 1) >> kSubpixelBits, p.clip_rect.y0);
    int32_t x1 = std::min((maxx >> kSubpixelBits) + 1, p.clip_rect.x1);
    int32_t y1 = std::min((maxy >> kSubpixelBits) + 1, p.clip_rect.y1);
    if (x0 >= x1 || y0 >= y1) return false;
    swapped = ccw;
    if (ccw) std::swap(v1, v2);
    // Evaluated at pixel (i, j), whose centre is (i, j) * kSubpixelScale in fixed point;
    // an edge that is not a top or left edge owns no pixel centre on it.
    auto edge = [&t](int e, const ScreenVertex* a, const ScreenVertex* b) {
        const int32_t ea = a->y - b->y, eb = b->x - a->x;
        const bool top_left = ea > 0 || (ea == 0 && eb > 0);
        t.ea[e] = ea;
        t.eb[e] = eb;
        t.ec[e] = -(int64_t(ea) * a->x + int64_t(eb) * a->y) - (top_left ? 0 : 1);
    };
    edge(0, v0, v1);
    edge(1, v1, v2);
    edge(2, v2, v0);
    t.x0 = int16_t(x0);
    t.y0 = int16_t(y0);
    t.x1 = int16_t(x1);
    t.y1 = int16_t(y1);
    t.ccw = ccw;
    const int32_t xs = x0 & ~3, ys = y0 & ~1, width = x1 + 4 - xs, height = y1 + 2 - ys;
    const ScreenVertex* first[3] = {v0, v1, v2};
    bool walk = true;
    for (int e = 0; e < 3; ++e)
        walk &= small_walk_bounded(t.ea[e], t.eb[e], xs * kSubpixelScale - first[e]->x,
                                   ys * kSubpixelScale - first[e]->y, width, height);
    t.small_walk = walk;
    return true;
}

// The attribute planes of a triangle whose edges, depth and 1/w planes are set,
// and the rest of its record; a0s, a1s, a2s and the 1/w values are those of its
// vertices in the order set-up gave them.
__attribute__((always_inline)) inline void attribute_planes(const SetupParams& p, float dx1,
                                                            float dy1, float dx2, float dy2,
                                                            float inv_det, float rhw0, float rhw1,
                                                            float rhw2, const float* a0s,
                                                            const float* a1s, const float* a2s,
                                                            Triangle& t, Emitter& em) {
    t.draw = p.draw;
    t.attr_offset = uint32_t(em.planes);
    uint32_t const_mask = 0;
    float* planes = em.out.planes.data() + em.planes;
    const uint32_t attrs = em.attrs;
    // Four attributes at a time, each lane the scalar formula of plane_of(). The last
    // group runs whole: its lanes past the program's attributes read the vertex's
    // unused ones and write into room the emitter keeps past each triangle's planes
    // (the next triangle's, or spare), and are left out of the constant mask.
    const F4 fdx1 = F4{} + dx1, fdy1 = F4{} + dy1, fdx2 = F4{} + dx2, fdy2 = F4{} + dy2,
             finv = F4{} + inv_det;
    for (uint32_t k = 0; k < attrs; k += 4) {
        F4 a0 = load4(a0s + k), a1 = load4(a1s + k), a2 = load4(a2s + k);
        I4 same = (a0 == a1) & (a1 == a2);
        F4 q0 = a0, q1 = a1, q2 = a2;
        if (t.perspective) q0 = a0 * rhw0, q1 = a1 * rhw1, q2 = a2 * rhw2;
        F4 d1 = q1 - q0, d2 = q2 - q0;
        F4 p1 = (d1 * fdy2 - d2 * fdy1) * finv;
        F4 p2 = (d2 * fdx1 - d1 * fdx2) * finv;
        // A constant attribute's plane is (a, 0, 0): chosen by mask, without branches.
        const F4 c0 = F4(((I4)a0 & same) | ((I4)q0 & ~same));
        const F4 c1 = F4((I4)p1 & ~same), c2 = F4((I4)p2 & ~same);
        if (k < 32) const_mask |= uint32_t(_mm_movemask_ps(__m128(same))) << k;
        // Interleaved as (c0, c1, c2) per attribute: three stores.
        const F4 low = __builtin_shufflevector(c0, c1, 0, 4, 1, 5);
        const F4 high = __builtin_shufflevector(c0, c1, 2, 6, 3, 7);
        const F4 out[3] = {
            __builtin_shufflevector(low, c2, 0, 1, 4, 2),
            __builtin_shufflevector(__builtin_shufflevector(low, c2, 3, 5, 3, 5), high, 0, 1, 4, 5),
            __builtin_shufflevector(high, c2, 6, 2, 3, 7)};
        std::memcpy(planes + 3 * k, out, sizeof out);
    }
    t.const_mask = const_mask & em.attr_bits;
    em.planes += 3 * em.attrs;
    ++em.triangles;
}

// The planes half: depth, 1/w and the attributes a0, a1, a2 (program order) of
// the vertices as setup_edges() ordered them.
__attribute__((always_inline)) inline void setup_planes(
    const SetupParams& p, const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2,
    const float* a0s, const float* a1s, const float* a2s, Triangle& t, Emitter& em) {
    float dx1 = v1->fx - v0->fx, dy1 = v1->fy - v0->fy, dx2 = v2->fx - v0->fx,
          dy2 = v2->fy - v0->fy;
    float inv_det = 1.0f / (dx1 * dy2 - dx2 * dy1);
    t.ref_x = v0->fx;
    t.ref_y = v0->fy;
    float zp[3];
    plane_of(v0->z, v1->z, v2->z, dx1, dy1, dx2, dy2, inv_det, zp);
    float slope = std::fabs(zp[1]) > std::fabs(zp[2]) ? std::fabs(zp[1]) : std::fabs(zp[2]);
    t.z0 = zp[0] + p.depth_bias + p.slope_scale_bias * slope;
    t.zdx = zp[1];
    t.zdy = zp[2];
    t.perspective = !(v0->rhw == v1->rhw && v1->rhw == v2->rhw);
    float wp[3] = {1.0f, 0.0f, 0.0f};
    if (t.perspective) plane_of(v0->rhw, v1->rhw, v2->rhw, dx1, dy1, dx2, dy2, inv_det, wp);
    t.w0 = wp[0];
    t.wdx = wp[1];
    t.wdy = wp[2];
    attribute_planes(p, dx1, dy1, dx2, dy2, inv_det, v0->rhw, v1->rhw, v2->rhw, a0s, a1s, a2s, t,
                     em);
    em.x0 = std::min<int32_t>(em.x0, t.x0);
    em.y0 = std::min<int32_t>(em.y0, t.y0);
    em.x1 = std::max<int32_t>(em.x1, t.x1);
    em.y1 = std::max<int32_t>(em.y1, t.y1);
}

bool finite4(const float* p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(p[3]);
}

// The vertex number element i of the draw's primitives names, valid when it lies in
// [0, vertex count), for indices of type Index (void: consecutive vertices). The
// caller reads only elements below the count of readable indices.
template <typename Index>
inline int64_t vertex_of(const IndexSource& ix, uint32_t i) {
    if constexpr (std::is_void_v<Index>) {
        return i;
    } else {
        Index v;
        std::memcpy(&v, ix.bytes + sizeof(Index) * size_t(i), sizeof(Index));
        return int64_t(v) + ix.bias;
    }
}

// The primitives, from 0, whose elements all lie below `count`; the others are left out.
uint32_t primitives_within(uint32_t primitive_type, uint32_t count) {
    if (primitive_type == prim::TriangleList) return count / 3;
    return count >= 2 ? count - 2 : 0;  // strips and fans: primitive i reads up to element i + 2
}

// The vertex numbers of primitive i of a draw of `Type`, before indexing, and its
// provoking vertex.
template <uint32_t Type>
inline void corners_of(uint32_t i, uint32_t (&n)[3], uint32_t& provoking) {
    if constexpr (Type == prim::TriangleList) {
        n[0] = 3 * i, n[1] = n[0] + 1, n[2] = n[0] + 2, provoking = n[0];
    } else if constexpr (Type == prim::TriangleStrip) {
        n[0] = i + (i & 1), n[1] = i + 1 - (i & 1), n[2] = i + 2, provoking = i;
    } else {
        n[0] = 0, n[1] = i + 1, n[2] = i + 2, provoking = i + 1;
    }
}

// What the batching loop reads of a draw, copied into locals of its own.
struct Assembly {
    IndexSource indices;
    const uint8_t* outcodes;
    uint64_t vertex_count;
    bool flat;
};

// Primitives [i, last) into the eight-wide batch, which `run` sets up whenever it
// fills, leaving out those with a vertex outside the draw, one not finite, or all
// outside one clip plane. Stops at the first primitive that needs clipping, and
// returns it (or last). A loop of its own, small enough to keep its state in registers.
template <typename Index, uint32_t Type, typename Run>
uint32_t batch_unclipped(const Assembly& a, uint32_t i, uint32_t last, setup_wide::Batch& batch,
                         uint32_t* provoking_of, uint32_t& batched, Run&& run) {
    const Assembly d = a;
    uint32_t pending = batched;
    for (; i < last; ++i) {
        uint32_t n[3], provoking;
        corners_of<Type>(i, n, provoking);
        const int64_t v0 = vertex_of<Index>(d.indices, n[0]),
                      v1 = vertex_of<Index>(d.indices, n[1]),
                      v2 = vertex_of<Index>(d.indices, n[2]);
        // A negative vertex number wraps far above the count.
        if ((uint64_t(v0) >= d.vertex_count) | (uint64_t(v1) >= d.vertex_count) |
            (uint64_t(v2) >= d.vertex_count))
            continue;
        const uint32_t c0 = d.outcodes[v0], c1 = d.outcodes[v1], c2 = d.outcodes[v2];
        if ((c0 | c1 | c2) & kNotFinite || (c0 & c1 & c2)) continue;
        if (c0 | c1 | c2) break;
        batch.n[0][pending] = uint32_t(v0);
        batch.n[1][pending] = uint32_t(v1);
        batch.n[2][pending] = uint32_t(v2);
        // The provoking vertex is one of the three, so valid too; flat shading alone reads it.
        if (d.flat) provoking_of[pending] = uint32_t(vertex_of<Index>(d.indices, provoking));
        if (++pending == setup_wide::kLanes) {
            run(pending);
            pending = 0;
        }
    }
    batched = pending;
    return i;
}

}  // namespace

namespace {

// Whether this machine runs the AVX2 form: asked once.
bool avx2_supported() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

vs_steps::ScreenMapping screen_mapping(const VertexSetup& setup) {
    vs_steps::ScreenMapping m;
    m.planes = make_clip_planes(setup);
    for (int c = 0; c < 3; ++c) {
        m.scale[c] = setup.scale[c];
        m.offset[c] = setup.offset[c];
    }
    return m;
}

}  // namespace

void prepare_vertices(const VertexSetup& setup, const PixelProgram& program, ClipVertex* vertices,
                      uint32_t begin, uint32_t end, uint8_t* outcodes, ScreenVertex* screen) {
    const uint32_t attrs = program.attr_count;
    bool in_order = true;
    for (uint32_t k = 0; k < attrs; ++k) in_order &= program.attr_source[k] == k;
    if (!in_order)
        for (uint32_t v = begin; v < end; ++v) {
            float* attr = vertices[v].attr;
            float ordered[kVertexAttributes];
            for (uint32_t k = 0; k < attrs; ++k) ordered[k] = attr[program.attr_source[k]];
            std::memcpy(attr, ordered, sizeof(float) * attrs);
        }
    if (setup.shader_path != VertexShaderPath::Interpreted) {
        vs_steps::prepare_screen(screen_mapping(setup), vertices, begin, end, outcodes, screen,
                                 setup.shader_path == VertexShaderPath::Compiled);
        return;
    }
    // The reference the vector form is tested against, one vertex at a time.
    const ClipPlanes planes = make_clip_planes(setup);
    for (uint32_t v = begin; v < end; ++v) {
        const float* pos = vertices[v].pos;
        uint32_t code = finite4(pos) ? 0 : kNotFinite;
        for (uint32_t i = 0; i < planes.count; ++i)
            if (!(distance(planes.p[i], pos) >= 0.0f)) code |= 1u << i;
        outcodes[v] = uint8_t(code);
        if (code == 0) project(setup, pos, screen[v]);
    }
}

void shade_and_prepare_vertices(const VertexSetup& setup, const PixelProgram& program,
                                const VertexData& data, uint32_t begin, uint32_t end,
                                ClipVertex* vertices, uint8_t* outcodes, ScreenVertex* screen) {
    if (!setup.shader || setup.shader_path == VertexShaderPath::Interpreted) {
        process_vertices(setup, data, begin, end, vertices + begin);
        prepare_vertices(setup, program, vertices, begin, end, outcodes, screen);
        return;
    }
    vs_steps::ShadedDraw draw;
    draw.program = &setup.shader->compiled;
    draw.constants = &setup.shader_constants;
    for (uint32_t i = 0; i < kVertexShaderInputs; ++i) {
        const ElementRef& e = setup.shader_inputs[i];
        if (e.stream < 0 || !data.data[e.stream]) continue;  // reads (0, 0, 0, 1)
        vs_steps::InputSource& in = draw.inputs[i];
        in.data = data.data[e.stream];
        in.stride = data.stride[e.stream];
        in.offset = e.offset;
        in.type = e.type;
        // The vertices whose element ends inside the copied data.
        const size_t size = data.size[e.stream], extent = size_t(e.offset) + element_size(e.type);
        in.readable = size < extent ? 0
                      : in.stride == 0
                          ? UINT32_MAX
                          : uint32_t(std::min<size_t>(UINT32_MAX, (size - extent) / in.stride + 1));
    }
    draw.attr_source = program.attr_source.data();
    draw.attr_count = program.attr_count;
    draw.mapping = screen_mapping(setup);
    vs_steps::run_compiled_draw(draw, begin, end, vertices, outcodes, screen,
                                setup.shader_path == VertexShaderPath::Compiled);
}

uint32_t vertices_for(uint32_t type, uint32_t count) {
    if (count == 0) return 0;
    switch (type) {
        case prim::TriangleList:
            return 3 * count;
        case prim::TriangleStrip:
        case prim::TriangleFan:
            return count + 2;
        default:
            return 0;
    }
}

uint32_t setup_primitives(const SetupParams& p, uint32_t first, uint32_t end, TriangleChunk& out) {
    const VertexSetup& vs = *p.vertex_setup;
    const PixelProgram& prog = *p.program;
    uint32_t attrs = prog.attr_count;
    ClipPlanes planes = make_clip_planes(vs);
    static_assert(kMaxClipPlanes < 8);
    // Room for one triangle a primitive; the chunk keeps it for later flushes, so
    // steady frames do not allocate. Clipping may still add a few.
    const size_t primitives = end > first ? end - first : 0;
    out.triangles.clear();
    out.planes.clear();
    out.triangles.reserve(primitives + kMostPerPrimitive);
    out.planes.reserve((primitives + kMostPerPrimitive) * 3 * attrs + kPlaneSlack);
    Emitter em{out, attrs, attrs < 32 ? (1u << attrs) - 1 : ~0u};

    // Program attributes that are texture coordinates under WRAPn, and that are colours.
    float wrap_attr[kVertexAttributes] = {};
    uint64_t colour_mask = 0;  // up to 40 attributes
    for (uint32_t k = 0; k < attrs; ++k) {
        uint32_t src = prog.attr_source[k];
        if (src < kAttrTexCoord0) {
            colour_mask |= uint64_t(1) << k;
            continue;
        }
        uint32_t stage = (src - kAttrTexCoord0) / kTexCoordWidth,
                 comp = (src - kAttrTexCoord0) % kTexCoordWidth;
        wrap_attr[k] = (p.wrap[stage] & (1u << comp)) ? 1.0f : 0.0f;
    }
    bool wraps = false;
    for (uint32_t k = 0; k < attrs; ++k) wraps |= wrap_attr[k] != 0.0f;

    // The three vertices' attributes, with flat shading's provoking colours and
    // texture wrapping applied when they apply (else the vertices' own).
    const bool adjust = p.flat || wraps;
    auto gather = [&](const uint32_t(&n)[3], uint32_t provoking, float(*a)[kVertexAttributes],
                      const float** out) {
        for (int k = 0; k < 3; ++k) out[k] = p.vertices[n[k]].attr;
        if (!adjust) return;
        for (int k = 0; k < 3; ++k) {
            std::memcpy(a[k], out[k], sizeof(float) * attrs);
            out[k] = a[k];
        }
        if (p.flat) {
            const float* pv = p.vertices[provoking].attr;
            for (uint32_t i = 0; i < attrs; ++i)
                if (colour_mask & (uint64_t(1) << i)) a[0][i] = a[1][i] = a[2][i] = pv[i];
        }
        if (!wraps) return;
        for (uint32_t i = 0; i < attrs; ++i) {
            if (wrap_attr[i] == 0.0f) continue;
            // Texture wrapping: each coordinate takes the short way round the 0..1 seam.
            for (int k = 1; k < 3; ++k) {
                float d = a[k][i] - a[0][i];
                if (!std::isfinite(d)) continue;
                a[k][i] -= std::round(d);
            }
        }
    };

    // Set-up reads attributes in groups of four. So that the lanes past the program's
    // attributes hold defined values, clipping carries the lanes up to the next multiple
    // of four along, and the adjusted copies have those lanes zeroed.
    const uint32_t padded = (attrs + 3) & ~3u;
    static_assert(kVertexAttributes % 4 == 0, "whole groups of four fit every vertex");
    PolyVertex poly[kMaxPolygon], scratch[kMaxPolygon];
    ScreenVertex screen[kMaxPolygon];
    float direct[3][kVertexAttributes];
    for (auto& copy : direct) std::fill(copy + attrs, copy + padded, 0.0f);

    // Triangles inside every clip plane wait in a batch for the eight-wide set-up; one
    // that clips, and the end of the range, set up the batch first, so that the
    // triangles keep the primitives' order.
    using setup_wide::kLanes;
    const bool wide = p.path != SetupPath::Scalar;
    const setup_wide::SetupFn wide_setup = p.path == SetupPath::Wide && avx2_supported()
                                               ? setup_wide::setup_avx2()
                                               : setup_wide::setup_baseline();
    // The eight-wide set-up works out the attribute planes too, but for the adjusted
    // attributes of flat shading and wrapping, whose planes each lane's triangle gets here.
    const setup_wide::Rules rules{p.clip_rect,  p.cull_mode,
                                  p.depth_bias, p.slope_scale_bias,
                                  p.draw,       adjust ? nullptr : p.vertices,
                                  attrs,        em.attr_bits};
    setup_wide::Batch batch;
    batch.screen = p.screen;
    uint32_t batched = 0, batch_provoking[kLanes] = {};
    setup_wide::Lanes lanes;
    uint32_t taken = 0;
    auto run_batch = [&](uint32_t count) {
        for (uint32_t l = count; l < kLanes; ++l)
            for (int k = 0; k < 3; ++k) batch.n[k][l] = batch.n[k][0];
        batch.count = count;
        // Room for the eight records the set-up writes, and for their planes.
        static_assert(kMostPerPrimitive >= kLanes);
        em.make_room();
        Triangle* const records = em.out.triangles.data() + em.triangles;
        wide_setup(rules, batch, lanes,
                   setup_wide::Output{records, em.out.planes.data(), uint32_t(em.planes)});
        taken += count;
        if (!lanes.live) return;
        em.x0 = std::min(em.x0, lanes.x0);
        em.y0 = std::min(em.y0, lanes.y0);
        em.x1 = std::max(em.x1, lanes.x1);
        em.y1 = std::max(em.y1, lanes.y1);
        if (rules.vertices) {
            const uint32_t live = count_lanes(lanes.live);
            em.triangles += live;
            em.planes += size_t(live) * 3 * attrs;
            return;
        }
        Triangle* t = records;
        for (uint32_t live = lanes.live; live; live &= live - 1, ++t) {
            const uint32_t l = uint32_t(__builtin_ctz(live));
            const uint32_t n[3] = {batch.n[0][l], batch.n[1][l], batch.n[2][l]};
            const bool swapped = t->ccw;
            const float* a[3] = {p.vertices[n[0]].attr, p.vertices[n[1]].attr,
                                 p.vertices[n[2]].attr};
            gather(n, batch_provoking[l], direct, a);
            attribute_planes(p, lanes.dx1[l], lanes.dy1[l], lanes.dx2[l], lanes.dy2[l],
                             lanes.inv_det[l], lanes.rhw0[l], lanes.rhw1[l], lanes.rhw2[l], a[0],
                             a[swapped ? 2 : 1], a[swapped ? 1 : 2], *t, em);
        }
    };

    // The loop over primitives, once per kind of index.
    auto assemble = [&](auto index_kind) {
        using Index = typename decltype(index_kind)::type;
        uint32_t last = end;
        if constexpr (!std::is_void_v<Index>)
            last = std::min(end, primitives_within(p.primitive_type, p.indices.count));
        // The loop's state in locals: stores to the batch may alias anything captured by
        // reference.
        const IndexSource indices = p.indices;
        const uint8_t* const outcodes = p.outcodes;
        const uint64_t vertex_count = p.vertex_count;
        const uint32_t type = p.primitive_type;
        const bool flat = p.flat;
        const Assembly assembly{indices, outcodes, vertex_count, flat};
        auto batch_from = [&](uint32_t i) {
            switch (type) {
                case prim::TriangleList:
                    return batch_unclipped<Index, prim::TriangleList>(
                        assembly, i, last, batch, batch_provoking, batched, run_batch);
                case prim::TriangleStrip:
                    return batch_unclipped<Index, prim::TriangleStrip>(
                        assembly, i, last, batch, batch_provoking, batched, run_batch);
                default:
                    return batch_unclipped<Index, prim::TriangleFan>(
                        assembly, i, last, batch, batch_provoking, batched, run_batch);
            }
        };
        for (uint32_t prim_index = first; prim_index < last; ++prim_index) {
            // Most primitives need no clipping: a loop of their own batches them.
            if (wide && (prim_index = batch_from(prim_index)) >= last) break;
            uint32_t n[3], provoking;
            switch (type) {
                case prim::TriangleList:
                    n[0] = 3 * prim_index, n[1] = n[0] + 1, n[2] = n[0] + 2, provoking = n[0];
                    break;
                case prim::TriangleStrip:
                    n[0] = prim_index + (prim_index & 1), n[1] = prim_index + 1 - (prim_index & 1),
                    n[2] = prim_index + 2;
                    provoking = prim_index;
                    break;
                default:
                    n[0] = 0, n[1] = prim_index + 1, n[2] = prim_index + 2,
                    provoking = prim_index + 1;
                    break;
            }
            bool valid = true;
            for (uint32_t& i : n) {
                const int64_t vertex = vertex_of<Index>(indices, i);
                valid &= uint64_t(vertex) < vertex_count;  // a negative one wraps far above
                i = uint32_t(vertex);
            }
            if (!valid) continue;
            // The provoking vertex is one of the three, so valid too; flat shading alone reads it.
            if (flat) provoking = uint32_t(vertex_of<Index>(indices, provoking));

            const uint32_t c0 = outcodes[n[0]], c1 = outcodes[n[1]], c2 = outcodes[n[2]];
            const uint32_t outside_all = c0 & c1 & c2, outside_any = (c0 | c1 | c2) & ~kNotFinite;
            if (((c0 | c1 | c2) & kNotFinite) || outside_all) continue;

            if (batched) {
                run_batch(batched);
                batched = 0;
            }
            em.make_room();

            if (!outside_any) {
                // Inside every plane: the vertices' own screen positions, and attributes
                // gathered only for a triangle that survives culling.
                const ScreenVertex *s0 = &p.screen[n[0]], *s1 = &p.screen[n[1]],
                                   *s2 = &p.screen[n[2]];
                Triangle& t = em.out.triangles.data()[em.triangles];
                bool swapped = false;
                if (!setup_edges(p, s0, s1, s2, t, swapped)) continue;
                // Most draws read the attributes in place, without a call to gather.
                const float* a[3] = {p.vertices[n[0]].attr, p.vertices[n[1]].attr,
                                     p.vertices[n[2]].attr};
                if (adjust) gather(n, provoking, direct, a);
                setup_planes(p, s0, s1, s2, a[0], a[swapped ? 2 : 1], a[swapped ? 1 : 2], t, em);
                continue;
            }

            for (int k = 0; k < 3; ++k)
                std::memcpy(poly[k].pos, p.vertices[n[k]].pos, sizeof poly[k].pos);
            const float* a[3];
            gather(n, provoking, direct, a);
            for (int k = 0; k < 3; ++k) std::memcpy(poly[k].a, a[k], sizeof(float) * padded);
            uint32_t count = clip_polygon(planes, outside_any, poly, 3, scratch, padded);
            if (count < 3) continue;
            for (uint32_t k = 0; k < count; ++k) project(vs, poly[k].pos, screen[k]);
            for (uint32_t k = 1; k + 1 < count; ++k) {
                // Fan triangles from vertex 0.
                const ScreenVertex *s0 = &screen[0], *s1 = &screen[k], *s2 = &screen[k + 1];
                Triangle& t = em.out.triangles.data()[em.triangles];
                bool swapped = false;
                if (!setup_edges(p, s0, s1, s2, t, swapped)) continue;
                setup_planes(p, s0, s1, s2, poly[0].a, poly[swapped ? k + 1 : k].a,
                             poly[swapped ? k : k + 1].a, t, em);
            }
        }
    };
    if (!p.indices.bytes)
        assemble(std::type_identity<void>{});
    else if (p.indices.size == 2)
        assemble(std::type_identity<uint16_t>{});
    else
        assemble(std::type_identity<uint32_t>{});
    if (batched) run_batch(batched);
    em.finish();
    return taken;
}

}  // namespace raster
