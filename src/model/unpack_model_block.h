// The packed blocks of the chunked model format: raw DEFLATE data without a
// header, unpacked in one piece.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

// The joined chunk stream of one file may hold at most this many bytes.
constexpr uint64_t kMaxChunkStreamBytes = uint64_t(128) << 20;

struct FreeDeleter {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using UnpackedBytes = std::unique_ptr<uint8_t[], FreeDeleter>;

// Exactly `unpackedSize` decoded bytes, or null when the decoder refuses the
// block (an unpacked size its packed bytes cannot produce, data that breaks the
// format) or it decodes to fewer bytes.
UnpackedBytes UnpackModelBlock(const uint8_t* packed, uint32_t packedSize, uint32_t unpackedSize);
