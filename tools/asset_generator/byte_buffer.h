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

inline void PutBytes(ByteBuffer& out, const uint8_t* data, size_t size) {
    out.insert(out.end(), data, data + size);
}

inline void PutBytes(ByteBuffer& out, const ByteBuffer& data) {
    out.insert(out.end(), data.begin(), data.end());
}

// The characters of text, without a terminating zero.
inline void PutText(ByteBuffer& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The characters of text followed by a terminating zero.
inline void PutCString(ByteBuffer& out, std::string_view text) {
    PutText(out, text);
    out.push_back(0);
}

}  // namespace assets
