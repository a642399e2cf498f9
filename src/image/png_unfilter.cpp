#include "image/png_unfilter.h"

#include <cstring>

uint8_t g_pngIhdr[13];
uint32_t g_pngWidth = 0;
uint32_t g_pngHeight = 0;
uint8_t* g_pngFilteredRows = nullptr;
uint8_t* g_pngUnfilteredRows = nullptr;

int32_t AbsInt(int32_t value) {
    return value < 0 ? -value : value;
}

double AbsAsDouble(int32_t value) {
    return value < 0 ? -double(value) : double(value);
}

int32_t PaethPredictor(int32_t left, int32_t up, int32_t upLeft) {
    const int32_t pa = AbsInt(up - upLeft);
    const int32_t pb = AbsInt(left - upLeft);
    const int32_t pc = AbsInt(left + up - 2 * upLeft);
    if (pa <= pb && pa <= pc) return left;
    if (pb <= pc) return up;
    return upLeft;
}

namespace {

// One row of the filtered input, its unfiltered output and the unfiltered row
// above (null for row 0, whose up and up-left bytes are 0), for a pixel of
// `Stride` bytes. Each unfilter treats the first pixel (no left neighbour) apart,
// so that the loop over the rest of the row has no tests in it.
template <uint32_t Stride>
struct Row {
    const uint8_t* raw;
    uint8_t* out;
    const uint8_t* up;
    uint32_t length;

    explicit Row(uint32_t row) {
        length = Stride * g_pngWidth;
        const size_t offset = size_t(length) * row;
        raw = g_pngFilteredRows + offset;
        out = g_pngUnfilteredRows + offset;
        up = row == 0 ? nullptr : out - length;
    }
};

template <uint32_t Stride>
void None(uint32_t row) {
    const Row<Stride> r(row);
    std::memcpy(r.out, r.raw, r.length);
}

template <uint32_t Stride>
void Sub(uint32_t row) {
    const Row<Stride> r(row);
    for (uint32_t x = 0; x < Stride; ++x) r.out[x] = r.raw[x];
    for (uint32_t x = Stride; x < r.length; ++x) r.out[x] = uint8_t(r.raw[x] + r.out[x - Stride]);
}

template <uint32_t Stride>
void Up(uint32_t row) {
    const Row<Stride> r(row);
    if (r.up == nullptr) {
        std::memcpy(r.out, r.raw, r.length);
        return;
    }
    for (uint32_t x = 0; x < r.length; ++x) r.out[x] = uint8_t(r.raw[x] + r.up[x]);
}

template <uint32_t Stride>
void Average(uint32_t row) {
    const Row<Stride> r(row);
    if (r.up == nullptr) {
        for (uint32_t x = 0; x < Stride; ++x) r.out[x] = r.raw[x];
        for (uint32_t x = Stride; x < r.length; ++x)
            r.out[x] = uint8_t(r.raw[x] + (r.out[x - Stride] >> 1));
        return;
    }
    for (uint32_t x = 0; x < Stride; ++x) r.out[x] = uint8_t(r.raw[x] + (r.up[x] >> 1));
    for (uint32_t x = Stride; x < r.length; ++x)
        r.out[x] = uint8_t(r.raw[x] + ((uint32_t(r.out[x - Stride]) + r.up[x]) >> 1));
}

template <uint32_t Stride>
void Paeth(uint32_t row) {
    const Row<Stride> r(row);
    if (r.up == nullptr) {
        // With up and up-left 0 the predictor is the left byte.
        for (uint32_t x = 0; x < Stride; ++x)
            r.out[x] = uint8_t(r.raw[x] + PaethPredictor(0, 0, 0));
        for (uint32_t x = Stride; x < r.length; ++x)
            r.out[x] = uint8_t(r.raw[x] + PaethPredictor(r.out[x - Stride], 0, 0));
        return;
    }
    for (uint32_t x = 0; x < Stride; ++x)
        r.out[x] = uint8_t(r.raw[x] + PaethPredictor(0, r.up[x], 0));
    for (uint32_t x = Stride; x < r.length; ++x)
        r.out[x] = uint8_t(r.raw[x] + PaethPredictor(r.out[x - Stride], r.up[x], r.up[x - Stride]));
}

}  // namespace

void UnfilterNone1(uint32_t row) {
    None<1>(row);
}
void UnfilterSub1(uint32_t row) {
    Sub<1>(row);
}
void UnfilterUp1(uint32_t row) {
    Up<1>(row);
}
void UnfilterAverage1(uint32_t row) {
    Average<1>(row);
}
void UnfilterPaeth1(uint32_t row) {
    Paeth<1>(row);
}
void UnfilterNone3(uint32_t row) {
    None<3>(row);
}
void UnfilterSub3(uint32_t row) {
    Sub<3>(row);
}
void UnfilterUp3(uint32_t row) {
    Up<3>(row);
}
void UnfilterAverage3(uint32_t row) {
    Average<3>(row);
}
void UnfilterPaeth3(uint32_t row) {
    Paeth<3>(row);
}
void UnfilterNone4(uint32_t row) {
    None<4>(row);
}
void UnfilterSub4(uint32_t row) {
    Sub<4>(row);
}
void UnfilterUp4(uint32_t row) {
    Up<4>(row);
}
void UnfilterAverage4(uint32_t row) {
    Average<4>(row);
}
void UnfilterPaeth4(uint32_t row) {
    Paeth<4>(row);
}
