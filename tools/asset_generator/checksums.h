// The two checksums of the file formats we write: CRC-32 (PNG chunks) and
// Adler-32 (the zlib stream inside a PNG).
#pragma once

#include <cstddef>
#include <cstdint>

namespace assets {

// CRC-32 with the reflected polynomial 0xEDB88320, as PNG and zlib define it.
// Pass the previous result as `crc` to continue over a further span.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

// Adler-32 as zlib defines it; pass the previous result to continue.
uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler = 1);

}  // namespace assets
