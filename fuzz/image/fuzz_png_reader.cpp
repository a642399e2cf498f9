// Fuzzes the PNG reader on whole files in memory. Where libpng also reads the
// file (without transforms), the pixels must be libpng's rows.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/png_files.h"
#include "image/png_reader.h"

// Decodes the input with the reader, then compares each pixel with libpng's row bytes by the
// file's colour type. Input that libpng refuses gets no pixel check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0;
    const std::vector<uint8_t> file(data, data + size);
    DecodedImage image;
    // Taken from the length, so the same file always runs in the same mode, 0 to 8.
    const uint8_t alphaMode = uint8_t(size % 9);
    const bool ok = DecodePng(file.data(), file.size(), &image, alphaMode);
    if (!ok) {
        // A failed decode must leave the image empty, which is why this path frees nothing.
        if (image.pixels || image.width || image.height || image.hasAlpha || image.isGrey)
            std::abort();
        return 0;
    }
    const LibpngImage ref = ReadWithLibpng(file);
    if (ref.ok) {
        if (ref.width != image.width || ref.height != image.height) std::abort();
        const size_t count = size_t(image.width) * image.height;
        for (size_t i = 0; i < count; ++i) {
            // Grey images hold one byte per pixel, all others four.
            const uint8_t* px = image.pixels + (image.isGrey ? i : 4 * i);
            switch (ref.colourType) {
                case 0:
                    if (px[0] != ref.rows[i]) std::abort();
                    break;
                case 6:
                    for (int k = 0; k < 4; ++k)
                        if (px[k] != ref.rows[4 * i + k]) std::abort();
                    break;
                case 2: {
                    // A keyed-out pixel is zero in all four bytes, so its colour can't match
                    // libpng's and is not compared.
                    const bool keyedOut = alphaMode == ALPHA_MAGENTA_KEY && px[0] == 0 &&
                                          px[1] == 0 && px[2] == 0 && px[3] == 0;
                    for (int k = 0; k < 3 && !keyedOut; ++k)
                        if (px[k] != ref.rows[3 * i + k]) std::abort();
                    break;
                }
                case 3: {
                    const size_t e = size_t(ref.rows[i]) * 3;
                    for (int k = 0; k < 3; ++k) {
                        // An index past the palette must give black: with two colours (6 bytes),
                        // index 1 reads bytes 3 to 5, while index 2 starts at 6 and expects 0.
                        const uint8_t expected =
                            e + 2 < ref.palette.size() ? ref.palette[e + k] : 0;
                        if (px[k] != expected) std::abort();
                    }
                    if (px[3] != 255) std::abort();
                    break;
                }
                default:
                    // Grey with alpha, type 4, ends here, so the reader must refuse such files.
                    std::abort();
            }
        }
    }
    std::free(image.pixels);
    return 0;
}
