/*
 * Feeds byte streams built in memory to ModelScene::ParseChunkStream and checks the scene that
 * results. Parse runs the bytes from a StreamWriter or ByteWriter, and Node then finds a node by
 * id for the assertions. The first tests cover well-formed chunks and how later chunks act on
 * nodes made earlier; the rest cover malformed, cut-off or inapplicable ones. Chunk order matters:
 * a mesh chunk copies the INFO values read before it, and vertex animation needs a mesh that is
 * already there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/model_scene.h"
#include "model_file_writer.h"

namespace {

using namespace model_writer;

// Takes the bytes by value, so the buffer is gone when the caller looks at the scene. What the
// assertions read must be held by the scene itself.
bool Parse(ModelScene& scene, Bytes bytes) {
    ByteStream stream(bytes.data(), uint32_t(bytes.size()));
    return scene.ParseChunkStream(stream);
}

// Each vertex is x, y, z, u, v. For corners 0, 1, 2 the cross product of the edges is +z, but the
// loader's normals point the other way, hence the expected z of -1.
const std::vector<Vertex> kTriangle = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}};

// Linear search that returns null for an unknown id. The pointer leads into the list's own
// element, so it is valid only while the scene lives.
SceneNode* Node(ModelScene& scene, uint32_t id) {
    for (auto* node = scene.nodes.head; node != nullptr; node = node->next) {
        if (node->value.id == id) return &node->value;
    }
    return nullptr;
}

TEST(ChunkStream, MeshChunkReadsRecordGeometryAndSkin) {
    NodeRecord record;
    record.name = "feather";
    record.parentId = 3;
    record.first.position[0] = 5;
    record.first.rotation[0] = 0;
    record.first.rotation[3] = 2;  // normalised to the identity
    record.second.rotation[2] = 3;
    record.second.rotation[3] = 0;
    // One entry per vertex; each influence takes three offsets, two bone ids and one weight. The
    // entries have one, two and no influences, which covers the empty case.
    std::vector<SkinEntry> skin = {{{1, 2, 3}, {7, 0x10009}, {0.5f}}, {}, {{}, {}, {}}};
    skin[1] = {{1, 1, 1, 2, 2, 2}, {1, 2, 3, 4}, {0.25f, 0.75f}};
    StreamWriter w;
    w.Info(11, 22, 33).Mesh(7, kTriangle, {{0, 1, 2, 9, 0x30005}}, kSkin, record, &skin).End();
    ModelScene scene;
    ASSERT_TRUE(Parse(scene, w.bytes()));
    SceneNode* node = Node(scene, 7);
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->name, "feather");
    EXPECT_EQ(node->parentId, 3);
    EXPECT_EQ(node->flags, kSkin);
    EXPECT_EQ(node->infoA, 11u);
    EXPECT_EQ(node->infoB, 22u);
    EXPECT_EQ(node->rotation.w, 1.0f);
    EXPECT_EQ(node->rotation2.z, 1.0f);
    const Mesh& mesh = *node->mesh;
    EXPECT_EQ(mesh.position.x, 5.0f);
    EXPECT_EQ(mesh.name[0], '\0');
    EXPECT_EQ(mesh.vertices[1].uv.x, 1.0f);
    EXPECT_EQ(mesh.vertices[1].color[0], 1.0f);
    EXPECT_EQ(mesh.faces[0].textureId1, 5);
    EXPECT_EQ(mesh.faces[0].group, 0u);  // reset after the normals
    EXPECT_NEAR(mesh.vertices[2].normal.z, -1.0f, 1e-6f);
    EXPECT_EQ(mesh.faces[0].corners[0], &mesh.vertices[0]);
    ASSERT_NE(mesh.skin, nullptr);
    EXPECT_EQ(mesh.skin[0].count, 1);
    EXPECT_EQ(mesh.skin[0].offsets[0].z, 3.0f);
    EXPECT_EQ(mesh.skin[0].boneIdsB[0], 9);  // 16 bits kept
    EXPECT_EQ(mesh.skin[1].count, 2);
    // Bone ids come in A, B pairs, so {1, 2, 3, 4} gives influence 1 the pair 3, 4.
    EXPECT_EQ(mesh.skin[1].boneIdsA[1], 3);
    EXPECT_EQ(mesh.skin[1].weights[1], 0.75f);
    EXPECT_EQ(mesh.skin[2].count, 0);
}

TEST(ChunkStream, EdgeCases) {
    // ANI2: x bits 1023, y bits 0, z bits 512 between (0, 0, 0) and (2, 4, 6).
    {
        StreamWriter w;
        w.Mesh(1, kTriangle, {{0, 1, 2, 0, 0}});
        // Each position is one word with ten bits per axis, x highest, scaled as low + bits / 1023
        // * (high - low). So x is 1023 / 1023 * 2 = 2 and z is 512 / 1023 * 6, about 3.003. The
        // frames hold one vertex while the mesh has three; the counts need not agree.
        w.Ani2(1, {9, 8, 7}, {0, 0, 0}, {2, 4, 6}, {{1023u << 20 | 0u << 10 | 512u}, {0}}, 1).End();
        ModelScene scene;
        ASSERT_TRUE(Parse(scene, w.bytes()));
        const SceneNode& node = *Node(scene, 1);
        const Mesh& mesh = *node.mesh;
        EXPECT_FLOAT_EQ(mesh.frames[0][0].position.x, 2.0f);
        EXPECT_FLOAT_EQ(mesh.frames[0][0].position.y, 0.0f);
        EXPECT_FLOAT_EQ(mesh.frames[0][0].position.z, 6.0f * 512.0f / 1023.0f);
        EXPECT_EQ(mesh.frameCount, 2);
        EXPECT_EQ(mesh.currentFrame, 0);
        EXPECT_EQ(node.animValue, 3u);
        EXPECT_EQ(node.morphFrames, 2u);
        ASSERT_NE(mesh.animationBlob, nullptr);
        EXPECT_EQ(mesh.animationBlob[2], 7);
        EXPECT_EQ(mesh.animationBlob[3], 0);  // the extra byte
    }
    // Keys merge across chunks: frame 10 takes the rotation of the first chunk
    // and the position of the second; frame 0 keeps position 0, 0, 0.
    {
        StreamWriter w;
        // The third INFO value reaches the node as animValue when a key chunk is read.
        w.Info(0, 0, 44);
        // Flag 1 marks keys with only a rotation, flag 2 keys with only a position. Three keys are
        // written, but frame 10 occurs twice, so two remain.
        w.Keys(2, 1, {{0, {}, {0, 0, 0, 2}}, {10, {}, {0, 1, 0, 0}}});
        w.Keys(2, 2, {{10, {4, 5, 6}, {}}}).End();
        ModelScene scene;
        ASSERT_TRUE(Parse(scene, w.bytes()));
        SceneNode& node = *Node(scene, 2);
        EXPECT_EQ(node.animValue, 44u);
        ASSERT_EQ(node.keys.count, 2);
        const AnimKey& first = node.keys.head->value;
        const AnimKey& ten = node.keys.tail->value;
        EXPECT_EQ(first.frame, 0u);
        EXPECT_EQ(first.rotation->w, 1.0f);
        EXPECT_EQ(first.position->x, 0.0f);
        EXPECT_EQ(ten.frame, 10u);
        EXPECT_EQ(ten.rotation->y, 1.0f);
        EXPECT_EQ(ten.position->y, 5.0f);
    }
    // A key with neither flag: position (1, 2, 3), rotation (0, 0, 0, 1).
    // A position-only key gives a fresh key the identity rotation.
    {
        StreamWriter w;
        // Flag 0 stores both values. Frame 6 matches no existing key, so the second chunk adds one
        // at the tail.
        w.Keys(3, 0, {{5, {1, 2, 3}, {0, 0, 0, 1}}}).Keys(3, 2, {{6, {7, 8, 9}, {}}});
        ModelScene scene;
        ASSERT_TRUE(Parse(scene, w.bytes()));
        const AnimKey& key = Node(scene, 3)->keys.head->value;
        EXPECT_EQ(key.position->z, 3.0f);
        EXPECT_EQ(key.rotation->w, 1.0f);
        EXPECT_EQ(key.rotation->x, 0.0f);
        EXPECT_EQ(Node(scene, 3)->keys.tail->value.rotation->w, 1.0f);
    }
    // NODEFLAG_NO_GEOMETRY updates flags, scene values and record, keeps the mesh.
    {
        StreamWriter w;
        // INFO comes after the first mesh chunk, so infoA can become 5 only if the second chunk,
        // which brings no geometry, still copies the scene values.
        w.Mesh(4, kTriangle, {{0, 1, 2, 0, 0}}).Info(5, 6, 7);
        NodeRecord renamed;
        renamed.name = "again";
        w.Mesh(4, {}, {}, kNoGeometry, renamed);
        ModelScene scene;
        ASSERT_TRUE(Parse(scene, w.bytes()));
        SceneNode& node = *Node(scene, 4);
        EXPECT_EQ(node.flags, kNoGeometry);
        EXPECT_EQ(node.infoA, 5u);
        EXPECT_STREQ(node.name, "again");
        ASSERT_NE(node.mesh, nullptr);
        EXPECT_EQ(node.mesh->vertexCount, 3);
    }
    // No ENDF: parsing stops at the end of the stream. Unknown tags are skipped
    // four bytes at a time, ENDF ends the loop whatever follows.
    {
        StreamWriter w;
        w.Info(1, 2, 3).Raw({'J', 'U', 'N', 'K'}).Header().Material(10);
        ModelScene scene;
        EXPECT_EQ(scene.info[0], 0u);  // zero before any INFO chunk
        ASSERT_TRUE(Parse(scene, w.bytes()));
        EXPECT_EQ(scene.info[2], 3u);
        ASSERT_EQ(scene.materials.count, 1);
        EXPECT_EQ(scene.materials.head->value.bytes[51], 61);
        StreamWriter after;
        // The same scene is parsed into again. info[0] stays 1 from the first stream, so a new
        // parse does not clear it and the INFO after ENDF is not read.
        after.End().Info(9, 9, 9);
        ASSERT_TRUE(Parse(scene, after.bytes()));
        EXPECT_EQ(scene.info[0], 1u);
    }
    // TEX_ gives the defaults; TE2_ every value of the chunk.
    {
        StreamWriter w;
        const float f[4] = {1, 2, 3, 4};
        float matrix[16];
        for (int i = 0; i < 16; ++i) matrix[i] = float(i);
        w.Texture(12, "wexa.png").Texture2(13, "bump.png", -1, 2, f, matrix);
        ModelScene scene;
        ASSERT_TRUE(Parse(scene, w.bytes()));
        ASSERT_EQ(scene.textures.count, 2);
        const TextureRecord& tex = scene.textures.head->value;
        EXPECT_EQ(tex.id, 12u);
        EXPECT_STREQ(tex.name, "wexa.png");
        EXPECT_EQ(tex.a, 8);
        EXPECT_EQ(tex.b, 8);
        EXPECT_EQ(tex.f0 + tex.f1, 0.0f);
        EXPECT_EQ(tex.f2, 1.0f);
        EXPECT_EQ(tex.f3, 1.0f);
        EXPECT_EQ(tex.matrix.m[5], 1.0f);
        EXPECT_EQ(tex.matrix.m[4], 0.0f);
        const TextureRecord& full = scene.textures.tail->value;
        EXPECT_EQ(full.a, -1);
        EXPECT_EQ(full.f3, 4.0f);
        EXPECT_EQ(full.matrix.m[15], 15.0f);
    }
    // Nodes keep the order of first mention; cameras and lights set flags and record.
    {
        StreamWriter w;
        NodeRecord cam;
        cam.name = "camera";
        // The mesh chunk names id 7 again and reuses the camera's node, so three chunks give two
        // nodes and 7 stays ahead of 3.
        w.Camera(7, 2, cam).Light(3, kVertexAnim).Mesh(7, kTriangle, {{0, 1, 2, 0, 0}}).End();
        ModelScene scene;
        ASSERT_TRUE(Parse(scene, w.bytes()));
        ASSERT_EQ(scene.nodes.count, 2);
        EXPECT_EQ(scene.nodes.head->value.id, 7u);
        EXPECT_EQ(scene.nodes.tail->value.id, 3u);
        EXPECT_EQ(scene.nodes.tail->value.flags, kVertexAnim);
        EXPECT_STREQ(scene.nodes.head->value.name, "node");  // the mesh chunk's record
        EXPECT_NE(scene.nodes.head->value.mesh, nullptr);
    }
    // A negative vertex count ends the chunk: no new mesh; the next bytes are
    // read as a tag. ANI3 and ANIM frames hold floats as stored.
    {
        StreamWriter w;
        w.Mesh(5, kTriangle, {{0, 1, 2, 0, 0}});
        // Written by hand because the chunk must stop right after the count of -1: no face count
        // follows, and the next four bytes are the ANI3 tag.
        w.w.Text("MESH").U32(0).U32(5);
        WriteRecord(w.w, NodeRecord{});
        w.w.I32(-1);
        w.Ani3(5, {}, {{1, 2, 3, 4, 5, 6}}, 2).MorphAnim(5, 77, {{7, 8, 9}, {1, 1, 1}}, 1).End();
        ModelScene scene;
        ASSERT_TRUE(Parse(scene, w.bytes()));
        const SceneNode& node = *Node(scene, 5);
        ASSERT_NE(node.mesh, nullptr);
        EXPECT_EQ(node.mesh->vertexCount, 3);
        EXPECT_EQ(node.mesh->frameCount, 2);
        EXPECT_EQ(node.mesh->frames[1][0].position.x, 1.0f);
        EXPECT_EQ(node.mesh->frames[0][0].position.z, 9.0f);
        EXPECT_EQ(node.mesh->animationBlob, nullptr);
        EXPECT_EQ(node.animValue, 77u);
        EXPECT_EQ(node.morphFrames, 2u);
    }
    // ANI2 and ANI3 without the vertex-animation flag read 16 bytes and give
    // frames of no entries.
    {
        StreamWriter w;
        w.Mesh(6, kTriangle, {{0, 1, 2, 0, 0}}).Ani3(6, {}, {{}, {}, {}}, 0, 0).Info(1, 1, 1).End();
        ModelScene scene;
        ASSERT_TRUE(Parse(scene, w.bytes()));
        const SceneNode& node = *Node(scene, 6);
        EXPECT_EQ(node.mesh->frameCount, 3);
        EXPECT_EQ(node.mesh->frameVertexCount, 0);
        EXPECT_EQ(node.animValue, 0u);
        EXPECT_EQ(scene.info[0], 1u);
    }
}

TEST(ChunkStream, WeldFlagChoosesWeldedNormals) {
    // Vertices 0 and 3 share a position, as do 2 and 4. The first triangle lies in the plane z = 0
    // and the second in x = 0, so without welding the normals at 0 and 3 have x values of 0 and
    // plus or minus 1; welding makes them equal.
    const std::vector<Vertex> seam = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0},
                                      {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}};
    StreamWriter w;
    w.Mesh(1, seam, {{0, 1, 2, 0, 0}, {3, 5, 4, 0, 0}});
    for (uint8_t weld : {0, 1}) {
        ModelScene scene;
        scene.weldNormals = weld;
        ASSERT_TRUE(Parse(scene, w.bytes()));
        const Mesh& mesh = *scene.nodes.head->value.mesh;
        EXPECT_EQ(mesh.vertices[0].normal.x == mesh.vertices[3].normal.x, weld == 1);
    }
}

// One malformed chunk after a valid one: the load fails, the valid chunk stays,
// the bad one leaves no trace.
TEST(ChunkStream, FaultsAreRefusedAndKeepEarlierChunks) {
    // Builds a mesh chunk whose counts can disagree with the bytes that follow. No valid chunk
    // here uses id 9, so a node left behind would raise the node count above 1.
    auto mesh = [](int32_t vertices, int32_t faces, const Bytes& tail = {}) {
        ByteWriter w;
        w.Text("MESH").U32(0).U32(9);
        WriteRecord(w, NodeRecord{});
        w.I32(vertices).I32(faces).Append(tail);
        return w.bytes;
    };
    ByteWriter badIndex;
    {
        StreamWriter s;
        s.Mesh(9, kTriangle, {{0, 1, 3, 0, 0}});
        badIndex.bytes = s.bytes();
    }
    ByteWriter unterminated;
    unterminated.Text("TEX_").U32(1).Text("name-without-end");
    ByteWriter longName;
    longName.Text("TEX_").U32(1).Text(std::string(2048, 'n')).U8(0);
    ByteWriter manyInfluences;
    {
        std::vector<SkinEntry> skin(3);
        skin[1].weights.assign(33, 0.1f);
        skin[1].offsets.assign(99, 0.0f);
        skin[1].bones.assign(66, 0);
        StreamWriter s;
        s.Mesh(9, kTriangle, {{0, 1, 2, 0, 0}}, kSkin, NodeRecord{}, &skin);
        manyInfluences.bytes = s.bytes();
    }
    ByteWriter manyFrames;
    // The flag word is 0, so no frame data is due and the count of 513 is the only fault.
    manyFrames.Text("ANI3").U32(1).U32(513).U32(0).U32(0);
    ByteWriter manyMorphFrames;
    manyMorphFrames.Text("ANIM").U32(1).U32(513).U32(0).U32(kVertexAnim).U32(0).U32(0);
    ByteWriter hugeKeys;
    // 0x40000000 keys times any key size that is a multiple of four bytes is a multiple of 2^32,
    // so a size check in 32-bit arithmetic would see 0 and let the count through.
    hugeKeys.Text("ANIM").U32(1).U32(0x40000000).U32(0).U32(1).Zeros(40);
    ByteWriter hugeFrames;
    // 512 frames stay below the count refused above, so the vertex count is at issue: 512 x
    // 0x7FFFFFFF is close to 2^40 and does not fit in 32 bits.
    hugeFrames.Text("ANI2")
        .U32(1)
        .U32(512)
        .U32(0)
        .U32(kVertexAnim)
        .U32(0)
        .U32(0x7FFFFFFF)
        .Zeros(24);
    ByteWriter hugeBlob;
    // Added to a 32-bit position, this length would wrap round to 16 bytes before it, so it has to
    // be compared with the bytes that are left.
    hugeBlob.Text("ANI3").U32(1).U32(1).U32(0).U32(kVertexAnim).U32(0xFFFFFFF0).U32(0);
    ByteWriter cutTag;
    cutTag.Text("IN");
    ByteWriter cutInfo;
    // Two of the three values. The first is 1, so info[0] staying 4 shows that a cut INFO does not
    // store what it did read.
    cutInfo.Text("INFO").U32(1).U32(2);

    struct Case {
        const char* what;
        Bytes chunk;
        bool last = false;  // a cut-off chunk ends the stream
    };
    const Case cases[] = {
        {"vertex count beyond the stream", mesh(0x7FFFFFFF, 0)},
        {"face count beyond the stream", mesh(3, 0x10000000)},
        {"negative face count", mesh(0, -1)},
        {"corner index at the vertex count", badIndex.bytes},
        {"name without a terminator", unterminated.bytes, true},
        {"name longer than 2047 characters", longName.bytes},
        {"33 skin influences", manyInfluences.bytes},
        {"513 frames", manyFrames.bytes},
        {"513 vertex-animation frames", manyMorphFrames.bytes},
        {"more keys than the stream holds", hugeKeys.bytes},
        {"frames x vertices beyond the stream", hugeFrames.bytes},
        {"animation block beyond the stream", hugeBlob.bytes},
        {"tag cut off", cutTag.bytes, true},
        {"body cut off", cutInfo.bytes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamWriter w;
        w.Mesh(1, kTriangle, {{0, 1, 2, 0, 0}}).Info(4, 5, 6).Raw(c.chunk);
        // Nothing after the fault may be read, so info[0] must not become 7. Cut-off cases get
        // nothing appended, because the next bytes would complete them: the cut INFO would take
        // the following tag as its third value.
        if (!c.last) w.Info(7, 7, 7).End();
        ModelScene scene;
        EXPECT_FALSE(Parse(scene, w.bytes()));
        ASSERT_EQ(scene.nodes.count, 1);
        EXPECT_NE(scene.nodes.head->value.mesh, nullptr);
        EXPECT_EQ(scene.info[0], 4u);
        EXPECT_EQ(scene.textures.count, 0);
    }
}

// These chunks make the result false but, unlike the faults above, do not stop the parse, so the
// last INFO still applies. Node 8 was never mentioned and is not created; node 9 exists from its
// camera chunk but has no mesh and gets no frames.
TEST(ChunkStream, VertexAnimationForANodeWithoutAMeshIsPassedOver) {
    StreamWriter w;
    w.Ani3(8, {1, 2}, {{1, 2, 3}}, 1).Camera(9, 0).Ani2(9, {}, {0, 0, 0}, {1, 1, 1}, {{5}}, 1);
    w.MorphAnim(9, 1, {{1, 2, 3}}, 1).Info(3, 3, 3).End();
    ModelScene scene;
    EXPECT_FALSE(Parse(scene, w.bytes()));
    EXPECT_EQ(scene.nodes.count, 1);  // only the camera's node
    EXPECT_EQ(scene.nodes.head->value.mesh, nullptr);
    EXPECT_EQ(scene.nodes.head->value.morphFrames, 0u);
    EXPECT_EQ(scene.info[0], 3u);  // parsing went on
}

// Every truncation of a small valid stream ends cleanly, and each one that
// cuts a chunk reports failure.
TEST(ChunkStream, EveryTruncationEndsCleanly) {
    std::vector<SkinEntry> skin = {{{1, 2, 3}, {1, 2}, {1}}, {}, {}};
    StreamWriter w;
    w.Header().Info(1, 2, 3).Texture(1, "t").Material(0);
    w.Mesh(1, kTriangle, {{0, 1, 2, 0, 0}}, kSkin, NodeRecord{}, &skin);
    w.Ani2(1, {1}, {0, 0, 0}, {1, 1, 1}, {{1, 2, 3}}, 3).Keys(1, 0, {{0, {1, 2, 3}, {0, 0, 0, 1}}});
    w.Camera(2, 0).Light(3, 0).End();
    const Bytes whole = w.bytes();
    std::vector<size_t> boundaries;
    // Starts at 0, as an empty stream is valid; the full length is parsed separately at the end.
    for (size_t n = 0; n < whole.size(); ++n) {
        Bytes part(whole.begin(), whole.begin() + long(n));
        ModelScene scene;
        ByteStream stream(part.data(), uint32_t(part.size()));
        // The stream may end where a tag would begin: at offset 0 and at the starts of the nine
        // later chunks, the last being ENDF.
        if (scene.ParseChunkStream(stream)) boundaries.push_back(n);
    }
    // Only cuts between chunks succeed: before each of the ten chunks' tags.
    EXPECT_EQ(boundaries.size(), 10u);
    ModelScene scene;
    EXPECT_TRUE(Parse(scene, whole));
}

}  // namespace
