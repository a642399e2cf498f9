/*
 * Checks that ModelScene reads the two older formats, chooses a reader by the leading bytes and
 * leaves the scene as it was when a file is refused. The files are built in memory by the
 * model_writer helpers and either passed to LoadBytes or written to the test directory for Load.
 * Malformed files are made mostly by cutting or patching well-formed ones, so the byte offsets
 * used here depend on the headers those helpers write. The little-endian readers are tested
 * separately on known bytes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "model/little_endian.h"
#include "model/model_scene.h"
#include "model_file_writer.h"

namespace {

using namespace model_writer;

std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + name;
}

// Two faces sharing the edge from vertex 0 to vertex 1, one facing -z and the other -y. The file
// is 122 bytes long.
Bytes TwoTriangles3Dv10() {
    return Older3Dv10({{0, 0, 0, 0.5f, 0.25f}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {0, 0, 1, 0, 0}},
                      {{0, 1, 2}, {0, 3, 1}});
}

TEST(OlderFormatB, ReadsWordsWithYNegatedAndBytesAsTextureCoordinates) {
    ModelScene scene;
    // The texture word 0x80FF splits into the low byte 255, giving u = 255/255 = 1, and the high
    // byte 128, giving v = 128/255. Of the position only y changes sign, from 5 to -5.
    const Bytes file = OlderB({{3, 5, -2, 0x80FF}, {4, 5, -2, 0}, {3, 6, -2, 0}}, {{0, 1, 2}});
    ASSERT_TRUE(scene.LoadBytes(file.data(), file.size()));
    ASSERT_EQ(scene.nodes.count, 1);
    const SceneNode& node = scene.nodes.head->value;
    EXPECT_EQ(node.id, 0u);
    EXPECT_EQ(node.flags, 1u);
    ASSERT_NE(node.mesh, nullptr);
    const MeshVertex& v = node.mesh->vertices[0];
    EXPECT_EQ(v.position.x, 3.0f);
    EXPECT_EQ(v.position.y, -5.0f);
    EXPECT_EQ(v.position.z, -2.0f);
    EXPECT_FLOAT_EQ(v.uv.x, 1.0f);
    EXPECT_FLOAT_EQ(v.uv.y, 128.0f / 255.0f);
    EXPECT_EQ(v.color[3], 1.0f);
    EXPECT_STREQ(node.mesh->name, "OBJECT");
    EXPECT_EQ(node.mesh->faces[0].corners[2], &node.mesh->vertices[2]);
}

TEST(OlderFormat3Dv10, ReplacesTheMeshOfAnExistingNodeZeroAndResetsItsTransforms) {
    ModelScene scene;
    // Node 0 stands between nodes 5 and 6, so the loader has to find it by id and not by its place
    // in the list.
    scene.nodes.Append(5);
    SceneNode& zero = scene.nodes.Append(0)->value;
    // Every field set here differs from its reset value, so a field the loader forgets shows up
    // below.
    zero.position = {4, 4, 4};
    zero.rotation2 = {0, 1, 0, 0};
    zero.scale = {2, 2, 2};
    zero.infoA = 9;
    zero.mesh = new Mesh;
    scene.nodes.Append(6);

    const Bytes file = TwoTriangles3Dv10();
    ASSERT_TRUE(scene.LoadBytes(file.data(), file.size()));
    ASSERT_EQ(scene.nodes.count, 3);
    SceneNode& node = scene.nodes.head->next->value;
    // The same address as before: the existing node is refilled in place, which keeps its position
    // in the list and any reference to it.
    EXPECT_EQ(&node, &zero);
    ASSERT_NE(node.mesh, nullptr);
    EXPECT_EQ(node.mesh->vertexCount, 4);
    EXPECT_EQ(node.position.x, 0.0f);
    EXPECT_EQ(node.rotation2.w, 1.0f);
    EXPECT_EQ(node.rotation2.x, 0.0f);
    EXPECT_EQ(node.scale.y, 1.0f);
    EXPECT_EQ(node.infoA, 0u);
    EXPECT_EQ(node.flags, 1u);

    // Every face group 0, every vertex normal the normalised sum of its faces'.
    const Mesh& mesh = *node.mesh;
    EXPECT_EQ(mesh.faces[1].group, 0u);
    EXPECT_FLOAT_EQ(mesh.vertices[0].uv.x, 0.5f);
    const float h = std::sqrt(0.5f);
    // Vertex 0 lies on both faces, so (0,0,-1) + (0,-1,0) normalises to (0, -h, -h). Vertex 2 lies
    // only on the first face and keeps -z.
    EXPECT_NEAR(mesh.vertices[0].normal.y, -h, 1e-6f);
    EXPECT_NEAR(mesh.vertices[0].normal.z, -h, 1e-6f);
    EXPECT_NEAR(mesh.vertices[2].normal.z, -1.0f, 1e-6f);
}

TEST(ModelLoad, DispatchesByMagicAndReadsFromAFile) {
    const std::string path = TempPath("older.3d");
    ASSERT_TRUE(WriteFile(path, TwoTriangles3Dv10()));
    ModelScene scene;
    EXPECT_TRUE(scene.Load(path.c_str()));
    ASSERT_NE(scene.nodes.head, nullptr);
    EXPECT_EQ(scene.nodes.head->value.mesh->faceCount, 2);

    // "B!" goes to the 16-bit reader whatever follows; anything else to the
    // chunked reader, which refuses a wrong magic without touching the scene.
    const Bytes b = OlderB({{1, 2, 3, 0}, {2, 2, 3, 0}, {1, 3, 3, 0}}, {{0, 1, 2}});
    ASSERT_TRUE(WriteFile(path, b));
    EXPECT_TRUE(scene.Load(path.c_str()));
    EXPECT_EQ(scene.nodes.head->value.mesh->vertices[0].position.y, -2.0f);
    ASSERT_TRUE(WriteFile(path, Bytes{'3', 'D', 'v', '1', '.', '1', 0, 0, 0, 0}));
    EXPECT_FALSE(scene.Load(path.c_str()));
    // The refused file left the scene from the load before it: one node holding the single-face
    // mesh.
    EXPECT_EQ(scene.nodes.count, 1);
    EXPECT_EQ(scene.nodes.head->value.mesh->faceCount, 1);

    EXPECT_FALSE(scene.Load(TempPath("no-such-model.3d").c_str()));
    EXPECT_FALSE(scene.Load(nullptr));

    // Opening a named pipe waits for a writer: a reader that tried would hang,
    // and the alarm ends the test instead.
    const std::string pipe = TempPath("pipe.3d");
    std::remove(pipe.c_str());  // left by an earlier run that the alarm ended
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // If Load blocks, SIGALRM ends the whole test process after 20 seconds by its default action.
    alarm(20);
    EXPECT_FALSE(scene.Load(pipe.c_str()));
    // Cancels the alarm, which would otherwise end a later test in the same process.
    alarm(0);
    std::remove(pipe.c_str());
}

TEST(OlderFormats, MalformedFilesFailWithoutTouchingTheScene) {
    struct Case {
        const char* what;
        Bytes file;
    };
    const Bytes whole = TwoTriangles3Dv10();
    Bytes hugeCounts = TwoTriangles3Dv10();
    // Bytes 10 to 13 hold the vertex count, after six bytes of magic and one word.
    hugeCounts[10] = hugeCounts[11] = hugeCounts[12] = hugeCounts[13] = 0xFF;
    Bytes wrappingCounts = TwoTriangles3Dv10();  // 20 V + 12 F wraps in 32 bits
    // 20 * 214748365 is 2^32 + 4, and the two faces add 24, so a 32-bit sum comes out as 28 and
    // would seem to fit the file. The size check has to use wider arithmetic or divide.
    const uint32_t v = 0x0CCCCCCD;
    std::memcpy(&wrappingCounts[10], &v, 4);
    Bytes bCounts = OlderB({{1, 2, 3, 0}}, {});
    // Offset 6 is the low byte of the face count, after the two-byte magic and two 16-bit words.
    bCounts[6] = 2;  // two faces announced, none present
    // With one vertex, index 1 is the first invalid one, so that row catches a check that allows
    // an index equal to the count.
    const Case cases[] = {
        {"3Dv1.0 header cut short", Bytes(whole.begin(), whole.begin() + 14)},
        {"3Dv1.0 counts beyond the file", hugeCounts},
        {"3Dv1.0 counts that wrap", wrappingCounts},
        {"3Dv1.0 corner index at the vertex count", Older3Dv10({{0, 0, 0, 0, 0}}, {{0, 0, 1}})},
        {"B! header cut short", Bytes{'B', '!', 0, 0, 1}},
        {"B! faces beyond the file", bCounts},
        {"B! corner index past the vertex count", OlderB({{1, 2, 3, 0}}, {{0, 5, 0}})},
        {"shorter than any magic", Bytes{'B'}},
        {"empty", Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scene for each case, so that a node count of 0 shows that the failed load added
        // nothing.
        ModelScene scene;
        EXPECT_FALSE(scene.LoadBytes(c.file.data(), c.file.size()));
        EXPECT_EQ(scene.nodes.count, 0);
    }
    // Every truncation of a valid file ends cleanly and reports failure.
    for (size_t n = 0; n < whole.size(); ++n) {
        ModelScene scene;
        EXPECT_FALSE(scene.LoadBytes(whole.data(), n)) << n;
        EXPECT_EQ(scene.nodes.count, 0);
    }
}

TEST(LittleEndian, ReadersDecodeLowByteFirst) {
    // The high byte 0x92 sets the sign bit, so the 16-bit and 32-bit values also test that signed
    // results keep their bits.
    const uint8_t bytes[4] = {0x78, 0x56, 0x34, 0x92};
    EXPECT_EQ(uint32_t(ReadLE32(bytes)), 0x92345678u);
    EXPECT_EQ(DecodeLE32(bytes), ReadLE32(bytes));
    EXPECT_EQ(DecodeLE16(bytes + 2), int16_t(0x9234));
    // Read low byte first this is 0x3F800000, the bit pattern of 1.0f.
    const uint8_t one[4] = {0, 0, 0x80, 0x3F};
    EXPECT_EQ(ReadLEFloat(one), 1.0f);

    const std::string path = TempPath("values.bin");
    // Seven bytes are exactly one value of each width, 1 + 2 + 4, so the fourth read meets the end
    // of the file.
    ASSERT_TRUE(WriteFile(path, Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    uint8_t byte = 0;
    uint16_t half = 0;
    uint32_t word = 0;
    EXPECT_TRUE(ReadFileValue(&byte, 1, 1, file));
    EXPECT_TRUE(ReadFileValue(&half, 2, 1, file));
    EXPECT_TRUE(ReadFileValue(&word, 4, 1, file));
    EXPECT_FALSE(ReadFileValue(&word, 4, 1, file));  // the file has ended
    EXPECT_FALSE(ReadFileValue(&word, 3, 1, file));
    std::fclose(file);
    EXPECT_EQ(byte, 0x11);
    EXPECT_EQ(half, 0x3322);
    // Checked after the failed reads, so it also shows that they left the earlier value in place.
    EXPECT_EQ(word, 0x77665544u);
}

}  // namespace
