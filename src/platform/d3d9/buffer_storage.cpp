/*
 * Keeps buffer bytes stable for recorded draws and caches index ranges. A lock swaps in another
 * block when the current one is shared, parking the old one among the spares until its draws
 * release it. Every successful lock and unlock raises the version, by which IndexRanges recognises
 * stale results.
 */
#include "platform/d3d9/buffer_storage.h"

#include <algorithm>
#include <cstring>

#include "platform/raster/pipeline.h"

namespace d3d9 {

bool BufferStorage::allocate(UINT length) {
    block_ = raster::SharedBytes::create(length);
    length_ = block_ ? length : 0;
    return block_ != nullptr;
}

HRESULT BufferStorage::lock(UINT offset, UINT size, bool discard, raster::Pipeline& pipeline,
                            void** data) {
    if (!data || locked_ || offset >= length_) return D3DERR_INVALIDCALL;
    // Size 0 means the rest of the buffer: offset 40 in 100 bytes locks 60. The sum below is taken
    // in 64 bits, since 40 + 0xFFFFFFF0 would wrap to 24 and pass.
    if (size == 0) size = length_ - offset;
    if (uint64_t(offset) + size > length_) return D3DERR_INVALIDCALL;
    if (block_.use_count() > 1) {
        // A recorded draw holds the block: write another one. A spare that only this
        // buffer holds is taken again, so steady frames allocate nothing.
        Block next;
        auto free = std::find_if(spares_.begin(), spares_.end(),
                                 [](const Block& b) { return b.use_count() == 1; });
        if (free != spares_.end()) {
            next = std::move(*free);
            spares_.erase(free);
        } else {
            next = raster::SharedBytes::create(length_);
        }
        if (next) {
            // Without discard the caller may write only part of the buffer, so the remaining bytes
            // must come along.
            if (!discard) std::memcpy(next->data(), block_->data(), length_);
            spares_.push_back(std::move(block_));
            block_ = std::move(next);
        } else {
            pipeline.flush();  // no memory for another block: the draws let go of this one
        }
    }
    *data = block_->data() + offset;
    locked_ = true;
    ++version_;
    return D3D_OK;
}

HRESULT BufferStorage::unlock() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    ++version_;
    return D3D_OK;
}

void scan_index_range(const uint8_t* data, UINT size, uint64_t count, uint32_t* lowest,
                      uint32_t* highest) {
    // With a count of 0 these starting values are returned, leaving lowest above highest.
    uint32_t lo = UINT32_MAX, hi = 0;
    if (size == 2) {
        const auto* p = reinterpret_cast<const uint16_t*>(data);
        for (uint64_t i = 0; i < count; ++i) {
            lo = std::min<uint32_t>(lo, p[i]);
            hi = std::max<uint32_t>(hi, p[i]);
        }
    } else {
        const auto* p = reinterpret_cast<const uint32_t*>(data);
        for (uint64_t i = 0; i < count; ++i) {
            lo = std::min(lo, p[i]);
            hi = std::max(hi, p[i]);
        }
    }
    *lowest = lo;
    *highest = hi;
}

// The key names neither the buffer nor the index size, so one IndexRanges must serve a single
// buffer with a single index size.
void IndexRanges::find(const BufferStorage& storage, UINT size, UINT first, uint64_t count,
                       uint32_t* lowest, uint32_t* highest) {
    const uint64_t version = storage.version();
    for (const Entry& e : entries_) {
        if (e.valid && e.version == version && e.first == first && e.count == count) {
            *lowest = e.lowest;
            *highest = e.highest;
            return;
        }
    }
    scan_index_range(storage.data() + size_t(first) * size, size, count, lowest, highest);
    // While the buffer is locked its bytes may change under the caller's pointer.
    if (storage.locked()) return;
    // Entries are replaced in turn, slot 7 being followed by slot 0; those of older versions
    // simply stop matching.
    entries_[next_] = Entry{version, count, first, *lowest, *highest, true};
    next_ = (next_ + 1) % entries_.size();
}

}  // namespace d3d9
