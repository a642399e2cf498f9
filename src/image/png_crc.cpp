#include "image/png_crc.h"

#include <bit>
#include <cstring>

uint32_t g_crcTable[256];
uint32_t g_crcSliceTables[7][256];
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
    // Table k: the register after byte n and then k zero bytes.
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = g_crcTable[n];
        for (uint32_t k = 0; k < 7; ++k) {
            c = g_crcTable[c & 255] ^ (c >> 8);
            g_crcSliceTables[k][n] = c;
        }
    }
    g_crcTableReady = 1;
}

uint32_t UpdateCrc(uint32_t crc, const uint8_t* bytes, int64_t length) {
    if (!g_crcTableReady) BuildCrcTable();
    const uint32_t(&t)[7][256] = g_crcSliceTables;
    // Eight bytes at a time: the first of them has seven more behind it, so it
    // goes through the table of seven zero bytes, and so on down to the last.
    for (; length >= 8; length -= 8, bytes += 8) {
        uint64_t word;
        std::memcpy(&word, bytes, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        word ^= crc;
        crc = t[6][word & 255] ^ t[5][(word >> 8) & 255] ^ t[4][(word >> 16) & 255] ^
              t[3][(word >> 24) & 255] ^ t[2][(word >> 32) & 255] ^ t[1][(word >> 40) & 255] ^
              t[0][(word >> 48) & 255] ^ g_crcTable[word >> 56];
    }
    for (int64_t i = 0; i < length; ++i) crc = g_crcTable[(crc ^ bytes[i]) & 255] ^ (crc >> 8);
    return crc;
}

uint32_t ChunkCrc(const uint8_t* type, const uint8_t* data, uint32_t length) {
    // Type and data run through the register one after the other, which is the
    // same as running them joined.
    return UpdateCrc(UpdateCrc(0xFFFFFFFFu, type, 4), data, length) ^ 0xFFFFFFFFu;
}
