#include "image/png_convert.h"

#include <bit>
#include <cstring>

#include "image/png_reader.h"
#include "image/png_unfilter.h"

namespace {

// The alpha ramp of ALPHA_LUMINANCE, in single precision as the images were made.
uint8_t LuminanceAlpha(uint8_t r, uint8_t g, uint8_t b) {
    const float inv255 = 0.003921569f;
    float lum = float(b) * inv255 * 0.1f;
    lum = lum + float(g) * inv255 * 0.7f;
    lum = lum + float(r) * inv255 * 0.2f;
    if (lum > 0.7f) return 255;
    if (lum < 0.2f) return 0;
    return uint8_t(int32_t((lum - 0.2f) * 510.0f));
}

// One RGB pixel by an alpha mode known when the row conversion is chosen, so
// the switch folds away.
template <uint8_t Mode>
void WriteRgbPixel(uint8_t* out, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t alpha = 255;
    switch (Mode) {
        case ALPHA_BLACK_KEY:
            alpha = uint32_t(r) + g + b < 10 ? 0 : 255;
            break;
        case ALPHA_LUMINANCE:
            alpha = LuminanceAlpha(r, g, b);
            break;
        case ALPHA_MAGENTA_KEY:
            if (AbsAsDouble(int32_t(r) - 255) < 3.0 && g < 3 &&
                AbsAsDouble(int32_t(b) - 255) < 3.0) {
                r = g = b = alpha = 0;
            }
            break;
        default:
            break;
    }
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = alpha;
}

template <uint8_t Mode>
void RgbRow(const uint8_t* row, uint8_t* pixels, uint32_t width, const uint8_t*) {
    for (uint32_t i = 0; i < width; ++i)
        WriteRgbPixel<Mode>(pixels + 4 * i, row[3 * i], row[3 * i + 1], row[3 * i + 2]);
}

// RGB with one alpha for every pixel: each pixel's three bytes are read as a
// word with the next pixel's first byte, which the alpha replaces; the last
// pixel, whose word would reach past the row, is written by bytes.
template <uint8_t Alpha>
void RgbRowWithAlpha(const uint8_t* row, uint8_t* pixels, uint32_t width, const uint8_t*) {
    uint32_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 1 < width; ++i) {
            uint32_t word;
            std::memcpy(&word, row + 3 * i, 4);
            word = (word & 0x00FFFFFFu) | uint32_t(Alpha) << 24;
            std::memcpy(pixels + 4 * i, &word, 4);
        }
    }
    for (; i < width; ++i) {
        uint8_t* out = pixels + 4 * i;
        out[0] = row[3 * i];
        out[1] = row[3 * i + 1];
        out[2] = row[3 * i + 2];
        out[3] = Alpha;
    }
}

void GreyRow(const uint8_t* row, uint8_t* pixels, uint32_t width, const uint8_t*) {
    std::memcpy(pixels, row, width);
}

void RgbaRow(const uint8_t* row, uint8_t* pixels, uint32_t width, const uint8_t*) {
    std::memcpy(pixels, row, size_t(width) * 4);
}

void PaletteRow(const uint8_t* row, uint8_t* pixels, uint32_t width, const uint8_t* paletteRgba) {
    for (uint32_t i = 0; i < width; ++i) std::memcpy(pixels + 4 * i, paletteRgba + 4 * row[i], 4);
}

}  // namespace

void PaletteToRgba(const uint8_t* palette, uint8_t* rgba) {
    for (uint32_t i = 0; i < 256; ++i) {
        rgba[4 * i] = palette[3 * i];
        rgba[4 * i + 1] = palette[3 * i + 1];
        rgba[4 * i + 2] = palette[3 * i + 2];
        rgba[4 * i + 3] = 255;
    }
}

ConvertRow RowConversion(uint8_t colourType, uint8_t alphaMode) {
    switch (colourType) {
        case 0:
            return GreyRow;
        case 3:
            return PaletteRow;
        case 6:
            return RgbaRow;
        default:
            break;
    }
    switch (alphaMode) {
        case ALPHA_BLACK_KEY:
            return RgbRow<ALPHA_BLACK_KEY>;
        case ALPHA_LUMINANCE:
            return RgbRow<ALPHA_LUMINANCE>;
        case ALPHA_MAGENTA_KEY:
            return RgbRow<ALPHA_MAGENTA_KEY>;
        case ALPHA_128:
            return RgbRowWithAlpha<128>;
        case ALPHA_70:
            return RgbRowWithAlpha<70>;
        case ALPHA_150:
            return RgbRowWithAlpha<150>;
        default:
            return RgbRowWithAlpha<255>;  // ALPHA_OPAQUE, ALPHA_255 and unknown modes
    }
}
