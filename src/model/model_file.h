// Whole model files read into memory, within a size bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Larger files are refused; the engine's models are far smaller.
constexpr size_t kMaxModelFileBytes = size_t(256) << 20;

// The file's bytes. False when it is not a regular file (a folder, a named pipe,
// a device), cannot be opened or read, or is larger than kMaxModelFileBytes.
bool ReadModelFile(const char* fileName, std::vector<uint8_t>& bytes);
