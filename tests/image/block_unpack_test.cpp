// The block unpacker: its delta filters, and the blocks it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "image/deflate.h"
#include "image/deflate_streams.h"

namespace {

// Unpacks `decoded` stored raw (zlib level 0) with the given mode; empty when
// UnpackBlock returns null.
struct Unpacked {
    // Tells a refusal from an empty result, since bytes is empty in both cases.
    bool ok = false;
    std::vector<uint8_t> bytes;
};
Unpacked Unpack(const std::vector<uint8_t>& packed, uint32_t mode, uint32_t unpackedSize) {
    // The block only points at the packed bytes, so the vector has to outlive the call.
    const PackedBlock block{mode, uint32_t(packed.size()), unpackedSize, packed.data()};
    uint8_t* result = UnpackBlock(&block);
    Unpacked u;
    if (result) {
        u.ok = true;
        // The returned buffer has no length of its own and belongs to the caller: exactly
        // unpackedSize bytes are copied before it is freed.
        u.bytes.assign(result, result + unpackedSize);
        std::free(result);
    }
    return u;
}

std::vector<uint8_t> Stored(const std::vector<uint8_t>& bytes) {
    return ZlibCompress(bytes, 0, Z_DEFAULT_STRATEGY, -15);
}

TEST(UnpackBlock, UndoesEachDeltaFilter) {
    struct Case {
        uint32_t mode;
        std::vector<uint8_t> decoded, expected;
    };
    // Sums wrap at 256: 200 + 100 gives 44. DELTA_PLANES16 first interleaves the two halves, then
    // sums with stride 2: {1, 2, 10, 20} becomes 1, 10, 2, 20 and then 1, 10, 3, 30. Sizes that
    // are no multiple of the stride check the tail.
    const Case cases[] = {
        {DELTA_NONE, {9, 8, 7}, {9, 8, 7}},
        {DELTA_STRIDE1, {1, 1, 1}, {1, 2, 3}},
        {DELTA_STRIDE1, {200, 100}, {200, 44}},
        {DELTA_PLANES16, {1, 2, 10, 20}, {1, 10, 3, 30}},
        // Odd size: the last byte is the last plane byte, summed with stride 2.
        {DELTA_PLANES16, {1, 2, 10, 20, 5}, {1, 10, 3, 30, 8}},
        {DELTA_PLANES16, {7}, {7}},
        {DELTA_STRIDE4, {1, 2, 3, 4, 1, 1, 1, 1, 255}, {1, 2, 3, 4, 2, 3, 4, 5, 1}},
        {DELTA_STRIDE3, {1, 2, 3, 1, 1, 1, 2}, {1, 2, 3, 2, 3, 4, 4}},
        {DELTA_STRIDE3, {5, 6}, {5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " size " << c.decoded.size());
        const Unpacked u = Unpack(Stored(c.decoded), c.mode, uint32_t(c.decoded.size()));
        ASSERT_TRUE(u.ok);
        EXPECT_EQ(u.bytes, c.expected);
    }
}

TEST(UnpackBlock, DecodesCompressedBlocks) {
    std::vector<uint8_t> data(100000);
    // The square makes long runs of equal bytes at the start and ever larger steps later, so the
    // stream mixes repeats with changing data.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * i / 1000);
    const Unpacked u =
        Unpack(ZlibCompress(data, 9, Z_DEFAULT_STRATEGY, -15), DELTA_NONE, uint32_t(data.size()));
    ASSERT_TRUE(u.ok);
    EXPECT_EQ(u.bytes, data);
}

TEST(UnpackBlock, EmptyBlockGivesAnEmptyBuffer) {
    const PackedBlock block{DELTA_STRIDE1, 0, 0, nullptr};
    uint8_t* result = UnpackBlock(&block);
    // Null means refusal, so an empty block must still return a pointer that can be freed.
    EXPECT_NE(result, nullptr);
    std::free(result);
}

TEST(UnpackBlock, RefusesBadBlocks) {
    const std::vector<uint8_t> data(1000, 42);
    const std::vector<uint8_t> packed = ZlibCompress(data, 9, Z_DEFAULT_STRATEGY, -15);
    std::vector<uint8_t> noise(1000);
    // Noise packs poorly, so its stream can lose ten bytes and still hold plenty to decode. The
    // run of 42s shrinks to a handful of bytes.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 2654435761u >> 13);
    const std::vector<uint8_t> packedNoise = ZlibCompress(noise, 9, Z_DEFAULT_STRATEGY, -15);
    std::vector<uint8_t> corrupt = packed;
    // Bit 0 is the final-block flag and bits 1 and 2 are the type, so setting 6 gives the type
    // DEFLATE reserves as an error whatever was there.
    corrupt[0] |= 6;  // block type 3
    struct Case {
        const char* name;
        std::vector<uint8_t> packed;
        uint32_t mode, size;
    };
    // Each case spoils one thing. The short decode asks for 1001 bytes from a sound stream that
    // ends after 1000.
    const Case cases[] = {
        {"unknown mode", packed, 5, 1000},
        {"short decode", packed, DELTA_NONE, 1001},
        {"truncated", std::vector<uint8_t>(packedNoise.begin(), packedNoise.end() - 10), DELTA_NONE,
         1000},
        {"corrupt", corrupt, DELTA_NONE, 1000},
        {"no packed bytes", {}, DELTA_NONE, 10},
        // More than any DEFLATE stream of that size can give: refused before
        // anything is allocated.
        {"absurd size", packed, DELTA_NONE, 0xFFFFFFF0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Unpack(c.packed, c.mode, c.size).ok);
    }
    EXPECT_EQ(UnpackBlock(nullptr), nullptr);
}

}  // namespace
