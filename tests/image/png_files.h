// Helpers for the PNG tests: a small PNG writer that controls what the reader
// must cope with (filter types per row, how the image data are split into
// chunks, extra chunks), and libpng as the reference reader.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// An image to write: unfiltered rows of bytesPerPixel x width bytes.
struct PngSpec {
    // The defaults describe a 1 x 1 RGB image of 8 bits per sample, so a test that needs a single
    // pixel sets only the three bytes of rows.
    uint32_t width = 1, height = 1;
    uint8_t colourType = 2;
    uint8_t bitDepth = 8;
    uint8_t interlace = 0;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> palette;    // PLTE data, written when not empty
    std::vector<uint8_t> filters;    // filter type of row y is filters[y % size]; none = 0
    // Offsets are expected in ascending order: WritePng skips one that lies before the previous
    // split and clamps one past the end of the stream.
    std::vector<size_t> idatSplits;  // offsets into the zlib stream where a new IDAT starts
    bool ancillary = false;          // bKGD and tRNS before the image data, tEXt after
    int level = 6;
};

// Samples per pixel, which equals bytes per pixel only at a bit depth of 8; the spec's bitDepth is
// not consulted. A colour type outside the table counts as 3, so rows can still be laid out for
// it.
inline uint32_t BytesPerPixel(uint8_t colourType) {
    switch (colourType) {
        case 0:
            return 1;
        case 2:
            return 3;
        case 3:
            return 1;
        case 4:
            return 2;
        case 6:
            return 4;
    }
    return 3;
}

// Most significant byte first, as PNG stores its integers: 0x01020304 is appended as 1, 2, 3, 4.
// The shift has to be signed, because the loop ends when it reaches -8.
inline void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// Appends length, type, data and CRC. The length counts the data alone, while the CRC covers the
// type and the data but not the length, hence the start offset taken after the length. It is an
// index rather than a pointer because the inserts may move the vector's storage.
inline void PutChunk(std::vector<uint8_t>& out, const char* type,
                     const std::vector<uint8_t>& data) {
    PutBE32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBE32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// Ties go to a, then b, then c, and a decoder has to break them the same way or the rows come out
// different. For a = 10, b = 20, c = 10 the estimate p is 20, the distances are 10, 0 and 10, and
// b is chosen.
inline uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The filtered scanlines (a filter byte before each row) of the described image's rows.
inline std::vector<uint8_t> FilterRows(const PngSpec& s) {
    const uint32_t bpp = BytesPerPixel(s.colourType), len = bpp * s.width;
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < s.height; ++y) {
        const uint8_t type = s.filters.empty() ? 0 : s.filters[y % s.filters.size()];
        out.push_back(type);
        const uint8_t* row = s.rows.data() + size_t(len) * y;
        // The first row has nothing above it, so b and c count as 0 there, just as a and c do for
        // the first pixel of each row.
        const uint8_t* up = y ? row - len : nullptr;
        for (uint32_t x = 0; x < len; ++x) {
            // Neighbours come from the unfiltered rows, since those are the values a decoder has
            // rebuilt by the time it reaches this byte. The left neighbour is one whole pixel
            // back, so like samples are compared.
            const int a = x >= bpp ? row[x - bpp] : 0, b = up ? up[x] : 0,
                      c = up && x >= bpp ? up[x - bpp] : 0;
            int pred = 0;
            switch (type) {
                case 1:
                    pred = a;
                    break;
                case 2:
                    pred = b;
                    break;
                case 3:
                    pred = (a + b) / 2;
                    break;
                case 4:
                    pred = Paeth(a, b, c);
                    break;
                default:
                    // Type 0 predicts nothing. Types above 4 are written to the file as they are,
                    // but their rows are filtered as Paeth.
                    pred = type > 4 ? Paeth(a, b, c) : 0;
                    break;
            }
            // The difference wraps modulo 256, and adding the prediction back wraps it again: 5
            // with a prediction of 10 is stored as 251, and 251 + 10 gives 5.
            out.push_back(uint8_t(row[x] - pred));
        }
    }
    return out;
}

inline std::vector<uint8_t> ZlibOf(const std::vector<uint8_t>& data, int level) {
    // compressBound gives the worst case for the buffer; compress2 then replaces size with the
    // length really written, and the vector is cut to it.
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, data.data(), uLong(data.size()), level);
    out.resize(size);
    return out;
}

inline std::vector<uint8_t> WritePng(const PngSpec& s) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBE32(ihdr, s.width);
    PutBE32(ihdr, s.height);
    ihdr.insert(ihdr.end(), {s.bitDepth, s.colourType, 0, 0, s.interlace});
    PutChunk(out, "IHDR", ihdr);
    if (!s.palette.empty()) PutChunk(out, "PLTE", s.palette);
    if (s.ancillary) {
        const bool grey = s.colourType == 0;
        PutChunk(out, "bKGD",
                 s.colourType == 3 ? std::vector<uint8_t>{0}
                 : grey            ? std::vector<uint8_t>{0, 9}
                                   : std::vector<uint8_t>{0, 1, 0, 2, 0, 3});
        // The transparency chunk stands after PLTE and before the first IDAT, the order PNG
        // requires. For a palette image it holds one alpha per entry, here for entries 0 and 1.
        if (s.colourType == 3) PutChunk(out, "tRNS", {0, 128});
        if (grey) PutChunk(out, "tRNS", {0, 9});
        if (s.colourType == 2) PutChunk(out, "tRNS", {0, 1, 0, 2, 0, 3});
    }
    const std::vector<uint8_t> z = ZlibOf(FilterRows(s), s.level);
    size_t start = 0;
    std::vector<size_t> splits = s.idatSplits;
    // The end of the stream is added as the last split, so the loop also writes the final piece. A
    // stream of 10 bytes with splits 3 and 7 gives chunks of 3, 4 and 3 bytes.
    splits.push_back(z.size());
    for (size_t split : splits) {
        if (split > z.size()) split = z.size();
        // A split equal to start is not skipped: it writes an IDAT with no data, which is what
        // follows when an earlier split was clamped to the end of the stream.
        if (split < start) continue;
        PutChunk(out, "IDAT", std::vector<uint8_t>(z.begin() + start, z.begin() + split));
        start = split;
    }
    if (s.ancillary) PutChunk(out, "tEXt", {'k', 0, 'v'});
    PutChunk(out, "IEND", {});
    return out;
}

// libpng's rows, read without transforms; empty when libpng refuses the file.
struct LibpngImage {
    bool ok = false;
    uint32_t width = 0, height = 0;
    int colourType = 0;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> palette;  // R, G, B per entry
};

inline LibpngImage ReadWithLibpng(const std::vector<uint8_t>& file) {
    struct Source {
        const std::vector<uint8_t>* file;
        size_t pos;
    } source{&file, 0};
    LibpngImage image;
    // Errors jump back below; neither they nor warnings are printed.
    png_structp png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
        [](png_structp, png_const_charp) {});
    png_infop info = png_create_info_struct(png);
    // Set before setjmp and not changed after it, so its value is still defined when an error
    // jumps back.
    std::vector<uint8_t>* rows = &image.rows;
    // Returns 0 when first called and 1 when the error callback jumps here, so it has to come
    // before the first call that reads the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        rows->clear();
        return LibpngImage{};
    }
    // libpng takes a plain function pointer, so the lambda captures nothing and finds its source
    // through the io pointer. png_error does not return, so the copy is reached only with n bytes
    // left.
    png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t n) {
        Source* src = static_cast<Source*>(png_get_io_ptr(p));
        if (src->pos + n > src->file->size()) png_error(p, "end of file");
        std::memcpy(out, src->file->data() + src->pos, n);
        src->pos += n;
    });
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.colourType = png_get_color_type(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    // The palette pointer refers to storage owned by libpng, so the entries are copied before the
    // read struct is destroyed.
    if (png_get_PLTE(png, info, &palette, &entries))
        for (int i = 0; i < entries; ++i)
            image.palette.insert(image.palette.end(),
                                 {palette[i].red, palette[i].green, palette[i].blue});
    const size_t rowBytes = png_get_rowbytes(png, info);
    rows->resize(rowBytes * image.height);
    for (uint32_t y = 0; y < image.height; ++y)
        png_read_row(png, rows->data() + rowBytes * y, nullptr);
    // Reads on to IEND, so an error after the last row also takes the jump and ok stays false.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    image.ok = true;
    return image;
}
