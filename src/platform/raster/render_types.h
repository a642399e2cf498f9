// The pipeline's internal records, shared by the front end (vertex processing,
// clipping, set-up, binning) and the per-tile pixel kernels.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/raster/draw_state.h"
#include "platform/raster/pixel_program.h"
#include "platform/raster/pixel_shader_program.h"

namespace raster {

constexpr int32_t kTileSize = 64;
constexpr int32_t kSubpixelBits = 8;
constexpr int32_t kSubpixelScale = 1 << kSubpixelBits;
// Screen coordinates stay within this many pixels of the origin (clipping keeps
// them there), so fixed-point edge functions fit 64-bit integers with room to spare.
constexpr float kGuardBand = 16384.0f;
// The small walk (rasterize_small) steps edge values in 32 bits: it takes bounds at most
// kSmallWalkWidth pixels wide where every value it reaches lies within kSmallWalkLimit.
constexpr int32_t kSmallWalkWidth = 16;
constexpr int64_t kSmallWalkLimit = int64_t(1) << 30;

// A vertex after vertex processing: clip-space position and its attributes.
struct ClipVertex {
    float pos[4];
    float attr[kVertexAttributes];
};

// A triangle ready to rasterize. Edge functions are exact integers evaluated at
// pixel (i, j) as (a*i + b*j) * kSubpixelScale + c (>= 0 inside, the top-left rule
// folded into c); a and b are sub-pixel differences of the vertices, which the guard
// band keeps within 32 bits. Depth, 1/w and attributes are planes in screen space
// about the point (ref_x, ref_y), all evaluated per pixel from the triangle's own
// equations.
struct Triangle {
    int64_t ec[3];
    int32_t ea[3], eb[3];
    int16_t x0, y0, x1, y1;  // pixel bounds, x1 and y1 exclusive (surfaces are at most 8192 wide)
    float ref_x, ref_y;
    float z0, zdx, zdy;
    float w0, wdx, wdy;    // 1/w, when perspective
    uint32_t attr_offset;  // 3 floats per program attribute in the chunk's plane store
    uint32_t const_mask;   // of the first 32 program attributes, those constant over it
    uint16_t draw;
    uint8_t ccw;          // counter-clockwise on screen (two-sided stencil)
    uint8_t perspective;  // attributes divide by interpolated 1/w
    // Every edge value the small walk of the whole bounds reaches lies within
    // kSmallWalkLimit (small_walk_fits()); then so does every value of a walk of bounds
    // clipped to a tile, which the walk takes without checking again. Set-up's test
    // (small_walk_bounded()) is cheaper and fails on a few walks that fit, whose tiles
    // then check for themselves.
    uint8_t small_walk;
};

// Whether the small walk of [x0, x1) x [y0, y1), which starts at the block holding
// (x0, y0) and steps past the last block and row, reaches only edge values within
// kSmallWalkLimit: its largest lies at most the steps over the blocks' extent from the
// first block's.
inline bool small_walk_fits(const Triangle& t, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t xs = x0 & ~3, ys = y0 & ~1;
    const int64_t width = x1 + 4 - xs, height = y1 + 2 - ys;
    for (int e = 0; e < 3; ++e) {
        const int64_t a = int64_t(t.ea[e]) * kSubpixelScale, c = int64_t(t.eb[e]) * kSubpixelScale;
        const int64_t v = a * xs + c * ys + t.ec[e];
        if ((v < 0 ? -v : v) + (a < 0 ? -a : a) * width + (c < 0 ? -c : c) * height >=
            kSmallWalkLimit)
            return false;
    }
    return true;
}

// Whether the `count` program attributes from `first` on are all constant over the
// triangle. A program may have up to 40 attributes; those past the mask's 32 are never
// marked and read their planes, which hold a constant attribute just as well. The
// shift is of 64 bits, so it is defined for every attribute.
inline bool attrs_constant(const Triangle& t, uint32_t first, uint32_t count = 1) {
    const uint64_t all = (uint64_t(1) << count) - 1;
    return ((uint64_t(t.const_mask) >> first) & all) == all;
}

// Set-up's test, in 32-bit integers, that the small walk of bounds starting at block
// (xs, ys) and extending `width` by `height` pixels (to a step past the last block and
// row) fits for one edge: ea, eb as in Triangle, and the first block's sub-pixel offsets
// dx = xs * kSubpixelScale - vx, dy = ys * kSubpixelScale - vy from the edge's first
// vertex (vx, vy). The edge value there is ea * dx + eb * dy, less one off a top or left
// edge, so every value the walk reaches lies within
//   |ea| (|dx| + width * kSubpixelScale) + |eb| (|dy| + height * kSubpixelScale) + 1,
// which this bounds. Each factor must lie under 2^15, which keeps the products exact.
inline bool small_walk_bounded(int32_t ea, int32_t eb, int32_t dx, int32_t dy, int32_t width,
                               int32_t height) {
    const int32_t a = ea < 0 ? -ea : ea, b = eb < 0 ? -eb : eb;
    const int32_t p = (dx < 0 ? -dx : dx) + width * kSubpixelScale;
    const int32_t q = (dy < 0 ? -dy : dy) + height * kSubpixelScale;
    return (a | b | p | q) < (1 << 15) && a * p + b * q + 1 < kSmallWalkLimit;
}

// A growable array of plain records that keeps its storage from flush to flush
// and leaves new room uninitialised: the front end writes every record it counts.
template <typename T>
class RecordBuffer {
public:
    const T& operator[](size_t i) const { return data_[i]; }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    void resize(size_t n) {  // keeps the first min(n, size()) records
        reserve(n);
        size_ = n;
    }
    size_t capacity() const { return capacity_; }
    void reserve(size_t n) {
        if (n <= capacity_) return;
        size_t grown = capacity_ * 2 > n ? capacity_ * 2 : n;
        std::unique_ptr<T[]> bigger(new T[grown]);
        if (size_) std::memcpy(bigger.get(), data_.get(), size_ * sizeof(T));
        data_ = std::move(bigger);
        capacity_ = grown;
    }

private:
    std::unique_ptr<T[]> data_;
    size_t size_ = 0, capacity_ = 0;
};

// The triangles that one front-end job produced from a range of one draw's
// primitives. A cache line of its own: neighbouring chunks are written by
// different threads at once.
struct alignas(64) TriangleChunk {
    RecordBuffer<Triangle> triangles;
    RecordBuffer<float> planes;
    int32_t x0, y0, x1, y1;  // union of the triangles' bounds
    uint32_t draw;
};

// One texture level as the sampler reads it.
struct TextureLevel {
    const uint8_t* data;
    uint32_t pitch, width, height;
    float fw, fh;                        // the size as floats
    float inv_w, inv_h, inv_2w, inv_2h;  // for wrapping texel indices
    // For wrapped reads where the sides and the pitch are powers of two: the scales to
    // 24.8 positions (the sizes times 256), the byte offsets of the last column and the
    // last row (which mask a wrapped column's and row's offsets), and log2 of the pitch.
    float fixed_w, fixed_h;
    int32_t last_column, last_row;
    uint32_t row_shift;
};

struct SamplerDesc {
    TextureLevel levels[kMaxMipLevels];
    uint32_t level_count = 0;
    Format format = Format::Unknown;
    uint32_t address_u = 1, address_v = 1;
    uint32_t border_argb = 0;
    uint32_t mag = 1, min = 1, mip = 0;
    float lod_bias = 0.0f;
    uint32_t base_level = 0;  // MAXMIPLEVEL clamped to the chain
    uint32_t last_level = 0;  // level_count - 1 (0 without levels): every level choice's bound
    // 32-bit ARGB texels, linear filters and linear mipmapping over more than one level,
    // wrapped on both axes, and every level's sides powers of two with rows of 4 * width
    // bytes: the quad pair's sampler then runs with these known.
    bool wrapped_trilinear = false;
    // One level and one filter for every pixel (MAG equal to MIN, and no mipmapping or one
    // level): the reads need no level of detail. Decoded once for the draw's reads.
    bool single_level = true;
    // 32-bit ARGB texels, not border-addressed, with a level of detail: a block's two quads
    // read through the packed quad-pair sampler.
    bool packed_pair = false;
    bool reference_sampling = false;  // the block pair's reference sampler, for the tests
};

// Whether a sampler's texels are 32-bit ARGB that the integer filter reads directly.
inline bool packed_texels(const SamplerDesc& sd) {
    return (sd.format == Format::A8R8G8B8 || sd.format == Format::X8R8G8B8) &&
           sd.address_u != texaddress::Border && sd.address_v != texaddress::Border;
}

struct StencilFace {
    uint32_t func = cmp::Always, fail = 1, zfail = 1, pass = 1;
};

// The output merger's state for one draw, decoded once.
struct OutputState {
    bool alpha_test = false;
    uint32_t alpha_func = cmp::Always, alpha_ref = 0;
    bool depth_test = false, depth_write = false;
    uint32_t depth_func = cmp::LessEqual;
    bool stencil = false;
    StencilFace face[2];  // clockwise, counter-clockwise
    uint32_t stencil_ref = 0, stencil_mask = 0xFF, stencil_write_mask = 0xFF;
    bool blend = false;
    uint32_t src = blend::One, dst = blend::Zero, op = blend::OpAdd;
    uint32_t src_a = blend::One, dst_a = blend::Zero, op_a = blend::OpAdd;
    float blend_factor[4] = {1, 1, 1, 1};
    uint32_t write_mask = 0xF;
    bool early_depth = true;  // depth and stencil run before shading
};

struct DrawContext {
    Surface* target = nullptr;
    Surface* depth = nullptr;
    const PixelProgram* program = nullptr;
    OutputState om;
    SamplerDesc samplers[kStageCount];
    float tfactor[4] = {1, 1, 1, 1};
    float constants[kStageCount][4] = {};
    PixelShaderValues ps{};  // when the program is a pixel shader
};

// A clear as a tile sees it.
struct ClearWork {
    Surface* target;
    Surface* depth;
    bool colour, depth_clear, stencil;
    uint32_t argb;
    float z;
    uint32_t stencil_value;
    Rect rect;
};

// What a tile's kernel needs: the bins' entries point into these.
struct RestingClear;

struct FrameData {
    const DrawContext* draws;
    const TriangleChunk* chunks;
    const ClearWork* clears;
    bool fused_quads;  // screen-aligned quads of one texture may take the fused loop
    bool fast_clears;  // tiles hold their clears back (TileClears)
    std::atomic<uint64_t>* fused_regions;  // regions the fused loop shaded, for the tests
    bool fused_shaders;  // screen-aligned rectangles of a pixel shader may take their loop
    std::atomic<uint64_t>* fused_shader_regions;  // regions that loop shaded, for the tests
    bool small_walk = true;  // narrow triangles take the 32-bit walk (rasterize_small)
    bool products = true;    // programs of a texture times a colour run as one expression
    const RestingClear* resting = nullptr;  // the clear tiles start holding (TileClears)
};

constexpr uint32_t kEntryClear = 0x80000000u;
constexpr uint32_t kChunkShift = 13;  // a chunk holds fewer than 8192 triangles
constexpr uint32_t kLocalMask = (1u << kChunkShift) - 1;

// The per-tile kernel, built once per SIMD form.
using RenderTileFn = void (*)(const FrameData& frame, const uint32_t* entries, size_t count,
                              const Rect& tile);
RenderTileFn render_tile_avx2();
RenderTileFn render_tile_baseline();

}  // namespace raster
