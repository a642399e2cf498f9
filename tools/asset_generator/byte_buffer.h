// A growing byte buffer and the little- and big-endian appenders that the file
// writers share. Floats are written as their IEEE single-precision bits.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace assets {

using ByteBuffer = std::vector<uint8_t>;

inline void PutU8(ByteBuffer& out, uint8_t value) {
    out.push_back(value);
}

inline void PutU16LE(ByteBuffer& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

inline void PutU32LE(ByteBuffer& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

inline void PutU32BE(ByteBuffer& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

inline void PutF32LE(ByteBuffer& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutU32LE(out, bits);
}

// Grows the buffer and copies into it, rather than vector::insert, which GCC's
// -O3 warnings misjudge on a buffer that starts empty.
inline void PutBytes(ByteBuffer& out, const void* data, size_t size) {
    if (size == 0) return;
    const size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, data, size);
}

inline void PutZeros(ByteBuffer& out, size_t count) {
    out.resize(out.size() + count);
}

inline void PutBytes(ByteBuffer& out, const ByteBuffer& data) {
    PutBytes(out, data.data(), data.size());
}

// The characters of text, without a terminating zero.
inline void PutText(ByteBuffer& out, std::string_view text) {
    PutBytes(out, text.data(), text.size());
}

// The characters of text followed by a terminating zero.
inline void PutCString(ByteBuffer& out, std::string_view text) {
    PutText(out, text);
    out.push_back(0);
}

}  // namespace assets
