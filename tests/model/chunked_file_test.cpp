/*
 * Checks the compressed container around a chunk stream: a magic and zero bytes, then two blocks,
 * each with its packed size, unpacked size and raw DEFLATE data. SmallStream supplies the content,
 * the helpers pack it, and ExpectSmallStreamLoaded checks the loaded scene. Both blocks are
 * unpacked and joined before parsing, so a fault in a block leaves the scene empty, while a fault
 * in a chunk keeps the chunks before it.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "model/model_scene.h"
#include "model_file_writer.h"

namespace {

using namespace model_writer;

const std::vector<Vertex> kTriangle = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}};

Bytes SmallStream() {
    StreamWriter w;
    w.Info(1, 2, 3).Texture(4, "wexa.png");
    w.Mesh(7, kTriangle, {{0, 1, 2, 0, 3}}).Keys(7, 2, {{1, {1, 2, 3}, {}}}).End();
    return w.bytes();
}

// ASSERT macros need a void function and leave only this helper, not the calling test. They guard
// the pointers that later lines dereference.
void ExpectSmallStreamLoaded(ModelScene& scene) {
    EXPECT_EQ(scene.info[2], 3u);
    ASSERT_EQ(scene.textures.count, 1);
    EXPECT_STREQ(scene.textures.head->value.name, "wexa.png");
    ASSERT_EQ(scene.nodes.count, 1);
    const SceneNode& node = scene.nodes.head->value;
    ASSERT_NE(node.mesh, nullptr);
    EXPECT_EQ(node.mesh->faces[0].textureId1, 3);
    EXPECT_NEAR(node.mesh->vertices[1].normal.z, -1.0f, 1e-6f);
    ASSERT_EQ(node.keys.count, 1);
    EXPECT_EQ(node.keys.head->value.position->z, 3.0f);
}

// Raw DEFLATE (no zlib header) at the highest compression, as an asset tool
// would write it.
Bytes DeflateRaw(const Bytes& data) {
    z_stream z{};
    // Negative window bits select raw DEFLATE. The checks are EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can end the
    // stream; the vector is then cut to the bytes written.
    Bytes out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Sizes are written as given, without regard to the data, so that cases can announce wrong ones. A
// block without an entry in packed gets sizes alone, and a single entry in sizes ends the file
// before the second block.
Bytes FileWithBlocks(const std::vector<std::array<uint32_t, 2>>& sizes,
                     const std::vector<Bytes>& packed) {
    ByteWriter w;
    w.Text("QMR3Dv1.1").Zeros(28);
    for (size_t i = 0; i < sizes.size(); ++i) {
        w.U32(sizes[i][0]).U32(sizes[i][1]);
        if (i < packed.size()) w.Append(packed[i]);
    }
    return w.bytes;
}

TEST(ChunkedFile, ChunksMayStraddleTheTwoBlocksAtAnyPoint) {
    const Bytes stream = SmallStream();
    // Both ends count: split 0 leaves the first block empty, the full size the second.
    for (size_t split = 0; split <= stream.size(); ++split) {
        SCOPED_TRACE(split);
        const Bytes file = ChunkedFile(stream, split);
        ModelScene scene;
        ASSERT_TRUE(scene.LoadBytes(file.data(), file.size()));
        ExpectSmallStreamLoaded(scene);
    }
}

TEST(ChunkedFile, CompressedBlocksAndAFileOnDisk) {
    const Bytes stream = SmallStream();
    // INFO takes 16 bytes and the texture's tag and id 8, so 30 falls inside the name: wexa.p ends
    // the first block and ng starts the second.
    const Bytes first(stream.begin(), stream.begin() + 30),
        second(stream.begin() + 30, stream.end());
    const Bytes p1 = DeflateRaw(first), p2 = DeflateRaw(second);
    const Bytes file = FileWithBlocks({{uint32_t(p1.size()), uint32_t(first.size())},
                                       {uint32_t(p2.size()), uint32_t(second.size())}},
                                      {p1, p2});
    const std::string path = ::testing::TempDir() + "chunked.3d";
    ASSERT_TRUE(WriteFile(path, file));
    ModelScene scene;
    ASSERT_TRUE(scene.Load(path.c_str()));
    ExpectSmallStreamLoaded(scene);
    ModelScene again;
    ASSERT_TRUE(again.LoadChunked(path.c_str()));
    ExpectSmallStreamLoaded(again);
    EXPECT_EQ(g_byteStream.buffer, nullptr);
    EXPECT_EQ(g_byteStream.size, 0u);
}

TEST(ChunkedFile, BlockWithPackedBytesButNoUnpackedSizeIsNotRead) {
    // Block 1 says 8 packed bytes and 0 unpacked: its bytes are not read, so the
    // sizes of block 2 come next.
    const Bytes stream = SmallStream();
    const Bytes packed = DeflateStored(stream);
    // The eight bytes after block 1's sizes are the sizes of block 2, so skipping 8 packed bytes
    // would lose them.
    const Bytes file =
        FileWithBlocks({{8, 0}, {uint32_t(packed.size()), uint32_t(stream.size())}}, {{}, packed});
    ModelScene scene;
    ASSERT_TRUE(scene.LoadBytes(file.data(), file.size()));
    ExpectSmallStreamLoaded(scene);
}

TEST(ChunkedFile, BlockFaultsAreRefusedBeforeAnyChunkApplies) {
    const Bytes stream = SmallStream();
    const Bytes packed = DeflateStored(stream);
    const uint32_t p = uint32_t(packed.size()), u = uint32_t(stream.size());
    struct Case {
        const char* what;
        Bytes file;
    };
    // In the second case block 1 is valid, so an empty scene shows that parsing waits for both
    // blocks. The 0xFF bytes fail at once, because their first bits select DEFLATE's reserved
    // block type.
    const Case cases[] = {
        {"unpacked bytes with nothing packed", FileWithBlocks({{0, 16}, {p, u}}, {{}, packed})},
        {"second block unpacked bytes with nothing packed",
         FileWithBlocks({{p, u}, {0, 5}}, {packed})},
        {"decodes to fewer bytes than announced", FileWithBlocks({{p, u + 40}, {0, 0}}, {packed})},
        {"unpacked size beyond any DEFLATE ratio",
         FileWithBlocks({{p, 0xFFFFFFF0u}, {0, 0}}, {packed})},
        {"packed bytes beyond the file", FileWithBlocks({{p + 100, u}}, {packed})},
        {"second block's sizes missing", FileWithBlocks({{p, u}}, {packed})},
        {"garbage instead of DEFLATE data", FileWithBlocks({{8, 64}, {0, 0}}, {Bytes(8, 0xFF)})},
        {"wrong magic",
         [] {
             Bytes f = ChunkedFile(SmallStream());
             f[3] = 'X';
             return f;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelScene scene;
        EXPECT_FALSE(scene.LoadBytes(c.file.data(), c.file.size()));
        EXPECT_EQ(scene.nodes.count, 0);
        EXPECT_EQ(scene.textures.count, 0);
        EXPECT_EQ(scene.info[0], 0u);
    }
}

TEST(ChunkedFile, EveryTruncationOfAValidFileFails) {
    const Bytes file = ChunkedFile(SmallStream());
    // A bare stream may end between chunks, but the file announces its block sizes, so a cut at
    // any offset fails.
    for (size_t n = 0; n < file.size(); ++n) {
        ModelScene scene;
        EXPECT_FALSE(scene.LoadBytes(file.data(), n)) << n;
    }
    ModelScene scene;
    EXPECT_TRUE(scene.LoadBytes(file.data(), file.size()));
}

TEST(ChunkedFile, AFailedLoadKeepsTheChunksBeforeTheFault) {
    StreamWriter w;
    w.Info(1, 2, 3).Mesh(7, kTriangle, {{0, 1, 2, 0, 0}});
    // Corner 7 is out of range for three vertices. The blocks unpack correctly, so the fault
    // appears only in parsing, after node 7 and the first INFO were applied.
    w.Mesh(8, kTriangle, {{0, 1, 7, 0, 0}}).Info(9, 9, 9).End();
    const Bytes file = ChunkedFile(w.bytes());
    ModelScene scene;
    EXPECT_FALSE(scene.LoadBytes(file.data(), file.size()));
    ASSERT_EQ(scene.nodes.count, 1);
    EXPECT_EQ(scene.nodes.head->value.id, 7u);
    EXPECT_EQ(scene.info[0], 1u);
}

}  // namespace
