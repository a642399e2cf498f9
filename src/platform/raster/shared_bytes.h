// A block of vertex or index bytes that a buffer shares with the draws recorded
// from it. A draw holds the block instead of copying what it reads; whoever
// writes the buffer gives it another block first while a recorded draw still
// holds this one, so a draw renders the bytes as they were when it was made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace raster {

class SharedBytes {
public:
    // A zero-filled block, or null when it cannot be allocated.
    static std::shared_ptr<SharedBytes> create(size_t size) {
        std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]());
        SharedBytes* block =
            bytes ? new (std::nothrow) SharedBytes(std::move(bytes), size) : nullptr;
        return block ? std::shared_ptr<SharedBytes>(block) : nullptr;
    }

    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }

    // The pipeline's recording period that last counted the block in its memory
    // budget: a block held by many draws of one flush counts once.
    mutable uint64_t counted_in = 0;

private:
    SharedBytes(std::unique_ptr<uint8_t[]> bytes, size_t size)
        : bytes_(std::move(bytes)), size_(size) {}
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_;
};

using SharedBytesPtr = std::shared_ptr<const SharedBytes>;

}  // namespace raster
