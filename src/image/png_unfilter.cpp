#include "image/png_unfilter.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

uint8_t g_pngIhdr[13];
uint32_t g_pngWidth = 0;
uint32_t g_pngHeight = 0;
uint8_t* g_pngFilteredRows = nullptr;
uint8_t* g_pngUnfilteredRows = nullptr;
uint32_t g_pngRowStride = 0;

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
    const int32_t upOrUpLeft = pb <= pc ? up : upLeft;
    return ((pa <= pb) & (pa <= pc)) ? left : upOrUpLeft;
}

namespace {

// One row of the filtered input, its unfiltered output (which may be the same
// bytes) and the unfiltered row above (null for row 0, whose up and up-left
// bytes are 0), for a pixel of `Stride` bytes. Each step reads a byte of the
// input before it writes that byte of the output.
template <uint32_t Stride>
struct Row {
    const uint8_t* raw;
    uint8_t* out;
    const uint8_t* up;
    uint32_t length;

    explicit Row(uint32_t row) {
        length = Stride * g_pngWidth;
        const size_t offset = size_t(g_pngRowStride) * row;
        raw = g_pngFilteredRows + offset;
        out = g_pngUnfilteredRows + offset;
        up = row == 0 ? nullptr : out - g_pngRowStride;
    }
};

// The scalar forms, from byte `x` of the row on (a row's left edge included);
// the vector forms below hand them what is left of a row.
template <uint32_t Stride>
void SubFrom(const Row<Stride>& r, uint32_t x) {
    for (; x < r.length && x < Stride; ++x) r.out[x] = r.raw[x];
    for (; x < r.length; ++x) r.out[x] = uint8_t(r.raw[x] + r.out[x - Stride]);
}

template <uint32_t Stride>
void UpFrom(const Row<Stride>& r, uint32_t x) {
    for (; x < r.length; ++x) r.out[x] = uint8_t(r.raw[x] + r.up[x]);
}

template <uint32_t Stride>
void AverageFrom(const Row<Stride>& r, uint32_t x) {
    if constexpr (Stride == 1) {
        // The left byte stays in a register rather than coming back from memory.
        uint32_t left = x == 0 ? 0 : r.out[x - 1];
        for (; x < r.length; ++x) {
            left = uint8_t(r.raw[x] + ((left + (r.up ? r.up[x] : 0)) >> 1));
            r.out[x] = uint8_t(left);
        }
        return;
    }
    for (; x < r.length; ++x) {
        const uint32_t left = x < Stride ? 0 : r.out[x - Stride];
        const uint32_t up = r.up ? r.up[x] : 0;
        r.out[x] = uint8_t(r.raw[x] + ((left + up) >> 1));
    }
}

// Paeth for a row with a row above (row 0 is Sub: with up and up-left 0 the
// predictor is the left byte).
template <uint32_t Stride>
void PaethFrom(const Row<Stride>& r, uint32_t x) {
    if constexpr (Stride == 1) {
        int32_t left = x == 0 ? 0 : r.out[x - 1];
        int32_t upLeft = x == 0 ? 0 : r.up[x - 1];
        for (; x < r.length; ++x) {
            const int32_t up = r.up[x];
            left = uint8_t(r.raw[x] + PaethPredictor(left, up, upLeft));
            r.out[x] = uint8_t(left);
            upLeft = up;
        }
        return;
    }
    for (; x < r.length; ++x) {
        const int32_t left = x < Stride ? 0 : r.out[x - Stride];
        const int32_t upLeft = x < Stride ? 0 : r.up[x - Stride];
        r.out[x] = uint8_t(r.raw[x] + PaethPredictor(left, r.up[x], upLeft));
    }
}

#if defined(__SSE2__)

// Vector forms. Sub and Up work on 16 bytes at a time; Average and Paeth depend
// on the pixel to their left, so they work a pixel at a time in 16-bit lanes.

// A pixel of Stride bytes in the low 16-bit lanes, and back. Where `wide`, the
// byte after a 3-byte pixel is read too (its lane is never stored).
template <uint32_t Stride, bool Wide>
__m128i LoadPixel(const uint8_t* p) {
    uint32_t v;
    if constexpr (Stride == 4 || Wide) {
        std::memcpy(&v, p, 4);
    } else {
        v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(v)), _mm_setzero_si128());
}

template <uint32_t Stride>
void StorePixel(uint8_t* p, __m128i lanes) {
    const uint32_t v = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
    if constexpr (Stride == 4) {
        std::memcpy(p, &v, 4);
    } else {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
    }
}

// Runs step(raw, up) -> out over the pixels of a row, reading each pixel as a
// whole word wherever the row has one more byte after it.
template <uint32_t Stride, typename Step>
void ForEachPixel(const Row<Stride>& r, Step step) {
    const __m128i zero = _mm_setzero_si128();
    uint32_t x = 0;
    for (; x + 4 <= r.length; x += Stride) {
        const __m128i up = r.up ? LoadPixel<Stride, true>(r.up + x) : zero;
        StorePixel<Stride>(r.out + x, step(LoadPixel<Stride, true>(r.raw + x), up));
    }
    for (; x < r.length; x += Stride) {
        const __m128i up = r.up ? LoadPixel<Stride, false>(r.up + x) : zero;
        StorePixel<Stride>(r.out + x, step(LoadPixel<Stride, false>(r.raw + x), up));
    }
}

__m128i Abs16(__m128i v) {
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// Sub: a prefix sum over the pixels of each 16 bytes (12 for 3-byte pixels),
// plus the last pixel before them in every pixel's place. Returns where the
// scalar form takes over.
template <uint32_t Stride>
uint32_t SubVector(const Row<Stride>& r) {
    __m128i carry = _mm_setzero_si128();
    constexpr uint32_t kStep = Stride == 3 ? 12 : 16;
    uint32_t x = 0;
    for (; x + 16 <= r.length; x += kStep) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.raw + x));
        if constexpr (Stride == 1) {
            v = _mm_add_epi8(v, _mm_slli_si128(v, 1));
            v = _mm_add_epi8(v, _mm_slli_si128(v, 2));
            v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
            v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
        } else {
            v = _mm_add_epi8(v, _mm_slli_si128(v, Stride));
            v = _mm_add_epi8(v, _mm_slli_si128(v, 2 * Stride));
        }
        v = _mm_add_epi8(v, carry);
        if constexpr (Stride == 3) {
            // Four pixels: the last 4 bytes are the next step's input.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(r.out + x), v);
            const uint32_t last = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
            std::memcpy(r.out + x + 8, &last, 4);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(r.out + x), v);
        }
        if constexpr (Stride == 1) {
            const __m128i last = _mm_unpacklo_epi8(_mm_srli_si128(v, 15), _mm_setzero_si128());
            carry = _mm_shuffle_epi32(_mm_shufflelo_epi16(last, 0), 0);
            carry = _mm_packus_epi16(carry, carry);
        } else if constexpr (Stride == 3) {
            __m128i last = _mm_and_si128(_mm_srli_si128(v, 9), _mm_cvtsi32_si128(0xFFFFFF));
            last = _mm_or_si128(last, _mm_slli_si128(last, 3));
            carry = _mm_or_si128(last, _mm_slli_si128(last, 6));
        } else {
            carry = _mm_shuffle_epi32(v, 0xFF);
        }
    }
    return x;
}

uint32_t UpVector(const uint8_t* raw, const uint8_t* up, uint8_t* out, uint32_t length) {
    uint32_t x = 0;
    for (; x + 16 <= length; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_add_epi8(a, b));
    }
    return x;
}

template <uint32_t Stride>
void AverageVector(const Row<Stride>& r) {
    const __m128i byteMask = _mm_set1_epi16(0xFF);
    __m128i left = _mm_setzero_si128();
    ForEachPixel(r, [&](__m128i raw, __m128i up) {
        const __m128i average = _mm_srli_epi16(_mm_add_epi16(left, up), 1);
        left = _mm_and_si128(_mm_add_epi16(raw, average), byteMask);
        return left;
    });
}

// The predictor without branches: pa, pb and pc as the standard defines them,
// the first of left, up and up-left whose distance is the least.
template <uint32_t Stride>
void PaethVector(const Row<Stride>& r) {
    const __m128i byteMask = _mm_set1_epi16(0xFF);
    __m128i left = _mm_setzero_si128();
    __m128i upLeft = _mm_setzero_si128();
    ForEachPixel(r, [&](__m128i raw, __m128i up) {
        const __m128i upMinusUpLeft = _mm_sub_epi16(up, upLeft);
        const __m128i leftMinusUpLeft = _mm_sub_epi16(left, upLeft);
        const __m128i pa = Abs16(upMinusUpLeft);
        const __m128i pb = Abs16(leftMinusUpLeft);
        const __m128i pc = Abs16(_mm_add_epi16(upMinusUpLeft, leftMinusUpLeft));
        const __m128i least = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
        const __m128i takeLeft = _mm_cmpeq_epi16(pa, least);
        const __m128i takeUp = _mm_andnot_si128(takeLeft, _mm_cmpeq_epi16(pb, least));
        const __m128i takeUpLeft = _mm_andnot_si128(_mm_or_si128(takeLeft, takeUp), upLeft);
        const __m128i predictor = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(takeLeft, left), _mm_and_si128(takeUp, up)), takeUpLeft);
        left = _mm_and_si128(_mm_add_epi16(raw, predictor), byteMask);
        upLeft = up;
        return left;
    });
}

#endif

template <uint32_t Stride>
void None(uint32_t row) {
    const Row<Stride> r(row);
    std::memcpy(r.out, r.raw, r.length);
}

template <uint32_t Stride>
void Sub(uint32_t row) {
    const Row<Stride> r(row);
#if defined(__SSE2__)
    SubFrom(r, SubVector(r));
#else
    SubFrom(r, 0);
#endif
}

template <uint32_t Stride>
void Up(uint32_t row) {
    const Row<Stride> r(row);
    if (r.up == nullptr) {
        std::memcpy(r.out, r.raw, r.length);
        return;
    }
#if defined(__SSE2__)
    UpFrom(r, UpVector(r.raw, r.up, r.out, r.length));
#else
    UpFrom(r, 0);
#endif
}

template <uint32_t Stride>
void Average(uint32_t row) {
    const Row<Stride> r(row);
#if defined(__SSE2__)
    if constexpr (Stride > 1) {
        AverageVector(r);
        return;
    }
#endif
    AverageFrom(r, 0);
}

template <uint32_t Stride>
void Paeth(uint32_t row) {
    if (row == 0) {
        Sub<Stride>(row);
        return;
    }
    const Row<Stride> r(row);
#if defined(__SSE2__)
    if constexpr (Stride > 1) {
        PaethVector(r);
        return;
    }
#endif
    PaethFrom(r, 0);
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
