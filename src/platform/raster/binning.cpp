#include "platform/raster/binning.h"

#include <algorithm>
#include <cstring>

namespace raster {

namespace {

// tiles_touched() with the divisions by a power-of-two tile size as shifts, rounding
// toward zero as the divisions do.
struct ShiftedGrid {
    const TileGrid& grid;
    int32_t shift;
    int32_t tile(int32_t n) const { return (n + ((n >> 31) & (grid.size - 1))) >> shift; }
    TileSpan touched(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        TileSpan s;
        s.x0 = tile(x0 > 0 ? x0 : 0);
        s.x1 = tile(x1 - 1);
        if (s.x1 > int32_t(grid.tiles_x) - 1) s.x1 = int32_t(grid.tiles_x) - 1;
        s.y0 = tile(y0 > 0 ? y0 : 0);
        s.y1 = y1 > 0 ? tile(y1 - 1) : -1;
        if (s.y1 > int32_t(grid.tiles_y) - 1) s.y1 = int32_t(grid.tiles_y) - 1;
        return s;
    }
};

// Any tile size, by division.
struct DividedGrid {
    const TileGrid& grid;
    TileSpan touched(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        return tiles_touched(grid, x0, y0, x1, y1);
    }
};

}  // namespace

void ChunkBins::build(const TriangleChunk& chunk, uint32_t chunk_index, const TileGrid& grid,
                      bool weigh) {
    box_ = TileSpan{};
    width_ = 0;
    weighed_ = false;
    entries_.clear();
    if (chunk.triangles.empty()) return;
    // Each triangle's span lies inside the span of the chunk's bounds.
    box_ = tiles_touched(grid, chunk.x0, chunk.y0, chunk.x1, chunk.y1);
    if (box_.empty()) return;
    const bool power_of_two = grid.size > 0 && (grid.size & (grid.size - 1)) == 0;
    const ShiftedGrid shifted{grid, power_of_two ? __builtin_ctz(uint32_t(grid.size)) : 0};
    const DividedGrid divided{grid};
    if (power_of_two)
        weigh ? sort<true>(chunk, chunk_index, grid, shifted)
              : sort<false>(chunk, chunk_index, grid, shifted);
    else
        weigh ? sort<true>(chunk, chunk_index, grid, divided)
              : sort<false>(chunk, chunk_index, grid, divided);
}

template <bool Weigh, typename Grid>
void ChunkBins::sort(const TriangleChunk& chunk, uint32_t chunk_index, const TileGrid& grid,
                     const Grid& tiles) {
    width_ = uint32_t(box_.x1 - box_.x0 + 1);
    const uint32_t cells = width_ * uint32_t(box_.y1 - box_.y0 + 1);
    // Room for the whole grid's cells, and entries to spare, so that the next
    // flushes rarely need more.
    start_.reserve(size_t(grid.tiles_x) * grid.tiles_y + 1);
    start_.resize(cells + 1);
    uint32_t* start = start_.data();
    std::memset(start, 0, (cells + 1) * sizeof(uint32_t));
    weighed_ = Weigh;
    if constexpr (Weigh) {
        work_.reserve(size_t(grid.tiles_x) * grid.tiles_y);
        work_.resize(cells);
        std::memset(work_.data(), 0, cells * sizeof(uint32_t));
    }
    uint32_t* work = work_.data();
    // A chunk's fewer than 8192 triangles, each at most a tile's pixels and
    // kEntryWork in a cell, keep a cell's work within 32 bits.
    const int32_t size = grid.size;
    const uint32_t count = uint32_t(chunk.triangles.size());
    if (one_cell_.capacity() < count) one_cell_.reserve(size_t(count) * 3 / 2 + 256);
    one_cell_.resize(count);
    uint32_t* one_cell = one_cell_.data();

    // The box cells of a triangle's span, row by row.
    auto each_cell = [&](const TileSpan& s, auto&& visit) {
        for (int32_t ty = s.y0; ty <= s.y1; ++ty) {
            const uint32_t row = uint32_t(ty - box_.y0) * width_ - uint32_t(box_.x0);
            for (int32_t tx = s.x0; tx <= s.x1; ++tx) visit(row + uint32_t(tx), tx, ty);
        }
    };
    // The length of [lo, hi) within [tile * size, (tile + 1) * size).
    auto overlap = [size](int32_t lo, int32_t hi, int32_t tile) {
        const int32_t begin = std::max(lo, tile * size), end = std::min(hi, (tile + 1) * size);
        return uint32_t(std::max(end - begin, 0));
    };
    // Count each cell's entries (one past its index) and their work, then turn the
    // counts into starts. Most triangles touch one tile: their cell is kept for the
    // second pass.
    for (uint32_t i = 0; i < count; ++i) {
        const Triangle& t = chunk.triangles[i];
        const TileSpan s = tiles.touched(t.x0, t.y0, t.x1, t.y1);
        if (s.x0 == s.x1 && s.y0 == s.y1) {
            const uint32_t cell = uint32_t(s.y0 - box_.y0) * width_ + uint32_t(s.x0 - box_.x0);
            one_cell[i] = cell;
            ++start[cell + 1];
            if constexpr (Weigh)
                work[cell] += kEntryWork + overlap(t.x0, t.x1, s.x0) * overlap(t.y0, t.y1, s.y0);
            continue;
        }
        one_cell[i] = kManyCells;
        each_cell(s, [&](uint32_t cell, int32_t tx, int32_t ty) {
            ++start[cell + 1];
            if constexpr (Weigh)
                work[cell] += kEntryWork + overlap(t.x0, t.x1, tx) * overlap(t.y0, t.y1, ty);
        });
    }
    for (uint32_t c = 0; c < cells; ++c) start[c + 1] += start[c];
    if (entries_.capacity() < start[cells]) entries_.reserve(size_t(start[cells]) * 3 / 2 + 256);
    entries_.resize(start[cells]);
    uint32_t* entries = entries_.data();
    const uint32_t base = chunk_index << kChunkShift;
    for (uint32_t i = 0; i < count; ++i) {
        if (one_cell[i] != kManyCells) {
            entries[start[one_cell[i]]++] = base | i;
            continue;
        }
        const Triangle& t = chunk.triangles[i];
        each_cell(tiles.touched(t.x0, t.y0, t.x1, t.y1),
                  [&](uint32_t cell, int32_t, int32_t) { entries[start[cell]++] = base | i; });
    }
    // Writing moved each start to the next cell's; shift them back.
    for (uint32_t c = cells; c > 0; --c) start[c] = start[c - 1];
    start[0] = 0;
}

void ChunkBins::add_counts(uint32_t* counts, uint64_t* work, uint32_t tiles_x) const {
    if (box_.empty()) return;
    const uint32_t* start = start_.data();
    const uint32_t* cell_work = work_.data();
    for (int32_t ty = box_.y0; ty <= box_.y1; ++ty) {
        const size_t row = size_t(ty) * tiles_x + uint32_t(box_.x0);
        for (uint32_t c = 0; c < width_; ++c, ++start) counts[row + c] += start[1] - start[0];
        if (!weighed_) continue;
        for (uint32_t c = 0; c < width_; ++c, ++cell_work) work[row + c] += *cell_work;
    }
}

}  // namespace raster
