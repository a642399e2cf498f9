// The block unpacker: raw DEFLATE into a new buffer, then one byte-delta filter.
#include <cstdlib>
#include <cstring>

#include "image/deflate.h"
#include "image/deflate_codes.h"

namespace {

// result[i] = raw[i] + result[i - stride], bytes wrapping; the first `stride`
// bytes are copied as they are.
void UndoStride(const uint8_t* raw, uint8_t* result, uint32_t size, uint32_t stride) {
    for (uint32_t i = 0; i < size; ++i)
        result[i] = i < stride ? raw[i] : uint8_t(raw[i] + result[i - stride]);
}

// Interleaves the low-byte plane (first half) and the high-byte plane (second
// half); an odd last byte stays the last byte.
void InterleavePlanes(const uint8_t* raw, uint8_t* planes, uint32_t size) {
    const uint32_t half = size / 2;
    for (uint32_t i = 0; i < half; ++i) {
        planes[2 * i] = raw[i];
        planes[2 * i + 1] = raw[half + i];
    }
    if (size % 2 != 0) planes[size - 1] = raw[size - 1];
}

}  // namespace

uint8_t* UnpackBlock(const PackedBlock* block) {
    if (block == nullptr || block->filterMode > DELTA_STRIDE3) return nullptr;
    const uint32_t size = block->unpackedSize;
    if (size == 0) return static_cast<uint8_t*>(std::malloc(1));
    if (block->packedSize == 0 || block->packedData == nullptr) return nullptr;
    if (size > kMaxExpansion * block->packedSize + kMaxExpansion) return nullptr;

    uint8_t* raw = static_cast<uint8_t*>(std::malloc(size));
    uint8_t* planes = static_cast<uint8_t*>(std::malloc(size));
    uint8_t* result = static_cast<uint8_t*>(std::malloc(size));
    bool ok = raw && planes && result;
    if (ok) {
        g_inflateLimit = size;
        ResetTreePool();
        const uint32_t end = Inflate(block->packedData, block->packedSize, raw, size, 0);
        ResetTreePool();
        ok = end == size;
    }
    if (ok) {
        switch (block->filterMode) {
            case DELTA_NONE:
                std::memcpy(result, raw, size);
                break;
            case DELTA_PLANES16:
                InterleavePlanes(raw, planes, size);
                UndoStride(planes, result, size, 2);
                break;
            case DELTA_STRIDE1:
                UndoStride(raw, result, size, 1);
                break;
            case DELTA_STRIDE4:
                UndoStride(raw, result, size, 4);
                break;
            case DELTA_STRIDE3:
                UndoStride(raw, result, size, 3);
                break;
        }
    }
    std::free(raw);
    std::free(planes);
    if (!ok) {
        std::free(result);
        return nullptr;
    }
    return result;
}
