// Little-endian values of the model files, decoded from bytes in memory or
// read one at a time from a file.
#pragma once

#include <cstdint>
#include <cstdio>

int32_t ReadLE32(const uint8_t* bytes);
int32_t DecodeLE32(const uint8_t* bytes);
int16_t DecodeLE16(const uint8_t* bytes);
float ReadLEFloat(const uint8_t* bytes);

// Reads one little-endian value of `size` bytes (1, 2 or 4; count must be 1)
// from the file into `destination`, a byte, a 16-bit or a 32-bit value. False,
// with the destination untouched, when the arguments are not one of those or
// the file ends first.
bool ReadFileValue(void* destination, int size, int count, std::FILE* file);
