// The feather's colour image and height map, both supersampled from the shared
// feather field so that their edges are smooth and their barbs line up.
#include "feather_field.h"
#include "painters.h"

namespace assets {
namespace {

constexpr uint32_t kSize = 256;
constexpr uint32_t kBorder = 6;  // black (flat) frame, so wrapped neighbours are empty
constexpr int kSubSamples = 4;   // per axis

bool InBorder(uint32_t x, uint32_t y) {
    return x < kBorder || y < kBorder || x >= kSize - kBorder || y >= kSize - kBorder;
}

// The feather field averaged over a pixel.
FeatherSample AveragePixel(uint32_t x, uint32_t y) {
    FeatherSample sum;
    for (int j = 0; j < kSubSamples; ++j) {
        for (int i = 0; i < kSubSamples; ++i) {
            const double u = (x + (i + 0.5) / kSubSamples) / kSize;
            const double v = (y + (j + 0.5) / kSubSamples) / kSize;
            const FeatherSample s = SampleFeather(u, v);
            sum.colour.r += s.colour.r;
            sum.colour.g += s.colour.g;
            sum.colour.b += s.colour.b;
            sum.height += s.height;
        }
    }
    const double n = kSubSamples * kSubSamples;
    sum.colour = {sum.colour.r / n, sum.colour.g / n, sum.colour.b / n};
    sum.height /= n;
    return sum;
}

}  // namespace

Image PaintFeatherColour() {
    Image image(kSize, kSize, 3);
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            if (InBorder(x, y)) continue;
            const Rgb c = AveragePixel(x, y).colour;
            uint8_t* p = image.At(x, y);
            p[0] = ToByte(c.r);
            p[1] = ToByte(c.g);
            p[2] = ToByte(c.b);
        }
    }
    return image;
}

Image PaintFeatherHeight() {
    constexpr double kFlat = 128.0;
    constexpr double kRelief = 100.0;  // the quill's crest rises to 228
    Image image(kSize, kSize, 1);
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            const double h = InBorder(x, y) ? 0.0 : AveragePixel(x, y).height;
            *image.At(x, y) = ToByte((kFlat + kRelief * h) / 255.0);
        }
    }
    return image;
}

}  // namespace assets
