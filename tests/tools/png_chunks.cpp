/*
 * Gives the tests independent views of PNG and DEFLATE data through libpng and zlib. One path
 * walks a file's chunks and checks their CRCs, another inflates a stream of known length, and a
 * third lets libpng decode the whole file. The libpng path hangs on callbacks: one copies input
 * from memory, and the error callback stores its message in the result and jumps back into
 * ReadWithLibpng. Failures come back as flags in the results.
 */
#include "png_chunks.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>

namespace assets_test {

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

Inflated InflateStream(const Bytes& input, size_t expectedSize, int windowBits) {
    Inflated result;
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK) return result;
    result.bytes.resize(expectedSize + 1);  // one spare byte shows output beyond the expectation
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = uInt(input.size());
    z.next_out = result.bytes.data();
    z.avail_out = uInt(result.bytes.size());
    // One call with Z_FINISH reaches Z_STREAM_END only if the whole output fits. Unread input or a
    // length other than expected also clears ok, while the bytes produced so far are kept.
    const int status = inflate(&z, Z_FINISH);
    result.ok = status == Z_STREAM_END && z.avail_in == 0 && z.total_out == expectedSize;
    result.bytes.resize(z.total_out);
    inflateEnd(&z);
    return result;
}

struct MemoryReader {
    const Bytes* file;
    size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (reader->position + length > reader->file->size())
        png_error(png, "read past the end of the file");
    std::memcpy(out, reader->file->data() + reader->position, length);
    reader->position += length;
}

void OnError(png_structp png, png_const_charp message) {
    auto* image = static_cast<LibpngImage*>(png_get_error_ptr(png));
    image->error = message;
    // libpng requires that an error handler does not return, so control goes to the setjmp in
    // ReadWithLibpng.
    png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
    static_cast<LibpngImage*>(png_get_error_ptr(png))->warnings.emplace_back(message);
}

}  // namespace

PngLayout SplitChunks(const Bytes& file) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PngLayout layout;
    if (file.size() < 8) return layout;
    layout.signatureMatches = std::memcmp(file.data(), kSignature, 8) == 0;
    size_t pos = 8;
    while (pos < file.size()) {
        if (file.size() - pos < 12) {
            layout.truncated = true;
            break;
        }
        const uint32_t length = BigEndian32(&file[pos]);
        // The size is at least pos + 12 here, so the subtraction cannot wrap, and a huge length is
        // caught without being added to pos.
        if (length > file.size() - pos - 12) {
            layout.truncated = true;
            break;
        }
        PngChunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(&file[pos + 4]), 4);
        chunk.data.assign(file.begin() + pos + 8, file.begin() + pos + 8 + length);
        const uint32_t stored = BigEndian32(&file[pos + 8 + length]);
        // The CRC covers type and data but not the length field. An IHDR of 13 data bytes at
        // position 8 checks 17 bytes and moves pos to 8 + 12 + 13 = 33.
        chunk.crcMatches = crc32(0, &file[pos + 4], length + 4) == stored;
        layout.chunks.push_back(std::move(chunk));
        pos += 12 + length;
    }
    return layout;
}

Inflated InflateZlibStream(const Bytes& input, size_t expectedSize) {
    return InflateStream(input, expectedSize, 15);
}

Inflated InflateRawStream(const Bytes& input, size_t expectedSize) {
    // The negative value tells zlib to expect raw DEFLATE with no header or checksum; 15 is the
    // window size in bits.
    return InflateStream(input, expectedSize, -15);
}

LibpngImage ReadWithLibpng(const Bytes& file) {
    LibpngImage image;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &image, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        image.error = "libpng could not start";
        png_destroy_read_struct(&png, &info, nullptr);
        return image;
    }
    // reader, rows and image are set up before setjmp, so the jump back skips none of their
    // destructors.
    MemoryReader reader{&file, 0};
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        image.ok = false;
        return image;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.bitDepth = png_get_bit_depth(png, info);
    image.colourType = png_get_color_type(png, info);
    image.interlace = png_get_interlace_type(png, info);
    image.channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    image.pixels.resize(rowBytes * image.height);
    rows.resize(image.height);
    // The row pointers aim into pixels, which must not be resized until libpng has finished.
    for (uint32_t y = 0; y < image.height; ++y) rows[y] = image.pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    image.ok = true;
    return image;
}

std::vector<uint8_t> RowFilterTypes(const Bytes& inflated, uint32_t height, size_t rowBytes) {
    std::vector<uint8_t> types;
    // Rows lie rowBytes + 1 apart, filter byte first: 768 pixel bytes put the types at 0, 769 and
    // 1538. Short data gives a shorter list.
    for (uint32_t y = 0; y < height && (rowBytes + 1) * y < inflated.size(); ++y)
        types.push_back(inflated[(rowBytes + 1) * y]);
    return types;
}

}  // namespace assets_test
