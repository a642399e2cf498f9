#include "platform/raster/binning.h"

#include <cstring>

namespace raster {

void ChunkBins::build(const TriangleChunk& chunk, uint32_t chunk_index, const TileGrid& grid) {
    box_ = TileSpan{};
    width_ = 0;
    entries_.clear();
    if (chunk.triangles.empty()) return;
    // Each triangle's span lies inside the span of the chunk's bounds.
    box_ = tiles_touched(grid, chunk.x0, chunk.y0, chunk.x1, chunk.y1);
    if (box_.empty()) return;
    width_ = uint32_t(box_.x1 - box_.x0 + 1);
    const uint32_t cells = width_ * uint32_t(box_.y1 - box_.y0 + 1);
    // Room for the whole grid's cells, and entries to spare, so that the next
    // flushes rarely need more.
    start_.reserve(size_t(grid.tiles_x) * grid.tiles_y + 1);
    start_.resize(cells + 1);
    uint32_t* start = start_.data();
    std::memset(start, 0, (cells + 1) * sizeof(uint32_t));

    // Count each cell's entries (one past its index), then turn the counts into starts.
    auto each_cell = [&](auto&& visit) {
        for (uint32_t i = 0; i < chunk.triangles.size(); ++i) {
            const Triangle& t = chunk.triangles[i];
            const TileSpan s = tiles_touched(grid, t.x0, t.y0, t.x1, t.y1);
            for (int32_t ty = s.y0; ty <= s.y1; ++ty) {
                const uint32_t row = uint32_t(ty - box_.y0) * width_ - uint32_t(box_.x0);
                for (int32_t tx = s.x0; tx <= s.x1; ++tx) visit(row + uint32_t(tx), i);
            }
        }
    };
    each_cell([&](uint32_t cell, uint32_t) { ++start[cell + 1]; });
    for (uint32_t c = 0; c < cells; ++c) start[c + 1] += start[c];
    if (entries_.capacity() < start[cells]) entries_.reserve(size_t(start[cells]) * 3 / 2 + 256);
    entries_.resize(start[cells]);
    uint32_t* entries = entries_.data();
    const uint32_t base = chunk_index << kChunkShift;
    each_cell([&](uint32_t cell, uint32_t i) { entries[start[cell]++] = base | i; });
    // Writing moved each start to the next cell's; shift them back.
    for (uint32_t c = cells; c > 0; --c) start[c] = start[c - 1];
    start[0] = 0;
}

void ChunkBins::add_counts(uint32_t* counts, uint32_t tiles_x) const {
    if (box_.empty()) return;
    const uint32_t* start = start_.data();
    for (int32_t ty = box_.y0; ty <= box_.y1; ++ty) {
        uint32_t* row = counts + size_t(ty) * tiles_x + uint32_t(box_.x0);
        for (uint32_t c = 0; c < width_; ++c, ++start) row[c] += start[1] - start[0];
    }
}

}  // namespace raster
