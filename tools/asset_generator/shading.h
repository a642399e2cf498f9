// Small shading helpers for the painters. They use only IEEE arithmetic and
// square roots, whose results are the same on every machine, so the painted bytes
// do not depend on the platform's maths library.
#pragma once

#include <cmath>
#include <cstdint>

namespace assets {

inline constexpr double kPi = 3.14159265358979323846;

inline double Clamp01(double x) {
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

inline double Mix(double a, double b, double t) {
    return a + (b - a) * t;
}

inline double SmoothStep(double edge0, double edge1, double x) {
    const double t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

inline double Fract(double x) {
    return x - std::floor(x);
}

// sin(x) from a range reduction to [-pi/2, pi/2] and its Taylor series to x^13
// (error below 1e-9 there).
inline double Sine(double x) {
    double r = x - 2.0 * kPi * std::floor(x / (2.0 * kPi) + 0.5);  // [-pi, pi]
    if (r > kPi / 2) r = kPi - r;
    if (r < -kPi / 2) r = -kPi - r;
    const double r2 = r * r;
    double term = r;
    double sum = r;
    for (int n = 1; n <= 6; ++n) {
        term *= -r2 / double((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

inline double Cosine(double x) {
    return Sine(x + kPi / 2);
}

// A well-mixed 32-bit hash of two integers, and the same as a value in [0, 1).
inline uint32_t Hash(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

inline double Hash01(uint32_t a, uint32_t b) {
    return double(Hash(a, b) >> 8) * (1.0 / 16777216.0);
}

// A value in [0, 1] as a byte, rounded to nearest.
inline uint8_t ToByte(double x) {
    return uint8_t(std::floor(Clamp01(x) * 255.0 + 0.5));
}

struct Rgb {
    double r, g, b;
};

inline Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)};
}

}  // namespace assets
