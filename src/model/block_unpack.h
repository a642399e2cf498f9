// The packed blocks of the chunked model format: raw DEFLATE data without a
// header, unpacked in one piece.
#pragma once

#include <cstdint>

// The joined chunk stream of one file may hold at most this many bytes.
constexpr uint64_t kMaxChunkStreamBytes = uint64_t(128) << 20;

// DEFLATE yields at most 258 bytes for every two bits of input, so an unpacked
// size above that ratio cannot be honest and is refused before allocation.
bool UnpackedSizePlausible(uint32_t packedSize, uint32_t unpackedSize);

// A new[] buffer holding exactly `unpackedSize` decoded bytes, or null when the
// decoder refuses the data or it decodes to fewer bytes.
uint8_t* UnpackModelBlock(const uint8_t* packed, uint32_t packedSize, uint32_t unpackedSize);
