// The chunk CRC against zlib's crc32, over every short length at every
// alignment, where the eight-byte steps and the bytes after them meet.
#include "image/png_crc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

TEST(PngCrc, MatchesZlibAtEveryLengthAndAlignment) {
    std::mt19937 rng(29);
    std::vector<uint8_t> bytes(1 << 16);
    for (uint8_t& b : bytes) b = uint8_t(rng());
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t length = 0; length <= 40; ++length) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << length);
            const uint8_t* data = bytes.data() + offset;
            EXPECT_EQ(UpdateCrc(0xFFFFFFFFu, data, int64_t(length)) ^ 0xFFFFFFFFu,
                      crc32(0, data, uInt(length)));
        }
    }
    // A chunk: the type, then the data, as one run.
    const uint8_t type[4] = {'I', 'D', 'A', 'T'};
    std::vector<uint8_t> joined(type, type + 4);
    joined.insert(joined.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(ChunkCrc(type, bytes.data(), uint32_t(bytes.size())),
              crc32(0, joined.data(), uInt(joined.size())));
    EXPECT_EQ(UpdateCrc(1234, bytes.data(), 0), 1234u);
    EXPECT_EQ(UpdateCrc(1234, bytes.data(), -5), 1234u);
}

}  // namespace
