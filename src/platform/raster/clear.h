// Fills a rectangle of a colour surface with one colour, or of a depth-stencil
// surface with one depth and/or stencil value, at memory speed. The rectangle is
// cut to the surface; write masks do not apply (Direct3D's Clear ignores them).
// TileClears holds a tile's clears back while the tile renders.
#pragma once

#include <cstdint>

#include "platform/raster/surface.h"

namespace raster {

// `argb` is a D3DCOLOR, converted to the surface's format.
void clear_colour(Surface& target, const Rect& rect, uint32_t argb);

// Writes depth `z` (clamped to 0..1) when `depth` is set and `stencil_value` when
// `stencil` is set and the format has stencil bits; the other part is kept.
void clear_depth_stencil(Surface& target, const Rect& rect, bool depth, float z, bool stencil,
                         uint32_t stencil_value);

// The stored integer for depth z (0..1) in a format of `bits` depth bits.
uint32_t quantize_depth(float z, uint32_t bits);

// The texel bits a depth-stencil clear of a surface of format `f` writes, and the bits of
// each texel it keeps (those of the part not cleared); false when it writes nothing.
bool depth_stencil_texel(Format f, bool depth, float z, bool stencil, uint32_t stencil_value,
                         uint32_t& texel, uint32_t& keep);

// A depth-stencil clear that a surface holds from flush to flush outside its memory:
// each block (4 x 2 pixels) it rests in holds (memory & keep) | texel. The table has a
// byte for each four blocks side by side (16 pixels, the narrowest part of a tile) in
// each row of blocks, a bit per block from the lowest, so that tiles rendering at once
// each write only the bytes of their own blocks.
struct RestingClear {
    Surface* target = nullptr;
    uint32_t texel = 0, keep = 0;
    uint8_t* blocks = nullptr;           // row_bytes() * blocks_y
    int32_t blocks_x = 0, blocks_y = 0;  // the surface's whole blocks
    static int32_t row_bytes(int32_t blocks_x) { return (blocks_x + 3) / 4; }
    int32_t row_bytes() const { return row_bytes(blocks_x); }
    // Whether a tile leaves the blocks that still hold the clear at its end resting, or
    // writes them.
    bool store = false;
};

// Writes the resting blocks of block rows first_row .. end_row - 1 and marks them written.
void write_resting_rows(const RestingClear& resting, int32_t first_row, int32_t end_row);

// The clears of one tile, held back while the tile renders, so that a cleared pixel is
// written once rather than cleared and then drawn over.
// - A colour clear waits for the first draw into its target. When that draw writes
//   every pixel of it without reading the target, the clear is never written; else it
//   is written just before the draw.
// - A depth-stencil clear is held block by block (4 x 2 pixels, the kernels' block):
//   depth and stencil tests read the held value instead of memory, and a block is
//   written when a draw first writes its depth or stencil. A clear of the held clear's
//   surface and value adds its blocks to those held.
// finish() writes whatever is still held, before the tile's render ends, so nothing
// outside it (locks, presents, copies, textures sampled later) sees a held clear; only
// the blocks of a RestingClear's value and surface may stay unwritten, recorded in its
// table, when it stores them. A tile given a RestingClear starts holding its blocks.
// Without `hold`, every clear is written at once, as clear_colour and
// clear_depth_stencil write it.
class TileClears {
public:
    static constexpr int32_t kMaxTileSize = 64;

    // `tile` starts on the block grid and is at most kMaxTileSize square; no other tile
    // rendering at the same time overlaps it. `resting` (with `hold` only) is the clear
    // its blocks start with, and where finish() leaves the blocks that still hold it;
    // the tile then starts on the 16-pixel grid and is a multiple of 16 pixels wide.
    TileClears(const Rect& tile, bool hold, const RestingClear* resting = nullptr);
    TileClears(const TileClears&) = delete;
    TileClears& operator=(const TileClears&) = delete;

    // Clears as clear_colour and clear_depth_stencil do, of the part of `rect` in the tile.
    void clear_colour(Surface& target, const Rect& rect, uint32_t argb);
    void clear_depth_stencil(Surface& target, const Rect& rect, bool depth, float z, bool stencil,
                             uint32_t stencil_value);

    // The target of the held colour clear (null when none) and the pixels it holds.
    const Surface* colour_target() const { return colour_.target; }
    const Rect& colour_rect() const { return colour_.rect; }
    // Before the first write into colour_target(): the clear is dropped when the draw
    // writes all of colour_rect() without reading the target, and written otherwise.
    void before_colour_write(bool overwritten);

    // The surface of the held depth-stencil clear (null when none).
    const Surface* depth_target() const { return depth_.target; }
    // Whether the clear of the block at x, y (a block of the tile) is held.
    bool holds_block(int32_t x, int32_t y) const {
        return (depth_.blocks[(y - tile_.y0) >> 1] >> ((x - tile_.x0) >> 2)) & 1;
    }
    // A held block's texels are (memory & depth_keep()) | depth_texel(): the keep mask is
    // the stencil of a depth-only clear, or the depth of a stencil-only one.
    uint32_t depth_texel() const { return depth_.texel; }
    uint32_t depth_keep() const { return depth_.keep; }
    // The caller has written the whole block: its clear is no longer held.
    void release_block(int32_t x, int32_t y) {
        depth_.blocks[(y - tile_.y0) >> 1] &= uint16_t(~(1u << ((x - tile_.x0) >> 2)));
    }
    // Writes the held clear of one block and releases it.
    void write_block(int32_t x, int32_t y);

    // Writes every clear still held, but those left resting.
    void finish();

private:
    void write_colour();
    void write_depth();
    // The tile's bytes of the resting clear's table, as columns and rows.
    Rect resting_blocks() const;

    struct HeldColour {
        Surface* target = nullptr;
        Rect rect;
        uint32_t texel = 0;
    };
    struct HeldDepth {
        Surface* target = nullptr;
        uint32_t texel = 0, keep = 0;
        // One bit per block: a row of 16 blocks (64 pixels) per pair of pixel rows.
        uint16_t blocks[kMaxTileSize / 2] = {};
    };
    static_assert(kMaxTileSize / 4 <= 16, "a row of blocks fits the 16-bit mask");

    Rect tile_;
    bool hold_;
    const RestingClear* resting_;
    bool loaded_ = false;  // whether the tile started with resting blocks
    HeldColour colour_;
    HeldDepth depth_;
};

}  // namespace raster
