// Binning of set-up triangles into screen tiles, in two halves that need no phase
// of their own. Each set-up job sorts its chunk's triangles into the tiles of the
// chunk's box while they are still in its cache (ChunkBins); each tile job then
// gathers its entries from the clears and chunks in command order. A tile gets
// the same entries in the same order as a walk over every triangle would give.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/raster/render_types.h"

namespace raster {

// The tiles a flush renders: tiles_x by tiles_y squares of `size` pixels.
struct TileGrid {
    int32_t size = kTileSize;
    uint32_t tiles_x = 0, tiles_y = 0;
};

// Inclusive ranges of tile columns and rows; empty when x0 > x1 or y0 > y1.
struct TileSpan {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool empty() const { return x0 > x1 || y0 > y1; }
    bool contains(int32_t tx, int32_t ty) const {
        return tx >= x0 && tx <= x1 && ty >= y0 && ty <= y1;
    }
};

// The tiles that pixel bounds [x0, x1) x [y0, y1) touch: the rows whose pixels
// overlap [y0, y1), and the columns from x0's to (x1 - 1)'s, within the grid.
inline TileSpan tiles_touched(const TileGrid& g, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    TileSpan s;
    s.x0 = (x0 > 0 ? x0 : 0) / g.size;
    s.x1 = (x1 - 1) / g.size;
    if (s.x1 > int32_t(g.tiles_x) - 1) s.x1 = int32_t(g.tiles_x) - 1;
    s.y0 = (y0 > 0 ? y0 : 0) / g.size;
    s.y1 = y1 > 0 ? (y1 - 1) / g.size : -1;
    if (s.y1 > int32_t(g.tiles_y) - 1) s.y1 = int32_t(g.tiles_y) - 1;
    return s;
}

// The work a tile's entry stands for, in pixels: each entry costs about as much as
// kEntryWork pixels, and a triangle's pixels are reckoned as its bounds within the
// tile. Cheap to find while binning, and, unlike the entry count alone, it tells a
// tile of a few large triangles from one of many small ones.
constexpr uint32_t kEntryWork = 32;

// One chunk's triangles sorted into the tiles of the chunk's box: per tile a run
// of bin entries (chunk << kChunkShift | triangle), in triangle order, and the
// work they stand for. Keeps its storage from flush to flush. A cache line of its
// own, as each is written by the set-up job of its chunk.
class alignas(64) ChunkBins {
public:
    // Reckons each tile's work too when `weigh` is set (the hand-out order needs it
    // only past two threads).
    void build(const TriangleChunk& chunk, uint32_t chunk_index, const TileGrid& grid, bool weigh);

    const TileSpan& box() const { return box_; }
    // The entries of tile (tx, ty), which must lie in the box.
    const uint32_t* entries(int32_t tx, int32_t ty, uint32_t& count) const {
        const uint32_t cell = uint32_t(ty - box_.y0) * width_ + uint32_t(tx - box_.x0);
        count = start_[cell + 1] - start_[cell];
        return entries_.data() + start_[cell];
    }
    // Adds each tile's entry count to counts[ty * tiles_x + tx], and, when weighed,
    // its work to work[ty * tiles_x + tx].
    void add_counts(uint32_t* counts, uint64_t* work, uint32_t tiles_x) const;

    size_t kept_bytes() const {
        return (start_.capacity() + entries_.capacity() + one_cell_.capacity() + work_.capacity()) *
               sizeof(uint32_t);
    }
    void release() { *this = ChunkBins{}; }

private:
    // The counting sort of the chunk's triangles into the box's cells, for the grid's
    // way of finding the tiles a triangle touches, and with Weigh the cells' work.
    template <bool Weigh, typename Grid>
    void sort(const TriangleChunk& chunk, uint32_t chunk_index, const TileGrid& grid,
              const Grid& tiles);

    static constexpr uint32_t kManyCells = UINT32_MAX;
    TileSpan box_;
    uint32_t width_ = 0;
    bool weighed_ = false;
    RecordBuffer<uint32_t> start_;  // start_[c] .. start_[c + 1]: box cell c's entries
    RecordBuffer<uint32_t> entries_;
    RecordBuffer<uint32_t> one_cell_;  // per triangle: its one cell, or kManyCells
    RecordBuffer<uint32_t> work_;      // per box cell: the work of its entries
};

}  // namespace raster
