/*
 * Assembles values byte by byte with shifts, so the result doesn't depend on the host's byte
 * order.
 */
#include "model/little_endian.h"

#include <cstring>

int32_t ReadLE32(const uint8_t* bytes) {
    // Each byte is widened to unsigned first, because shifting a promoted int by 24 could reach
    // the sign bit. FE FF FF FF gives 0xFFFFFFFE, returned as -2.
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24);
}

int32_t DecodeLE32(const uint8_t* bytes) {
    return ReadLE32(bytes);
}

int16_t DecodeLE16(const uint8_t* bytes) {
    return int16_t(uint16_t(bytes[0] | bytes[1] << 8));
}

float ReadLEFloat(const uint8_t* bytes) {
    const uint32_t bits = uint32_t(ReadLE32(bytes));
    float value;
    // Copies the bit pattern without converting the number: 0x3F800000 becomes 1.0f.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool ReadFileValue(void* destination, int size, int count, std::FILE* file) {
    if (destination == nullptr || file == nullptr || count != 1) return false;
    if (size != 1 && size != 2 && size != 4) return false;
    uint8_t bytes[4];
    if (std::fread(bytes, 1, size_t(size), file) != size_t(size)) return false;
    if (size == 1) {
        std::memcpy(destination, bytes, 1);
    } else if (size == 2) {
        // Stored through a native integer, so the destination gets host byte order.
        const uint16_t value = uint16_t(DecodeLE16(bytes));
        std::memcpy(destination, &value, 2);
    } else {
        const uint32_t value = uint32_t(ReadLE32(bytes));
        std::memcpy(destination, &value, 4);
    }
    return true;
}
