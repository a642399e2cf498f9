// The bytes of a vertex or index buffer. Draws hold the current block instead of
// copying what they read; a lock while a recorded draw still holds it moves the
// buffer to another block first (one no draw holds any more, or a new one), so a
// draw renders the bytes as they were when it was made, whatever the caller
// writes after it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9_api.h"
#include "platform/raster/shared_bytes.h"

namespace raster {
class Pipeline;
}

namespace d3d9 {

class BufferStorage {
public:
    bool allocate(UINT length);
    // `discard`: the caller rewrites the whole buffer, so another block need not
    // take the old contents. When no other block can be had, `pipeline` renders
    // what is recorded, which lets the draws go of this one.
    HRESULT lock(UINT offset, UINT size, bool discard, raster::Pipeline& pipeline, void** data);
    HRESULT unlock();
    const uint8_t* data() const { return block_ ? block_->data() : nullptr; }
    UINT length() const { return length_; }
    bool locked() const { return locked_; }
    // The block for a draw to hold; null while locked, when a draw copies instead.
    raster::SharedBytesPtr shared() const { return locked_ ? nullptr : block_; }
    // Changes at every lock and unlock: what was worked out from the bytes is stale.
    uint64_t version() const { return version_; }

private:
    using Block = std::shared_ptr<raster::SharedBytes>;
    Block block_;
    std::vector<Block> spares_;  // earlier blocks, taken again once no draw holds them
    UINT length_ = 0;
    bool locked_ = false;
    uint64_t version_ = 0;
};

// The smallest and largest of `count` indices of `size` bytes: one pass.
void scan_index_range(const uint8_t* data, UINT size, uint64_t count, uint32_t* lowest,
                      uint32_t* highest);

// The ranges of an index buffer's draws, remembered per (first index, count)
// until its bytes change, so repeated draws of an unchanged buffer need no scan.
class IndexRanges {
public:
    void find(const BufferStorage& storage, UINT size, UINT first, uint64_t count, uint32_t* lowest,
              uint32_t* highest);

private:
    struct Entry {
        uint64_t version = 0, count = 0;
        UINT first = 0;
        uint32_t lowest = 0, highest = 0;
        bool valid = false;
    };
    std::array<Entry, 8> entries_;
    unsigned next_ = 0;  // the entry a new range replaces
};

}  // namespace d3d9
