// The environment highlight and the backdrop: smooth fields with no detail.
#include "painters.h"
#include "shading.h"

namespace assets {
namespace {

// (1 - (r / radius)^2)^3 inside the radius, 0 outside: a soft bump that reaches
// exactly zero, so that what lies beyond it is the untouched base colour.
double SoftBump(double dx, double dy, double radius) {
    const double q = (dx * dx + dy * dy) / (radius * radius);
    if (q >= 1.0) return 0.0;
    const double f = 1.0 - q;
    return f * f * f;
}

}  // namespace

Image PaintHighlight() {
    constexpr uint32_t kSize = 256;
    // A flat feather looks up near (0.6, 0.6); the bump stays clear of the edges.
    constexpr double kCentreU = 0.6;
    constexpr double kCentreV = 0.6;
    const Rgb kBase{0.50, 0.56, 0.66};
    Image image(kSize, kSize, 3);
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            const double du = (x + 0.5) / kSize - kCentreU;
            const double dv = (y + 0.5) / kSize - kCentreV;
            const double glow = 0.65 * SoftBump(du, dv, 0.37) + 0.35 * SoftBump(du, dv, 0.14);
            const Rgb c = Mix(kBase, Rgb{1.0, 1.0, 1.0}, Clamp01(glow));
            uint8_t* p = image.At(x, y);
            p[0] = ToByte(c.r);
            p[1] = ToByte(c.g);
            p[2] = ToByte(c.b);
        }
    }
    return image;
}

Image PaintBackdrop() {
    constexpr uint32_t kSize = 512;
    const Rgb kTop{0.055, 0.060, 0.135};
    const Rgb kBottom{0.012, 0.012, 0.035};
    const Rgb kGlow{0.075, 0.060, 0.140};
    Image image(kSize, kSize, 3);
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            const double u = (x + 0.5) / kSize;
            const double v = (y + 0.5) / kSize;
            const double fall = SmoothStep(0.0, 1.0, v);
            Rgb c = Mix(kTop, kBottom, fall);
            const double glow = SoftBump(u - 0.5, (v - 0.45) * 1.3, 0.75);
            // Darker towards the corners.
            const double vignette =
                1.0 - 0.45 * SmoothStep(0.35, 0.75,
                                        std::sqrt((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)));
            c = {(c.r + kGlow.r * glow) * vignette, (c.g + kGlow.g * glow) * vignette,
                 (c.b + kGlow.b * glow) * vignette};
            uint8_t* p = image.At(x, y);
            p[0] = ToByte(c.r);
            p[1] = ToByte(c.g);
            p[2] = ToByte(c.b);
        }
    }
    return image;
}

}  // namespace assets
