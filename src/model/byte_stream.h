// The chunked model reader's in-memory stream: the joined, unpacked blocks of a
// model file, read front to back with a moving position.
//
// Reads never leave the buffer. A read that would pass the end returns zero (or a
// null buffer), leaves the position where it was and sets `overrun`, so a chunk
// parser reads its fields freely and checks the flag once the chunk is done.
#pragma once

#include <cstdint>
#include <cstring>

struct ByteStream {
    uint8_t* buffer = nullptr;
    uint32_t position = 0;
    uint32_t size = 0;
    bool overrun = false;

    constexpr ByteStream() = default;
    constexpr ByteStream(uint8_t* data, uint32_t length) : buffer(data), size(length) {}

    // Bytes between the position and the end.
    uint32_t Remaining() const { return position < size ? size - position : 0; }

    // True when n more bytes can be read; otherwise marks the stream overrun.
    bool Require(uint64_t n) {
        if (n <= Remaining()) return true;
        overrun = true;
        return false;
    }

    uint32_t ReadU32() {
        if (!Require(4)) return 0;
        const uint8_t* p = buffer + position;
        position += 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    int32_t ReadI32() { return int32_t(ReadU32()); }

    float ReadFloat() {
        uint32_t bits = ReadU32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // A new heap buffer (new[]) holding the next n bytes; the caller frees it with
    // delete[]. Null, with nothing consumed, when fewer than n bytes are left.
    uint8_t* ReadBytes(uint32_t n) {
        if (!Require(n)) return nullptr;
        uint8_t* copy = new uint8_t[n ? n : 1];
        if (n) std::memcpy(copy, buffer + position, n);
        position += n;
        return copy;
    }

    // Moves past n bytes; false (and overrun) when fewer are left.
    bool Skip(uint64_t n) {
        if (!Require(n)) return false;
        position += uint32_t(n);
        return true;
    }
};

// The one stream of the model reader; empty between loads.
extern ByteStream g_byteStream;
