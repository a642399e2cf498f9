// The committed feather model, taken apart with zlib and a small reader of the
// chunk layout: the container, both packed blocks and the chunks inside them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "asset_generator/feather_model.h"
#include "tools/png_chunks.h"

namespace assets_test {
namespace {

// Little-endian reads over a byte span that fail the test instead of overrunning.
class Reader {
public:
    // Keeps a reference, so the bytes have to outlive the reader.
    explicit Reader(const Bytes& bytes) : bytes_(bytes) {}
    bool Has(size_t n) const { return pos_ + n <= bytes_.size(); }
    size_t Position() const { return pos_; }
    uint32_t U32() {
        // A short read sets fail_, returns 0 and leaves pos_ where it is. The caller can read on
        // and ask Failed() at the end.
        if (!Has(4)) return fail_ = true, 0;
        const uint8_t* p = &bytes_[pos_];
        pos_ += 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    float F32() {
        const uint32_t bits = U32();
        float f;
        // Copying the bits reinterprets them as a float without breaking the aliasing rules:
        // 0x3F800000 becomes 1.0.
        std::memcpy(&f, &bits, 4);
        return f;
    }
    std::string Text(size_t n) {
        if (!Has(n)) return fail_ = true, std::string();
        std::string s(reinterpret_cast<const char*>(&bytes_[pos_]), n);
        pos_ += n;
        return s;
    }
    std::string CString() {
        std::string s;
        while (Has(1) && bytes_[pos_] != 0) s += char(bytes_[pos_++]);
        // Running out of bytes before the zero terminator is a failure, though the text read so
        // far is returned. On success the terminator is skipped as well.
        if (!Has(1)) return fail_ = true, s;
        ++pos_;
        return s;
    }
    Bytes Take(size_t n) {
        if (!Has(n)) return fail_ = true, Bytes();
        Bytes b(bytes_.begin() + pos_, bytes_.begin() + pos_ + n);
        pos_ += n;
        return b;
    }
    bool AtEnd() const { return pos_ == bytes_.size(); }
    bool Failed() const { return fail_; }

private:
    const Bytes& bytes_;
    size_t pos_ = 0;
    bool fail_ = false;
};

void ExpectIdentityTransform(Reader& r) {
    const float expected[10] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};  // position, rotation x y z w, scale
    for (float e : expected) EXPECT_EQ(r.F32(), e);
}

TEST(GeneratedModel, HoldsTwoRawDeflateBlocksOfTheExpectedChunks) {
    const Bytes file = ReadFileBytes("data/plume.3d");
    Reader r(file);
    EXPECT_EQ(r.Text(9), "QMR3Dv1.1");
    // Skips 28 header bytes that this test leaves unchecked; the first block's lengths follow at
    // byte 37.
    r.Take(4 + 24);
    Bytes plain[2];
    for (Bytes& block : plain) {
        const uint32_t packed = r.U32();
        const uint32_t unpacked = r.U32();
        ASSERT_GT(packed, 0u);
        ASSERT_GT(unpacked, 0u);
        // If packed runs past the file, Take gives an empty buffer, inflation reports failure and
        // the check of r.Failed() below ends the test before the blocks are parsed.
        const Inflated inflated = InflateRawStream(r.Take(packed), unpacked);
        EXPECT_TRUE(inflated.ok)
            << "each block must be raw DEFLATE of exactly P bytes decoding to exactly U bytes";
        block = inflated.bytes;
    }
    EXPECT_TRUE(r.AtEnd());
    ASSERT_FALSE(r.Failed());

    Reader first(plain[0]);
    EXPECT_EQ(first.Text(4), "HDR_");
    // Parentheses make this 24 zero bytes; braces would make two elements, 24 and 0.
    EXPECT_EQ(first.Take(24), Bytes(24, 0));
    EXPECT_EQ(first.Text(4), "INFO");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(first.U32(), 0u);
    EXPECT_EQ(first.Text(4), "TEX_");
    EXPECT_EQ(first.U32(), 0u);
    EXPECT_EQ(first.CString(), "wexa.png");
    EXPECT_TRUE(first.AtEnd());
    EXPECT_FALSE(first.Failed());

    Reader second(plain[1]);
    EXPECT_EQ(second.Text(4), "MESH");
    EXPECT_EQ(second.U32(), 0u) << "flags: geometry, no skin";
    EXPECT_EQ(second.U32(), 0u) << "node id";
    EXPECT_FALSE(second.CString().empty());
    // The id is read as an unsigned word, so FF FF FF FF becomes -1 after the cast.
    EXPECT_EQ(int32_t(second.U32()), -1) << "parent id";
    ExpectIdentityTransform(second);
    ExpectIdentityTransform(second);
    const uint32_t vertices = second.U32();
    const uint32_t faces = second.U32();
    EXPECT_EQ(vertices, 2 * assets::kFeatherSideVertices);
    EXPECT_EQ(faces, 2 * assets::kFeatherSideFaces);
    EXPECT_GE(vertices, 200u);
    EXPECT_LE(vertices, 600u);
    // Stopping on Failed() keeps a wrong count from running through up to four billion failing
    // reads. Each vertex is five floats, 20 bytes.
    for (uint32_t i = 0; i < vertices && !second.Failed(); ++i) {
        for (int k = 0; k < 5; ++k) EXPECT_TRUE(std::isfinite(second.F32()));
    }
    for (uint32_t i = 0; i < faces && !second.Failed(); ++i) {
        // A face is five words, 20 bytes: three corner indices, each below the vertex count, then
        // group and material.
        for (int k = 0; k < 3; ++k) EXPECT_LT(second.U32(), vertices);
        EXPECT_EQ(second.U32(), 0u) << "group";
        EXPECT_EQ(second.U32(), 0u) << "material";
    }
    EXPECT_EQ(second.Text(4), "ENDF");
    EXPECT_TRUE(second.AtEnd());
    EXPECT_FALSE(second.Failed());
}

}  // namespace
}  // namespace assets_test
