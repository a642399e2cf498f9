// The committed demo images, read with libpng and zlib: their structure, and the
// properties the demo's look depends on.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tools/feather_alpha.h"
#include "tools/png_inspection.h"

namespace assets_test {
namespace {

struct ImageKind {
    const char* path;
    uint32_t width;
    uint32_t height;
    int colourType;  // 0 grey, 2 RGB
};

constexpr ImageKind kImages[] = {
    {"data/wexa.png", 256, 256, 2},
    {"data/bump.png", 256, 256, 0},
    {"data/phong.png", 256, 256, 2},
    {"data/fond.png", 512, 512, 2},
};

LibpngImage Load(const char* path) {
    LibpngImage image = ReadWithLibpng(ReadFileBytes(path));
    EXPECT_TRUE(image.ok) << path << ": " << image.error;
    return image;
}

TEST(GeneratedImages, AreCleanPngFilesOfTheExpectedKinds) {
    std::set<uint8_t> filtersSeen;
    for (const ImageKind& kind : kImages) {
        SCOPED_TRACE(kind.path);
        const Bytes file = ReadFileBytes(kind.path);
        ASSERT_FALSE(file.empty());

        const PngLayout layout = SplitChunks(file);
        EXPECT_TRUE(layout.signatureMatches);
        EXPECT_FALSE(layout.truncated);
        ASSERT_GE(layout.chunks.size(), 4u);
        EXPECT_EQ(layout.chunks.front().type, "IHDR");
        EXPECT_EQ(layout.chunks.back().type, "IEND");
        const Bytes& ihdr = layout.chunks.front().data;
        ASSERT_EQ(ihdr.size(), 13u);
        const uint8_t expectedHeader[13] = {uint8_t(kind.width >> 24), uint8_t(kind.width >> 16), uint8_t(kind.width >> 8),
                                            uint8_t(kind.width),       uint8_t(kind.height >> 24), uint8_t(kind.height >> 16),
                                            uint8_t(kind.height >> 8), uint8_t(kind.height),       8,
                                            uint8_t(kind.colourType),  0, 0, 0};
        EXPECT_TRUE(std::equal(ihdr.begin(), ihdr.end(), expectedHeader));

        Bytes stream;
        int idatCount = 0;
        for (const PngChunk& chunk : layout.chunks) {
            EXPECT_TRUE(chunk.crcMatches) << chunk.type;
            EXPECT_TRUE(chunk.type == "IHDR" || chunk.type == "IDAT" || chunk.type == "IEND" || chunk.type == "tEXt")
                << chunk.type;
            if (chunk.type == "IDAT") {
                ++idatCount;
                stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
            }
        }
        EXPECT_GE(idatCount, 2);

        const size_t rowBytes = size_t(kind.width) * (kind.colourType == 0 ? 1 : 3);
        const Inflated data = InflateZlibStream(stream, (rowBytes + 1) * kind.height);
        EXPECT_TRUE(data.ok) << "zlib: the stream, its length or its Adler-32 is wrong";
        for (uint8_t type : RowFilterTypes(data.bytes, kind.height, rowBytes)) {
            EXPECT_LE(type, 4);
            filtersSeen.insert(type);
        }

        const LibpngImage image = Load(kind.path);
        EXPECT_TRUE(image.warnings.empty()) << image.warnings.front();
        EXPECT_EQ(image.width, kind.width);
        EXPECT_EQ(image.height, kind.height);
        EXPECT_EQ(image.bitDepth, 8);
        EXPECT_EQ(image.colourType, kind.colourType);
        EXPECT_EQ(image.interlace, 0);
    }
    EXPECT_EQ(filtersSeen, (std::set<uint8_t>{0, 1, 2, 3, 4})) << "every row filter type should occur";
}

// The feather's alpha as the demo makes it: luminance alpha, then the alpha test
// keeps what lies above 64.
TEST(GeneratedImages, FeatherIsLacyAndOpaqueEnoughAfterLuminanceAlpha) {
    const LibpngImage image = Load("data/wexa.png");
    ASSERT_EQ(image.channels, 3);
    const uint32_t n = image.width;
    std::vector<uint8_t> rgba(size_t(n) * n * 4);
    for (size_t i = 0; i < size_t(n) * n; ++i) {
        const uint8_t* p = &image.pixels[i * 3];
        rgba[i * 4 + 0] = p[0];
        rgba[i * 4 + 1] = p[1];
        rgba[i * 4 + 2] = p[2];
        rgba[i * 4 + 3] = LuminanceAlpha(p[0], p[1], p[2]);
    }
    auto alpha = [&](uint32_t x, uint32_t y) { return rgba[(size_t(y) * n + x) * 4 + 3]; };

    size_t transparent = 0, kept = 0;
    uint32_t widestSpan = 0;
    for (uint32_t y = 0; y < n; ++y) {
        int first = -1, last = -1;
        for (uint32_t x = 0; x < n; ++x) {
            const uint8_t a = alpha(x, y);
            transparent += a == 0;
            if (a > 64) {
                ++kept;
                if (first < 0) first = int(x);
                last = int(x);
            }
            if (x <= 4 || y <= 4 || x >= n - 5 || y >= n - 5) {
                EXPECT_EQ(a, 0) << "border pixel " << x << ", " << y;
            }
        }
        if (first >= 0) widestSpan = std::max(widestSpan, uint32_t(last - first + 1));
    }
    const double total = double(n) * n;
    RecordProperty("transparent_percent", int(100 * transparent / total));
    RecordProperty("kept_percent", int(100 * kept / total));
    EXPECT_GE(transparent / total, 0.30);
    EXPECT_GE(kept / total, 0.20);
    EXPECT_LE(kept / total, 0.55);
    EXPECT_GE(widestSpan, 2 * n / 3);

    // The 32 x 32 mip level: the vanes' cores, half-way out on both sides, still
    // pass the alpha test.
    std::vector<uint8_t> level = rgba;
    uint32_t side = n;
    for (int step = 0; step < 3; ++step, side /= 2) level = HalveImage(level, side, side, 4);
    ASSERT_EQ(side, 32u);
    for (double v : {0.35, 0.45, 0.55, 0.65}) {
        for (double u : {0.30, 0.70}) {
            const uint32_t x = uint32_t(u * side), y = uint32_t(v * side);
            EXPECT_GT(level[(size_t(y) * side + x) * 4 + 3], 64) << "at u " << u << ", v " << v;
        }
    }
}

TEST(GeneratedImages, HighlightTilesAndSitsNearItsLookUpPoint) {
    const LibpngImage image = Load("data/phong.png");
    ASSERT_EQ(image.channels, 3);
    const uint32_t n = image.width;
    auto pixel = [&](uint32_t x, uint32_t y) { return &image.pixels[(size_t(y) * n + x) * 3]; };
    for (uint32_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(pixel(i, 0)[c], pixel(i, n - 1)[c]) << "top and bottom differ at column " << i;
            EXPECT_EQ(pixel(0, i)[c], pixel(n - 1, i)[c]) << "left and right differ at row " << i;
            EXPECT_GE(pixel(i, 0)[c], 120) << "the base is too dark";
        }
    }
    uint32_t bestX = 0, bestY = 0, best = 0;
    for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x < n; ++x) {
            const uint8_t* p = pixel(x, y);
            const uint32_t sum = p[0] + p[1] + p[2];
            if (sum > best) best = sum, bestX = x, bestY = y;
        }
    }
    EXPECT_GE(best, 3u * 250);
    EXPECT_NEAR(bestX / double(n), 0.6, 0.03);
    EXPECT_NEAR(bestY / double(n), 0.6, 0.03);
}

TEST(GeneratedImages, HeightMapIsFlatAroundARaisedQuill) {
    const LibpngImage image = Load("data/bump.png");
    ASSERT_EQ(image.channels, 1);
    const uint32_t n = image.width;
    auto height = [&](uint32_t x, uint32_t y) { return image.pixels[size_t(y) * n + x]; };
    for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x < n; ++x) {
            if (x <= 4 || y <= 4 || x >= n - 5 || y >= n - 5) {
                EXPECT_EQ(height(x, y), 128) << x << ", " << y;
            }
            EXPECT_GE(height(x, y), 128);
        }
    }
    // Across the middle row: the quill is the highest point, the barbs make ridges.
    const uint32_t row = n / 2;
    uint32_t crest = 0, ridges = 0;
    for (uint32_t x = 1; x < n; ++x) {
        crest = std::max<uint32_t>(crest, height(x, row));
        ridges += height(x, row) != height(x - 1, row);
    }
    EXPECT_GE(crest, 200u);
    EXPECT_GE(ridges, 40u);
}

TEST(GeneratedImages, BackdropIsDarkAndSmooth) {
    const LibpngImage image = Load("data/fond.png");
    ASSERT_EQ(image.channels, 3);
    const uint32_t n = image.width;
    uint64_t sum = 0;
    int brightest = 0, largestStep = 0;
    for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x < n; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int value = image.pixels[(size_t(y) * n + x) * 3 + c];
                sum += value;
                brightest = std::max(brightest, value);
                if (x > 0) largestStep = std::max(largestStep, std::abs(value - image.pixels[(size_t(y) * n + x - 1) * 3 + c]));
            }
        }
    }
    EXPECT_LE(sum / (3.0 * n * n), 30.0);
    EXPECT_LE(brightest, 80);
    EXPECT_GT(brightest, 20) << "the glow should show";
    EXPECT_LE(largestStep, 2);
}

}  // namespace
}  // namespace assets_test
