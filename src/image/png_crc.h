// CRC-32 as PNG chunks carry it (reflected polynomial 0xEDB88320), and the
// big-endian reads of chunk fields.
#pragma once

#include <cstdint>

extern uint32_t g_crcTable[256];
// Entry n of table k: the register after byte n followed by k + 1 zero bytes,
// for eight bytes a step.
extern uint32_t g_crcSliceTables[7][256];
extern uint32_t g_crcTableReady;  // 1 once the tables are built

uint32_t ReadBE32(const uint8_t* bytes);
uint32_t SwapBytes32(uint32_t value);

void BuildCrcTable();
// Runs `length` bytes through the CRC register `crc` (no pre- or post-inversion).
uint32_t UpdateCrc(uint32_t crc, const uint8_t* bytes, int64_t length);
// The CRC of a chunk: its four type bytes followed by its data.
uint32_t ChunkCrc(const uint8_t* type, const uint8_t* data, uint32_t length);
