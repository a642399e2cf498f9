// The PNG reader: IHDR checked before anything is allocated, the chunk loop over
// a file held in memory, the image data joined and inflated, the rows unfiltered
// and turned into the output pixels.
#include "image/png_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "image/deflate.h"
#include "image/png_convert.h"
#include "image/png_crc.h"
#include "image/png_unfilter.h"

#ifndef WEXA_PNG_MAX_ROW_BYTES
#define WEXA_PNG_MAX_ROW_BYTES (uint64_t(256) << 20)
#endif

namespace {

constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxRowBytes = WEXA_PNG_MAX_ROW_BYTES;
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 30;
constexpr uint32_t kPaletteBytes = 256 * 3;

constexpr uint32_t kSignatureBytes = 8;
constexpr uint32_t kChunkOverhead = 12;  // length, type, CRC
constexpr uint32_t kIhdrBytes = 13;

bool TypeIs(const uint8_t* type, const char* name) {
    return std::memcmp(type, name, 4) == 0;
}

// The image data of all IDAT chunks, joined. The only chunk of a file with one
// is read where it lies; more are joined in a buffer that grows by doubling, so
// many small chunks join in linear time.
struct IdatJoin {
    const uint8_t* data = nullptr;  // the first chunk's data, or `bytes`
    uint32_t length = 0;
    uint8_t* bytes = nullptr;
    uint32_t capacity = 0;
};

bool AppendIdat(IdatJoin* join, const uint8_t* data, uint32_t length) {
    if (length == 0) return true;
    if (join->length == 0) {
        join->data = data;
        join->length = length;
        return true;
    }
    const uint64_t needed = uint64_t(join->length) + length;
    if (needed > kMaxFileBytes) return false;
    if (needed > join->capacity) {
        uint64_t capacity = join->capacity ? join->capacity : 4096;
        while (capacity < needed) capacity *= 2;
        uint8_t* grown = static_cast<uint8_t*>(std::realloc(join->bytes, size_t(capacity)));
        if (grown == nullptr) return false;
        if (join->bytes == nullptr) std::memcpy(grown, join->data, join->length);
        join->bytes = grown;
        join->data = grown;
        join->capacity = uint32_t(capacity);
    }
    std::memcpy(join->bytes + join->length, data, length);
    join->length = uint32_t(needed);
    return true;
}

// What one call allocates; whatever is still held at the end is released.
struct Allocations {
    IdatJoin idat;
    uint8_t* inflated = nullptr;
    uint32_t* filterTypes = nullptr;
    uint8_t* pixels = nullptr;

    ~Allocations() {
        std::free(idat.bytes);
        std::free(inflated);
        std::free(filterTypes);
        std::free(pixels);
        g_pngFilteredRows = nullptr;  // rows inside `inflated`
        g_pngUnfilteredRows = nullptr;
    }
};

using Unfilter = void (*)(uint32_t row);

// The unfilters of one pixel size, by filter type 0-4; above 4 is Paeth.
struct UnfilterSet {
    Unfilter byType[5];
};
constexpr UnfilterSet kUnfilters1{
    {UnfilterNone1, UnfilterSub1, UnfilterUp1, UnfilterAverage1, UnfilterPaeth1}};
constexpr UnfilterSet kUnfilters3{
    {UnfilterNone3, UnfilterSub3, UnfilterUp3, UnfilterAverage3, UnfilterPaeth3}};
constexpr UnfilterSet kUnfilters4{
    {UnfilterNone4, UnfilterSub4, UnfilterUp4, UnfilterAverage4, UnfilterPaeth4}};

void ClearImage(DecodedImage* image) {
    *image = DecodedImage{nullptr, 0, 0, 0, 0};
}

}  // namespace

bool DecodePng(const uint8_t* file, size_t size, DecodedImage* image, uint8_t alphaMode) {
    if (image == nullptr) return false;
    ClearImage(image);
    if (file == nullptr || size > kMaxFileBytes) return false;

    // Signature (not compared), then the first chunk taken as IHDR.
    const size_t ihdrEnd = kSignatureBytes + kChunkOverhead + kIhdrBytes;
    if (size < ihdrEnd) return false;
    const uint8_t* ihdrType = file + kSignatureBytes + 4;
    const uint8_t* ihdr = ihdrType + 4;
    if (ReadBE32(file + kSignatureBytes) != kIhdrBytes) return false;
    if (ReadBE32(ihdr + kIhdrBytes) != ChunkCrc(ihdrType, ihdr, kIhdrBytes)) return false;
    std::memcpy(g_pngIhdr, ihdr, kIhdrBytes);
    const uint32_t width = ReadBE32(ihdr);
    const uint32_t height = ReadBE32(ihdr + 4);
    const uint8_t bitDepth = ihdr[8];
    const uint8_t colourType = ihdr[9];
    const uint8_t interlace = ihdr[12];
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) return false;
    if (bitDepth != 8 || interlace != 0) return false;
    uint32_t bytesPerPixel = 0;
    const UnfilterSet* unfilters = nullptr;
    switch (colourType) {
        case 0:
            bytesPerPixel = 1;
            unfilters = &kUnfilters1;
            break;
        case 2:
            bytesPerPixel = 3;
            unfilters = &kUnfilters3;
            break;
        case 3:
            bytesPerPixel = 1;
            unfilters = &kUnfilters1;
            break;
        case 6:
            bytesPerPixel = 4;
            unfilters = &kUnfilters4;
            break;
        default:
            return false;  // grey with alpha and unknown types
    }
    const uint64_t rowBytes = uint64_t(bytesPerPixel) * width;
    const uint64_t rowsSize = rowBytes * height;
    const uint64_t inflatedSize = (rowBytes + 1) * height;
    if (rowsSize > kMaxRowBytes) return false;
    // The image data lie inside the file, so they cannot inflate past this.
    if (inflatedSize > kMaxExpansion * size + kMaxExpansion) return false;

    Allocations a;
    uint8_t palette[kPaletteBytes] = {};  // indices past the palette read black
    bool hasPalette = false;
    size_t pos = ihdrEnd;
    // Chunks until IEND; a file that ends first (or whose last chunk runs past its
    // end) is read as far as it goes.
    while (size - pos >= 8) {
        const uint32_t length = ReadBE32(file + pos);
        const uint8_t* type = file + pos + 4;
        const uint8_t* data = type + 4;
        if (size - pos < kChunkOverhead || length > size - pos - kChunkOverhead) break;
        if (TypeIs(type, "IEND")) break;
        if (TypeIs(type, "PLTE")) {
            if (length > kPaletteBytes) return false;
            std::memset(palette, 0, sizeof palette);
            std::memcpy(palette, data, length);
            hasPalette = true;
        } else if (TypeIs(type, "IDAT")) {
            // A chunk whose CRC does not match is dropped.
            if (ReadBE32(data + length) == ChunkCrc(type, data, length) &&
                !AppendIdat(&a.idat, data, length))
                return false;
        }
        pos += kChunkOverhead + length;
    }
    if (colourType == 3 && !hasPalette) return false;
    if (inflatedSize > kMaxExpansion * a.idat.length + kMaxExpansion) return false;

    // Each size below is at most 4 x kMaxRowBytes + height, well inside size_t.
    a.inflated = static_cast<uint8_t*>(std::malloc(size_t(inflatedSize)));
    a.filterTypes = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * height));
    const uint64_t pixelBytes =
        colourType == 0 ? uint64_t(width) * height : uint64_t(width) * height * 4;
    a.pixels = static_cast<uint8_t*>(std::malloc(size_t(pixelBytes)));
    if (!a.inflated || !a.filterTypes || !a.pixels) return false;

    g_inflateLimit = uint32_t(inflatedSize);
    const uint32_t end =
        InflateZlib(a.idat.data, a.idat.length, a.inflated, uint32_t(inflatedSize), 0);
    std::free(a.idat.bytes);
    a.idat = IdatJoin{};
    if (end != inflatedSize) return false;

    // Row by row, while it is in the cache: the filter byte, then the row
    // unfiltered in place and converted.
    g_pngWidth = width;
    g_pngHeight = height;
    g_pngFilteredRows = a.inflated + 1;
    g_pngUnfilteredRows = a.inflated + 1;
    g_pngRowStride = uint32_t(rowBytes + 1);
    uint8_t paletteRgba[256 * 4];
    if (colourType == 3) PaletteToRgba(palette, paletteRgba);
    const ConvertRow convert = RowConversion(colourType, alphaMode);
    const size_t pixelRowBytes = colourType == 0 ? width : size_t(width) * 4;
    for (uint32_t y = 0; y < height; ++y) {
        const size_t line = size_t(g_pngRowStride) * y;
        a.filterTypes[y] = a.inflated[line];
        const uint32_t type = a.filterTypes[y];
        unfilters->byType[type < 4 ? type : 4](y);
        convert(g_pngUnfilteredRows + line, a.pixels + pixelRowBytes * y, width, paletteRgba);
    }

    *image =
        DecodedImage{a.pixels, width, height, colourType == 6 ? 1u : 0u, colourType == 0 ? 1u : 0u};
    a.pixels = nullptr;  // now the caller's
    return true;
}

bool LoadPng(const char* fileName, DecodedImage* image, uint8_t alphaMode) {
    if (image == nullptr) return false;
    ClearImage(image);
    if (fileName == nullptr) return false;
    // A named pipe would block the open until a writer comes, a device might
    // never end: only regular files are read.
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error)) return false;
    std::FILE* f = std::fopen(fileName, "rb");
    if (f == nullptr) return false;
    uint8_t* bytes = nullptr;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    bool ok = size > 0 && uint64_t(size) <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes = static_cast<uint8_t*>(std::malloc(size_t(size)));
        ok = bytes != nullptr && std::fread(bytes, 1, size_t(size), f) == size_t(size);
    }
    std::fclose(f);
    ok = ok && DecodePng(bytes, size_t(size), image, alphaMode);
    std::free(bytes);
    return ok;
}
