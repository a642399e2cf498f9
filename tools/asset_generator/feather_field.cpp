#include "feather_field.h"

#include <cmath>

namespace assets {
namespace {

constexpr double kMeshWidth = 1.0 / 3.0;       // mesh width over mesh length
constexpr double kPixel = kMeshWidth / 256.0;  // one image column in mesh units

// Along the feather: root and tip in s, the end of the bare shaft and the vanes'
// widest point as fractions t of the length from the root.
constexpr double kRootS = 12.0 / 256.0;
constexpr double kTipS = 1.0 - 9.0 / 256.0;
constexpr double kVaneStartT = 0.12;
constexpr double kVanePeakT = 0.56;
constexpr double kVaneHalfWidth = 116.0 * kPixel;

// The quill bends a little to one side towards the tip.
constexpr double kQuillBend = 6.0 * kPixel;
constexpr double kQuillRootHalfWidth = 4.0 * kPixel;

// Barbs: spacing along the quill, and how much they curl towards the tip at
// their outer ends.
constexpr double kBarbSpacing = 0.0175;
constexpr double kBarbCurl = 0.45;

const Rgb kQuillColour{1.0, 0.96, 0.84};
const Rgb kGold{1.0, 0.88, 0.56};
const Rgb kWhite{1.0, 1.0, 1.0};
const Rgb kCyan{0.70, 1.0, 0.97};

double QuillCentre(double t) {
    return kQuillBend * t * t;
}

double QuillHalfWidth(double t) {
    double w = kQuillRootHalfWidth * (1.0 - 0.8 * t);
    if (t < 0.02) w *= std::sqrt(t / 0.02);  // rounded end at the root
    if (t > 0.94) w *= (1.0 - t) / 0.06;     // fades into the tip
    return w;
}

// Half-width of the vanes: an egg-shaped outline, round at the base, widest a
// little past the middle, tapering to a rounded tip.
double VaneHalfWidth(double t) {
    if (t <= kVaneStartT || t >= 1.0) return 0.0;
    if (t < kVanePeakT) {
        const double a = (t - kVaneStartT) / (kVanePeakT - kVaneStartT);
        return kVaneHalfWidth * std::sqrt(a * (2.0 - a)) * (0.6 + 0.4 * a);
    }
    const double b = (t - kVanePeakT) / (1.0 - kVanePeakT);
    return kVaneHalfWidth * std::sqrt(1.0 - b * b) * (1.0 - 0.3 * b * b);
}

// Brightness of the vane at distance d from the quill on one side: thin bright
// barbs with dim, partly transparent gaps between them.
double VaneIntensity(double d, double s, double t, double halfWidth, uint32_t side) {
    // The fluffy lower vane: dimmer barbs that wave a little.
    const double fluff = 1.0 - SmoothStep(kVaneStartT, kVaneStartT + 0.16, t);
    double origin = s - (d + kBarbCurl * d * d / kVaneHalfWidth);
    origin += fluff * 0.004 * Sine(d * 190.0 + s * 70.0);
    // A gentle sway, so that the barbs are not ruled lines.
    origin += 0.0035 * Sine(3.0 * d / halfWidth + 11.0 * s);

    const double phase = origin / kBarbSpacing + 0.5 * side;
    const double index = std::floor(phase);
    const uint32_t barb = uint32_t(int32_t(index) + 1000);
    const double across = std::fabs(phase - index - 0.5);

    const double halfThickness = 0.19 + 0.06 * Hash01(barb, side);
    double barbLine = 1.0 - SmoothStep(halfThickness, halfThickness + 0.16, across);

    // Barbs end at slightly different lengths, so the vane's edge is ragged.
    const double end = halfWidth * (0.84 + 0.16 * Hash01(barb, side + 7));
    barbLine *= 1.0 - SmoothStep(0.80 * end, end, d);
    // Now and then the outer part of a barb is missing: a split in the vane.
    if (Hash01(barb, side + 11) < 0.05 && d > (0.3 + 0.4 * Hash01(barb, side + 13)) * end)
        barbLine = 0.0;

    const double brightness = (0.88 + 0.12 * Hash01(barb, side + 3)) * (1.0 - 0.35 * fluff);
    const double haze =
        (0.30 + 0.06 * (1.0 - d / halfWidth)) * (1.0 - SmoothStep(0.85 * halfWidth, halfWidth, d));
    return haze + (brightness - haze) * barbLine;
}

}  // namespace

FeatherSample SampleFeather(double u, double v) {
    FeatherSample sample;
    const double x = (u - 0.5) * kMeshWidth;
    const double s = 1.0 - v;
    const double t = (s - kRootS) / (kTipS - kRootS);
    if (t < 0.0 || t > 1.0) return sample;

    const double offset = x - QuillCentre(t);
    const double d = std::fabs(offset);
    const double quillWidth = QuillHalfWidth(t);
    if (d < quillWidth) {
        const double crest = std::sqrt(1.0 - (d / quillWidth) * (d / quillWidth));
        const double shade = 0.80 + 0.20 * crest;
        sample.colour = {kQuillColour.r * shade, kQuillColour.g * shade, kQuillColour.b * shade};
        sample.height = crest;
        return sample;
    }

    const double halfWidth = VaneHalfWidth(t);
    if (d >= halfWidth) return sample;
    const uint32_t side = offset < 0.0 ? 0 : 1;
    const double intensity = VaneIntensity(d, s, t, halfWidth, side);

    // Pale gold by the quill, white in the middle of the vane, pale cyan at the
    // edge and towards the tip.
    const double across = d / halfWidth;
    Rgb colour = across < 0.45 ? Mix(kGold, kWhite, across / 0.45)
                               : Mix(kWhite, kCyan, (across - 0.45) / 0.55);
    colour = Mix(colour, kCyan, 0.35 * SmoothStep(0.6, 1.0, t));
    sample.colour = {colour.r * intensity, colour.g * intensity, colour.b * intensity};
    // Barb ridges stand out of the vane; the gaps stay near the flat level.
    sample.height = 0.30 * SmoothStep(0.30, 0.90, intensity) + 0.04 * intensity;
    return sample;
}

}  // namespace assets
