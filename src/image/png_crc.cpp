#include "image/png_crc.h"

uint32_t g_crcTable[256];
uint32_t g_crcTableReady = 0;

uint32_t ReadBE32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

uint32_t SwapBytes32(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

void BuildCrcTable() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        g_crcTable[n] = c;
    }
    g_crcTableReady = 1;
}

uint32_t UpdateCrc(uint32_t crc, const uint8_t* bytes, int64_t length) {
    if (!g_crcTableReady) BuildCrcTable();
    for (int64_t i = 0; i < length; ++i) crc = g_crcTable[(crc ^ bytes[i]) & 255] ^ (crc >> 8);
    return crc;
}

uint32_t ChunkCrc(const uint8_t* type, const uint8_t* data, uint32_t length) {
    // Type and data run through the register one after the other, which is the
    // same as running them joined.
    return UpdateCrc(UpdateCrc(0xFFFFFFFFu, type, 4), data, length) ^ 0xFFFFFFFFu;
}
