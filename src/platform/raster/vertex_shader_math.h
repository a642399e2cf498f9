// The per-lane rules of vs.1.1's scalar and special instructions, shared by the
// interpreter and the compiled form so that both give the same bits.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace raster::vs_math {

// An address far outside any constant index: a0 holding it reads (0, 0, 0, 0).
constexpr int32_t kAddressOutside = 1 << 20;

inline float reciprocal(float v) {
    return v == 1.0f ? 1.0f : v == 0.0f ? FLT_MAX : 1.0f / v;
}
inline float reciprocal_sqrt(float v) {
    v = std::fabs(v);
    return v == 1.0f ? 1.0f : v == 0.0f ? FLT_MAX : 1.0f / std::sqrt(v);
}
inline float log2_abs(float v) {
    v = std::fabs(v);
    return v == 0.0f ? -FLT_MAX : std::log2(v);
}

// vs.1.1's mov a0.x floors (toward minus infinity; rounding to the nearest is
// vs_2_0's mova); a value no constant index can reach (or not a number) leaves
// every relative read outside the array.
inline int32_t address_of(float x) {
    return std::fabs(x) < float(kAddressOutside) ? int32_t(std::floor(x)) : kAddressOutside;
}

inline void expp(float v, float r[4]) {
    float f = std::floor(v);
    r[0] = std::exp2(f);
    r[1] = v - f;
    r[2] = std::exp2(v);
    r[3] = 1.0f;
}

inline void logp(float v, float r[4]) {
    v = std::fabs(v);
    r[3] = 1.0f;
    if (v == 0.0f) {
        r[0] = r[2] = -FLT_MAX;
        r[1] = 1.0f;
    } else {
        int e = 0;
        float m = std::frexp(v, &e);  // v = m * 2^e, m in [0.5, 1)
        r[0] = float(e - 1);
        r[1] = m * 2.0f;
        r[2] = std::log2(v);
    }
}

inline void lit(float x, float y, float w, float r[4]) {
    float p = std::clamp(w, -127.9961f, 127.9961f);
    r[0] = 1.0f;
    r[1] = x > 0.0f ? x : 0.0f;
    r[2] = x > 0.0f && y > 0.0f ? std::pow(y, p) : 0.0f;
    r[3] = 1.0f;
}

}  // namespace raster::vs_math
