// The generator's own DEFLATE, zlib, checksum and PNG writers, checked against
// zlib and libpng on inputs that reach their edges.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "asset_generator/checksums.h"
#include "asset_generator/deflate_writer.h"
#include "asset_generator/png_writer.h"
#include "tools/png_chunks.h"

namespace assets_test {
namespace {

using assets::ByteBuffer;

// A linear congruential generator modulo 2^32, so the same seed gives the same bytes on every run.
// The top byte is taken because the low bits of such a generator repeat after short periods. With
// seed 0 the first state is 1013904223, which gives the byte 60.
ByteBuffer Noise(size_t size, uint32_t seed) {
    ByteBuffer out(size);
    for (auto& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return out;
}

ByteBuffer Repeat(const std::string& text, size_t times) {
    ByteBuffer out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), text.begin(), text.end());
    return out;
}

ByteBuffer Concat(std::initializer_list<ByteBuffer> parts) {
    ByteBuffer out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The name feeds SCOPED_TRACE, so a failure in one of the shared loops says which input caused it.
struct Case {
    const char* name;
    ByteBuffer input;
};

std::vector<Case> Cases() {
    // Used three times in the window case. The second copy starts at 20000 + 12768 = 32768, the
    // farthest distance DEFLATE can refer back to. The third starts 20000 + 40000 = 60000 bytes
    // after the second, out of reach. Changing any of these sizes loses the edge.
    const ByteBuffer block = Noise(20000, 7);
    return {
        {"empty", {}},
        {"one byte", {42}},
        {"two bytes", {1, 2}},
        {"short period, overlapping matches", Repeat("abc", 1000)},
        {"long run, matches of the greatest length", ByteBuffer(100000, 0)},
        {"noise, stored blocks over 65535 bytes", Noise(70000, 1)},
        // Repeats exactly at the window's size and beyond it.
        {"repeat at 32768 and beyond the window",
         Concat({block, Noise(12768, 9), block, Noise(40000, 3), block})},
        {"text and runs mixed",
         Concat({Repeat("feather ", 300), Noise(3000, 5), ByteBuffer(5000, 255), Repeat("ab", 7)})},
    };
}

TEST(DeflateWriter, RawStreamsInflateToTheirInputWithZlib) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Inflated result = InflateRawStream(assets::DeflateRaw(c.input), c.input.size());
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.bytes, c.input);
    }
}

TEST(DeflateWriter, ZlibStreamsCarryAValidHeaderAndAdler32) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const ByteBuffer stream = assets::ZlibCompress(c.input);
        // Two header bytes and the four of the Adler-32 trailer are the least a zlib stream can
        // hold. This also guards the indexing below.
        ASSERT_GE(stream.size(), 6u);
        // zlib requires the first two bytes, read big-endian, to be a multiple of 31: 0x78 0x9C is
        // 30876 = 31 * 996.
        EXPECT_EQ((stream[0] * 256 + stream[1]) % 31, 0);
        const Inflated result = InflateZlibStream(stream, c.input.size());
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.bytes, c.input);
    }
}

TEST(DeflateWriter, CompressesRepetitiveData) {
    // A match covers at most 258 bytes, so the run needs about 388 of them. At 13 bits each with
    // the fixed codes that is some 630 bytes, under the limit.
    EXPECT_LT(assets::DeflateRaw(ByteBuffer(100000, 0)).size(), 1000u);
    // Incompressible data costs little more than its own size.
    EXPECT_LT(assets::DeflateRaw(Noise(70000, 1)).size(), 70000u + 64u);
}

TEST(Checksums, AgreeWithZlib) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const auto* data = c.input.data();
        // The starting values differ: zlib begins a CRC-32 at 0 and an Adler-32 at 1. Those are
        // also the results for the empty case.
        EXPECT_EQ(assets::Crc32(data, c.input.size()), crc32(0, data, uInt(c.input.size())));
        EXPECT_EQ(assets::Adler32(data, c.input.size()), adler32(1, data, uInt(c.input.size())));
    }
    // Continuing over a second span gives the checksum of both.
    const ByteBuffer all = Noise(10000, 2);
    // The third argument is the checksum so far: the first 4000 bytes feed the remaining 6000.
    EXPECT_EQ(assets::Crc32(all.data() + 4000, 6000, assets::Crc32(all.data(), 4000)),
              assets::Crc32(all.data(), 10000));
    EXPECT_EQ(assets::Adler32(all.data() + 4000, 6000, assets::Adler32(all.data(), 4000)),
              assets::Adler32(all.data(), 10000));
}

// Every row filter must be undone by libpng into the original pixels: noise,
// gradients and flat areas make each of the five filters win on some row.
TEST(PngWriter, LibpngReadsBackThePixels) {
    for (uint32_t channels : {1u, 3u}) {
        for (uint32_t size : {1u, 7u, 64u}) {
            SCOPED_TRACE("channels " + std::to_string(channels) + ", side " + std::to_string(size));
            assets::Image image(size, size, channels);
            // As long as the pixel array, so both share the index i below.
            const ByteBuffer noise = Noise(image.pixels.size(), size);
            for (uint32_t y = 0; y < size; ++y) {
                for (uint32_t x = 0; x < size; ++x) {
                    for (uint32_t c = 0; c < channels; ++c) {
                        const size_t i = (size_t(y) * size + x) * channels + c;
                        // Rows cycle through noise, a horizontal ramp, a flat value and a product
                        // of x and y. Values wrap at 256: x = y = 63 gives 3969, stored as 129. An
                        // image of side 1 has just the noise row.
                        const uint32_t band = y % 4;
                        image.pixels[i] = band == 0   ? noise[i]
                                          : band == 1 ? uint8_t(x * 3 + c)
                                          : band == 2 ? uint8_t(y * 5)
                                                      : uint8_t(x * y);
                    }
                }
            }
            const LibpngImage read = ReadWithLibpng(assets::EncodePng(image));
            // A failed read stops here with libpng's message instead of going on to compare
            // pixels.
            ASSERT_TRUE(read.ok) << read.error;
            EXPECT_TRUE(read.warnings.empty());
            EXPECT_EQ(read.pixels, image.pixels);
        }
    }
}

}  // namespace
}  // namespace assets_test
