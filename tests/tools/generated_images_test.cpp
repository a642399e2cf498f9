// The committed demo images, read with libpng and zlib: their structure, and the
// properties the demo's look depends on.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tools/png_chunks.h"

namespace assets_test {
namespace {

struct ImageKind {
    const char* path;
    uint32_t width;
    uint32_t height;
    int colourType;  // 0 grey, 2 RGB
};

// Each row is the expected header of one file; the images are square, which lets the later tests
// use the width for both sizes.
constexpr ImageKind kImages[] = {
    {"data/wexa.png", 256, 256, 2},
    {"data/bump.png", 256, 256, 0},
    {"data/phong.png", 256, 256, 2},
    {"data/fond.png", 512, 512, 2},
};

// EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value. The tests
// that index pixels first assert the channel count, which stays 0 when the header could not be
// read.
LibpngImage Load(const char* path) {
    LibpngImage image = ReadWithLibpng(ReadFileBytes(path));
    EXPECT_TRUE(image.ok) << path << ": " << image.error;
    return image;
}

TEST(GeneratedImages, AreCleanPngFilesOfTheExpectedKinds) {
    // Collected over all four images, so the five filter types need not occur in each one.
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
        // PNG stores sizes with the high byte first, so a width of 256 is 0, 0, 1, 0. After the
        // sizes come 8 bits per channel, the colour type and zeros for compression, filter method
        // and no interlacing.
        const uint8_t expectedHeader[13] = {uint8_t(kind.width >> 24),
                                            uint8_t(kind.width >> 16),
                                            uint8_t(kind.width >> 8),
                                            uint8_t(kind.width),
                                            uint8_t(kind.height >> 24),
                                            uint8_t(kind.height >> 16),
                                            uint8_t(kind.height >> 8),
                                            uint8_t(kind.height),
                                            8,
                                            uint8_t(kind.colourType),
                                            0,
                                            0,
                                            0};
        EXPECT_TRUE(std::equal(ihdr.begin(), ihdr.end(), expectedHeader));

        // The IDAT chunks are slices of a single zlib stream, so their data is joined in file
        // order before inflating.
        Bytes stream;
        int idatCount = 0;
        for (const PngChunk& chunk : layout.chunks) {
            EXPECT_TRUE(chunk.crcMatches) << chunk.type;
            EXPECT_TRUE(chunk.type == "IHDR" || chunk.type == "IDAT" || chunk.type == "IEND" ||
                        chunk.type == "tEXt")
                << chunk.type;
            if (chunk.type == "IDAT") {
                ++idatCount;
                stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
            }
        }
        EXPECT_GE(idatCount, 2);

        const size_t rowBytes = size_t(kind.width) * (kind.colourType == 0 ? 1 : 3);
        // Every row carries one filter byte before its pixels: a 256-wide RGB image has rows of
        // 768 + 1 bytes, 196864 in total for 256 rows.
        const Inflated data = InflateZlibStream(stream, (rowBytes + 1) * kind.height);
        EXPECT_TRUE(data.ok) << "zlib: the stream, its length or its Adler-32 is wrong";
        for (uint8_t type : RowFilterTypes(data.bytes, kind.height, rowBytes)) {
            EXPECT_LE(type, 4);
            filtersSeen.insert(type);
        }

        const LibpngImage image = Load(kind.path);
        // front() is evaluated only when this check fails, and then the list has at least one
        // entry.
        EXPECT_TRUE(image.warnings.empty()) << image.warnings.front();
        EXPECT_EQ(image.width, kind.width);
        EXPECT_EQ(image.height, kind.height);
        EXPECT_EQ(image.bitDepth, 8);
        EXPECT_EQ(image.colourType, kind.colourType);
        EXPECT_EQ(image.interlace, 0);
    }
    EXPECT_EQ(filtersSeen, (std::set<uint8_t>{0, 1, 2, 3, 4}))
        << "every row filter type should occur";
}

TEST(GeneratedImages, HighlightTilesAndSitsNearItsLookUpPoint) {
    const LibpngImage image = Load("data/phong.png");
    ASSERT_EQ(image.channels, 3);
    const uint32_t n = image.width;
    auto pixel = [&](uint32_t x, uint32_t y) { return &image.pixels[(size_t(y) * n + x) * 3]; };
    // Opposite edges have to match byte for byte so that the image can repeat without a seam. The
    // darkness check looks at the top row, which the first comparison carries over to the bottom
    // row.
    for (uint32_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(pixel(i, 0)[c], pixel(i, n - 1)[c])
                << "top and bottom differ at column " << i;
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
    // A sum of 750 out of 765 asks for a nearly white peak. For n = 256 it has to lie in columns
    // and rows 146 to 161, around 0.6 * 256 = 153.6.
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
            // The five outermost pixels on each side hold exactly 128, the flat level, and nothing
            // inside may drop below it.
            if (x <= 4 || y <= 4 || x >= n - 5 || y >= n - 5) {
                EXPECT_EQ(height(x, y), 128) << x << ", " << y;
            }
            EXPECT_GE(height(x, y), 128);
        }
    }
    // Across the middle row: the quill is the highest point, the barbs make ridges.
    const uint32_t row = n / 2;
    uint32_t crest = 0, ridges = 0;
    // Starting at 1 gives each column a left neighbour; column 0 lies in the flat border, so the
    // crest is not lost by leaving it out.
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
                // Only horizontal neighbours of the same channel are compared, and column 0 has
                // none to its left.
                if (x > 0)
                    largestStep =
                        std::max(largestStep,
                                 std::abs(value - image.pixels[(size_t(y) * n + x - 1) * 3 + c]));
            }
        }
    }
    // The mean runs over every channel of every pixel, so 30.0 is about 12 percent of full
    // brightness.
    EXPECT_LE(sum / (3.0 * n * n), 30.0);
    EXPECT_LE(brightest, 80);
    EXPECT_GT(brightest, 20) << "the glow should show";
    EXPECT_LE(largestStep, 2);
}

}  // namespace
}  // namespace assets_test
