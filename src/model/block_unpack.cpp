/*
 * Bounds a block's unpacked size by its packed size, in 64-bit arithmetic that cannot wrap.
 */
#include "model/block_unpack.h"

bool UnpackedSizePlausible(uint32_t packedSize, uint32_t unpackedSize) {
    return uint64_t(unpackedSize) <= uint64_t(packedSize) * 1032 + 1024;
}

uint8_t* UnpackModelBlock(const uint8_t*, uint32_t, uint32_t) {
    return nullptr;
}
