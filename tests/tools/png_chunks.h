// Reads the generated files with the reference libraries (libpng, zlib) and
// takes PNG files apart chunk by chunk, so the tests check the generator's bytes
// against code it does not share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets_test {

using Bytes = std::vector<uint8_t>;

Bytes ReadFileBytes(const std::string& path);

struct PngChunk {
    std::string type;
    Bytes data;
    bool crcMatches = false;
};

struct PngLayout {
    bool signatureMatches = false;
    std::vector<PngChunk> chunks;
    bool truncated = false;  // the file ended inside a chunk
};

PngLayout SplitChunks(const Bytes& file);

// Inflates a zlib stream (checking its Adler-32) or a raw DEFLATE stream with
// zlib. `ok` is true only when the stream ends exactly at the end of `input` and
// yields exactly `expectedSize` bytes.
struct Inflated {
    bool ok = false;
    Bytes bytes;
};
Inflated InflateZlibStream(const Bytes& input, size_t expectedSize);
Inflated InflateRawStream(const Bytes& input, size_t expectedSize);

// What libpng makes of a file, with no transformations: the stored rows.
struct LibpngImage {
    bool ok = false;
    std::string error;
    std::vector<std::string> warnings;
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0, channels = 0;
    Bytes pixels;  // rows top-down, channels bytes per pixel
};
LibpngImage ReadWithLibpng(const Bytes& file);

// The filter type byte of every row, from the inflated image data.
std::vector<uint8_t> RowFilterTypes(const Bytes& inflated, uint32_t height, size_t rowBytes);

}  // namespace assets_test
