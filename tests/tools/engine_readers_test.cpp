// The committed data read by the engine's own readers, as the demo reads them:
// the images through LoadPng, the feather through ModelScene::Load followed by
// the demo's blend-weight set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "asset_generator/feather_model.h"
#include "image/deflate.h"
#include "image/png_reader.h"
#include "image/texture_pixels.h"
#include "model/model_scene.h"
#include "tools/png_chunks.h"

namespace assets_test {
namespace {

// Owns one image decoded by LoadPng for the length of a test. ok holds LoadPng's result and has to
// be checked before the pixels are read.
struct EngineImage {
    DecodedImage image{};
    bool ok = false;
    EngineImage(const char* path, uint8_t alphaMode) { ok = LoadPng(path, &image, alphaMode); }
    // The pixels are released with free, and the destructor also runs when a failed ASSERT returns
    // from the test early.
    ~EngineImage() { std::free(image.pixels); }
    // A copy would hold the same pixel pointer and free it a second time, so copying is ruled out.
    EngineImage(const EngineImage&) = delete;
    EngineImage& operator=(const EngineImage&) = delete;
};

TEST(EngineReaders, LoadPngGivesTheRowsLibpngGives) {
    for (const char* path : {"data/wexa.png", "data/bump.png", "data/phong.png", "data/fond.png"}) {
        SCOPED_TRACE(path);
        const LibpngImage reference = ReadWithLibpng(ReadFileBytes(path));
        ASSERT_TRUE(reference.ok) << reference.error;
        const EngineImage engine(path, ALPHA_OPAQUE);
        ASSERT_TRUE(engine.ok);
        ASSERT_EQ(engine.image.width, reference.width);
        ASSERT_EQ(engine.image.height, reference.height);
        EXPECT_EQ(engine.image.isGrey, reference.channels == 1 ? 1u : 0u);
        EXPECT_EQ(engine.image.hasAlpha, 0u);
        const size_t pixels = size_t(reference.width) * reference.height;
        // Mismatches are counted and checked once, so a wrong decoder gives one failure per image
        // instead of up to 262144 for a 512 x 512 one.
        size_t mismatches = 0;
        for (size_t i = 0; i < pixels; ++i) {
            if (reference.channels == 1) {
                mismatches += engine.image.pixels[i] != reference.pixels[i];
            } else {
                // Colour pixels take four bytes from the engine and three from libpng: pixel 10 is
                // bytes 40 to 43 here and 30 to 32 there. With ALPHA_OPAQUE the fourth byte has to
                // be 255.
                const uint8_t* e = &engine.image.pixels[i * 4];
                const uint8_t* r = &reference.pixels[i * 3];
                mismatches += e[0] != r[0] || e[1] != r[1] || e[2] != r[2] || e[3] != 255;
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

// The feather's alpha as the demo makes it: luminance alpha on reading, then the
// alpha test keeps what lies above 64, at full size and on the mip levels.
TEST(EngineReaders, FeatherIsLacyAndOpaqueEnoughAfterLuminanceAlpha) {
    const EngineImage feather("data/wexa.png", ALPHA_LUMINANCE);
    ASSERT_TRUE(feather.ok);
    const uint32_t n = feather.image.width;
    ASSERT_EQ(feather.image.height, n);
    const std::vector<uint8_t> rgba(feather.image.pixels, feather.image.pixels + size_t(n) * n * 4);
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
            // The outer five pixels on each side have to be fully transparent; for n = 256 these
            // are columns and rows 0 to 4 and 251 to 255.
            if (x <= 4 || y <= 4 || x >= n - 5 || y >= n - 5) {
                EXPECT_EQ(a, 0) << "border pixel " << x << ", " << y;
            }
        }
        // The span runs from the first kept pixel to the last, gaps included: kept pixels at 40,
        // 41 and 219 give 219 - 40 + 1 = 180.
        if (first >= 0) widestSpan = std::max(widestSpan, uint32_t(last - first + 1));
    }
    const double total = double(n) * n;
    RecordProperty("transparent_percent", int(100 * transparent / total));
    RecordProperty("kept_percent", int(100 * kept / total));
    // For 256 x 256 = 65536 pixels the limits ask for at least 19661 transparent pixels and
    // between 13108 and 36044 kept ones. Pixels with alpha 1 to 64 count in neither group.
    EXPECT_GE(transparent / total, 0.30);
    EXPECT_GE(kept / total, 0.20);
    EXPECT_LE(kept / total, 0.55);
    EXPECT_GE(widestSpan, 2 * n / 3);

    // The 32 x 32 mip level: the vanes' cores, half-way out on both sides, still
    // pass the alpha test.
    std::vector<uint8_t> level = rgba;
    uint32_t side = n;
    // side is the edge of the level being halved, so the result measures side / 2; three steps
    // take 256 to 128, 64 and 32.
    for (int step = 0; step < 3; ++step, side /= 2) {
        uint8_t* halved = HalveImage(level.data(), side, side, 4);
        ASSERT_NE(halved, nullptr);
        level.assign(halved, halved + size_t(side / 2) * (side / 2) * 4);
        delete[] halved;
    }
    ASSERT_EQ(side, 32u);
    for (double v : {0.35, 0.45, 0.55, 0.65}) {
        for (double u : {0.30, 0.70}) {
            // Truncation picks the texel that holds the point: at side 32, u 0.30 and 0.70 give
            // columns 9 and 22, and v 0.35 to 0.65 give rows 11, 14, 17 and 20.
            const uint32_t x = uint32_t(u * side), y = uint32_t(v * side);
            EXPECT_GT(level[(size_t(y) * side + x) * 4 + 3], 64) << "at u " << u << ", v " << v;
        }
    }
}

// Reads four bytes, lowest first, and checks no bounds: the caller has to make sure that at + 4
// lies within the buffer. Bytes 2C 01 00 00 give 300.
uint32_t LittleEndian32(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The two packed blocks of the model file, each decoded by the engine's own
// decoder: P must be the exact length of the stream and U what it yields.
TEST(EngineReaders, FeatherModelBlocksDecodeExactlyWithTheEngineDecoder) {
    const Bytes file = ReadFileBytes("data/plume.3d");
    // The first block's lengths start at byte 37, after a 9-byte tag and 28 more header bytes that
    // this test skips.
    size_t at = 9 + 4 + 24;
    for (int block = 0; block < 2; ++block) {
        SCOPED_TRACE("block " + std::to_string(block + 1));
        ASSERT_LE(at + 8, file.size());
        const uint32_t packed = LittleEndian32(file, at);
        const uint32_t unpacked = LittleEndian32(file, at + 4);
        at += 8;
        ASSERT_LE(at + packed, file.size());
        const Bytes data(file.begin() + at, file.begin() + at + packed);
        at += packed;

        // The 64 spare bytes let a stream that yields too much show up as end > unpacked rather
        // than stop at the expected length.
        Bytes out(unpacked + 64);
        InflateReport report;
        // The decoder's output limit is a global, so it is set anew for each block's buffer before
        // Inflate runs.
        g_inflateLimit = uint32_t(out.size());
        const uint32_t end =
            Inflate(data.data(), packed, out.data(), uint32_t(out.size()), 0, &report);
        EXPECT_EQ(report.status, INFLATE_DONE);
        EXPECT_EQ(end, unpacked);
        // Rounding up turns a bit position into a byte count: a stopBit of 17 means 3 bytes are in
        // use. A larger packed length would point to unused bytes after the stream.
        EXPECT_EQ((report.stopBit + 7) / 8, packed) << "the stream should end in its last byte";

        const PackedBlock record{DELTA_NONE, packed, unpacked, data.data()};
        uint8_t* plain = UnpackBlock(&record);
        ASSERT_NE(plain, nullptr);
        EXPECT_TRUE(std::equal(plain, plain + unpacked, out.begin()));
        std::free(plain);
    }
    EXPECT_EQ(at, file.size());
}

float Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

TEST(EngineReaders, FeatherModelLoadsAsTheDemoUsesIt) {
    ModelScene scene;
    scene.weldNormals = 0;
    ASSERT_TRUE(scene.Load("data/plume.3d"));
    ASSERT_NE(scene.nodes.head, nullptr);
    const SceneNode& node = scene.nodes.head->value;
    EXPECT_EQ(node.id, 0u);
    EXPECT_EQ(node.parentId, -1);
    for (const Quaternion& q : {node.rotation, node.rotation2}) {
        EXPECT_EQ(q.w, 1.0f);
        EXPECT_EQ(q.x, 0.0f);
        EXPECT_EQ(q.y, 0.0f);
        EXPECT_EQ(q.z, 0.0f);
    }
    Mesh* mesh = node.mesh;
    ASSERT_NE(mesh, nullptr);
    const int32_t side = int32_t(assets::kFeatherSideVertices);
    ASSERT_EQ(mesh->vertexCount, 2 * side);
    ASSERT_EQ(mesh->faceCount, 2 * int32_t(assets::kFeatherSideFaces));
    ASSERT_NE(scene.textures.head, nullptr);
    EXPECT_STREQ(scene.textures.head->value.name, "wexa.png");

    float lowZ = 1e9f, highZ = -1e9f;
    for (int32_t i = 0; i < mesh->vertexCount; ++i) {
        const MeshVertex& v = mesh->vertices[i];
        lowZ = std::min(lowZ, v.position.z);
        highZ = std::max(highZ, v.position.z);
        EXPECT_GE(v.uv.x, 0.0f);
        EXPECT_LE(v.uv.x, 1.0f);
        EXPECT_GE(v.uv.y, 0.0f);
        EXPECT_LE(v.uv.y, 1.0f);
        const float length = v.normal.Length();
        EXPECT_TRUE(std::isfinite(length)) << "vertex " << i;
        EXPECT_NEAR(length, 1.0f, 1e-4f) << "vertex " << i;
    }
    EXPECT_FLOAT_EQ(lowZ, -assets::kFeatherLength);
    EXPECT_FLOAT_EQ(highZ, 0.0f);

    // Front and back: the back vertices are the front's twins with opposite
    // normals; each back face is its front face's first corner followed by the
    // other two swapped. The front faces up.
    const int32_t frontFaces = mesh->faceCount / 2;
    // Front vertices fill indices 0 to side - 1 and back vertices follow in the same order, so
    // vertex i has its twin at i + side.
    for (int32_t i = 0; i < side; ++i) {
        const MeshVertex& front = mesh->vertices[i];
        const MeshVertex& back = mesh->vertices[i + side];
        EXPECT_EQ(front.position.x, back.position.x);
        EXPECT_EQ(front.position.z, back.position.z);
        EXPECT_NEAR(front.normal.x, -back.normal.x, 1e-6f) << "vertex " << i;
        EXPECT_NEAR(front.normal.y, -back.normal.y, 1e-6f) << "vertex " << i;
        EXPECT_NEAR(front.normal.z, -back.normal.z, 1e-6f) << "vertex " << i;
        EXPECT_GT(front.normal.y, 0.5f) << "vertex " << i;
    }
    // Swapping the last two corners reverses the winding: a front face 0, 1, 2 pairs with the back
    // face side, side + 2, side + 1.
    for (int32_t f = 0; f < frontFaces; ++f) {
        const MeshFace& front = mesh->faces[f];
        const MeshFace& back = mesh->faces[f + frontFaces];
        EXPECT_EQ(back.indices[0], front.indices[0] + side);
        EXPECT_EQ(back.indices[1], front.indices[2] + side);
        EXPECT_EQ(back.indices[2], front.indices[1] + side);
        EXPECT_EQ(front.textureId1, 0);
        EXPECT_GT(Dot(front.normal, Vector3{0.0f, 1.0f, 0.0f}), 0.5f) << "face " << f;
    }
    // The surface is curved, so the normals vary.
    EXPECT_LT(Dot(mesh->vertices[0].normal, mesh->vertices[side - 1].normal), 0.999f);

    // The demo's blend weights: ring weight from z, feather weight its complement.
    mesh->ClearMarks();
    ASSERT_TRUE(mesh->GenerateTexCoords(0, TEXGEN_Z));
    for (int32_t i = 0; i < mesh->vertexCount; ++i) {
        MeshVertex& v = mesh->vertices[i];
        const float ring = v.generated[0];
        const float feather = 1.0f - ring;
        EXPECT_GE(ring, 0.0f);
        EXPECT_LE(ring, 1.0f);
        EXPECT_GE(feather, 0.0f);
        EXPECT_LE(feather, 1.0f);
        EXPECT_NEAR(ring, v.uv.y, 1e-6f)
            << "the image's root must lie on the mesh's root, vertex " << i;
        // At the root, z = 0, the ring has to take over fully; an exact 1 leaves a feather weight
        // of exactly 0.
        if (v.position.z == 0.0f) {
            EXPECT_EQ(ring, 1.0f);
            EXPECT_EQ(feather, 0.0f);
        }
    }
}

}  // namespace
}  // namespace assets_test
