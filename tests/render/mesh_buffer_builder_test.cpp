// The mesh-to-container builder on small fixture meshes, in both pool modes.
#include <cmath>

#include "engine/engine_context.h"
#include "model/mesh.h"
#include "render/container_fixture.h"
#include "render/mesh_buffer_builder.h"

namespace {

// Turns literal face lists into meshes, builds a container from each through BuildMeshBuffers, and
// compares what landed in the buffers and draw ranges with values worked out by hand. MakeMesh
// gives vertices positions and attributes computed from their number, so a value read back tells
// which mesh vertex it came from. The fixture's Build makes the container and keeps it until
// tear-down; ReadVertices, Indices and Ranges then bring its contents back for comparison. Vertex
// attributes are read at literal byte offsets, so a changed vertex layout needs new offsets here.
// The tests are parameterised by pool mode, with the same expected values in both.
struct FaceSpec {
    std::uint32_t a, b, c;
    std::uint32_t group = 0;
    std::int16_t t1 = 0;
    std::int16_t t2 = 0;
    std::uint8_t layer = 0;
};

// Both pairs are half-open: {3, 6, ...} covers indices 3, 4 and 5, and a range over vertices 0 to
// 3 has endVertex 4. Rows fill the fields by position, and the group comes last here but right
// after the corners in FaceSpec.
struct RangeSpec {
    std::uint32_t firstIndex, endIndex, lowVertex;
    std::int32_t endVertex;
    std::int16_t t1, t2, layer, group;
    bool operator==(const RangeSpec&) const = default;
};

// Lets a failed comparison print the fields by name instead of raw bytes; gtest finds it because
// it sits in the same namespace as RangeSpec.
std::ostream& operator<<(std::ostream& out, const RangeSpec& r) {
    return out << "{" << r.firstIndex << "," << r.endIndex << "," << r.lowVertex << ","
               << r.endVertex << " t1=" << r.t1 << " t2=" << r.t2 << " layer=" << r.layer
               << " group=" << r.group << "}";
}

// Vertex v sits at x = v, has uv (v / 8, v / 16), second uv (0.25, 0.5) and
// colour (v / 10, 0.5, 1, 0.25).
void MakeMesh(Mesh& mesh, std::int32_t vertexCount, const std::vector<FaceSpec>& faces) {
    // A failed ASSERT returns from MakeMesh only; the calling test goes on with the mesh as it
    // stands.
    ASSERT_TRUE(mesh.AllocateArrays(vertexCount, std::int32_t(faces.size())));
    for (std::int32_t v = 0; v < vertexCount; ++v) {
        MeshVertex& vertex = mesh.vertices[v];
        vertex.position = {float(v), 1.0f, 2.0f};
        vertex.uv = {float(v) / 8, float(v) / 16};
        vertex.secondUv = {0.25f, 0.5f};
        vertex.color[0] = float(v) / 10;
        vertex.color[1] = 0.5f;
        vertex.color[2] = 1.0f;
        vertex.color[3] = 0.25f;
    }
    for (std::size_t f = 0; f < faces.size(); ++f) {
        MeshFace& face = mesh.faces[f];
        // Corners are copied without a range check, so that a row can name a vertex the mesh
        // lacks, such as 9 in a mesh of 4.
        face.indices[0] = faces[f].a;
        face.indices[1] = faces[f].b;
        face.indices[2] = faces[f].c;
        face.group = faces[f].group;
        face.textureId1 = faces[f].t1;
        face.textureId2 = faces[f].t2;
        face.layer = faces[f].layer;
    }
    mesh.LinkFaceVertices();
}

// Gives each test an engine on the base fixture's device and owns the containers made through
// Build, so test bodies never free one themselves.
class MeshBufferBuilderTest : public ContainerPoolTest {
protected:
    void SetUp() override {
        ContainerPoolTest::SetUp();
        // Has to follow the base set-up, which provides the device that the builder reaches
        // through the engine.
        engine.device = device;
    }
    void TearDown() override {
        ContainerPoolTest::TearDown();
        FreeTextureManagers(engine);
    }
    VertexBufferContainer* Build(Mesh& mesh, std::uint32_t flags) {
        VertexBufferContainer* c = BuildMeshBuffers(&engine, &mesh, flags);
        // Null is a valid answer, for a mesh without faces, and is passed on to the test without
        // being recorded.
        if (c != nullptr) containers.emplace_back(c);
        return c;
    }
    // Follows the list from its head, so comparing the result checks the order of the ranges as
    // well as their contents. The swap and third texture ids are not copied; the page placement
    // test reads them from the node directly.
    static std::vector<RangeSpec> Ranges(VertexBufferContainer& c) {
        std::vector<RangeSpec> out;
        for (auto* node = c.drawRanges.head; node != nullptr; node = node->next) {
            const DrawRange& r = node->value;
            out.push_back({r.firstIndex, r.endIndex, r.lowVertex, r.endVertex, r.firstTextureId,
                           r.secondTextureId, r.layer, r.faceGroup});
        }
        return out;
    }
    // Copies the bytes out because an offset need not be aligned for T. A value that would run
    // past the end is not read and comes back as zero: a float at offset 22 of 24 bytes would need
    // 26.
    template <typename T>
    static T At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
        T value{};
        if (offset + sizeof(T) <= bytes.size())
            std::memcpy(&value, bytes.data() + offset, sizeof(T));
        return value;
    }
    // Widens 2-byte and 4-byte indices to one type, so that expected lists don't depend on the
    // index size. The whole index buffer is returned, not just the part that ranges cover.
    std::vector<std::uint32_t> Indices(const VertexBufferContainer& c) {
        const std::vector<std::uint8_t> bytes = ReadIndices(c);
        std::vector<std::uint32_t> out;
        for (std::size_t at = 0; at + c.indexSize <= bytes.size(); at += c.indexSize)
            out.push_back(c.indexSize == 2 ? At<std::uint16_t>(bytes, at)
                                           : At<std::uint32_t>(bytes, at));
        return out;
    }

    EngineContext engine;
};

// The name, mesh vertex count, faces and flags are the input; vertexCount, positionsX and ranges
// are the expected result. Since x equals the mesh vertex number, positionsX also says which mesh
// vertex each container vertex was copied from.
struct BuildRow {
    const char* name;
    std::int32_t meshVertices;
    std::vector<FaceSpec> faces;
    std::uint32_t flags;
    std::uint32_t vertexCount;
    std::vector<float> positionsX;  // x of each container vertex
    std::vector<RangeSpec> ranges;
};

// Without CF_SINGLE each group gets its own copies of the vertices it uses: vertex 2, shared by
// groups 0 and 1, appears twice, making 6 from 5, and unused vertices drop out. With CF_SINGLE the
// mesh's vertices stay as they are and both groups fall into one range. In bucket_order the first
// ids 5, 2, 8, 2, 1 come out as 1, 5, 2, 8, with both faces of id 2 in indices 6 to 12. In
// wide_second_id, 600 is 512 + 88, so a key with nine bits for the second id would confuse (0,
// 600) with (1, 88).
const std::vector<BuildRow>& BuildRows() {
    const std::uint32_t tex = CF_TEX0 | CF_STATIC;
    static const std::vector<BuildRow> rows = {
        {"one_group", 4, {{0, 1, 2}, {0, 2, 3}}, tex, 4, {0, 1, 2, 3}, {{0, 6, 0, 4, 0, 0, 0, 0}}},
        {"shared_vertex_grouped",
         5,
         {{0, 1, 2, 0}, {2, 3, 4, 1}},
         tex,
         6,
         {0, 1, 2, 2, 3, 4},
         {{0, 3, 0, 3, 0, 0, 0, 0}, {3, 6, 2, 6, 0, 0, 0, 1}}},
        {"shared_vertex_single",
         5,
         {{0, 1, 2, 0}, {2, 3, 4, 1}},
         tex | CF_SINGLE,
         5,
         {0, 1, 2, 3, 4},
         {{0, 6, 0, 5, 0, 0, 0, 0}}},
        {"unused_vertex_grouped", 4, {{1, 2, 3}}, tex, 3, {1, 2, 3}, {{0, 3, 0, 3, 0, 0, 0, 0}}},
        {"unused_vertex_single",
         4,
         {{1, 2, 3}},
         tex | CF_SINGLE,
         4,
         {0, 1, 2, 3},
         {{0, 3, 0, 4, 0, 0, 0, 0}}},
        {"only_group_3", 6, {{3, 4, 5, 3}}, tex, 3, {3, 4, 5}, {{0, 3, 0, 3, 0, 0, 0, 3}}},
        // The bucket search's order, not sorted order; equal keys apart in face
        // order share one range.
        {"bucket_order",
         3,
         {{0, 1, 2, 0, 5}, {0, 1, 2, 0, 2}, {0, 1, 2, 0, 8}, {0, 1, 2, 0, 2}, {0, 1, 2, 0, 1}},
         tex,
         3,
         {0, 1, 2},
         {{0, 3, 0, 3, 1, 0, 0, 0},
          {3, 6, 0, 3, 5, 0, 0, 0},
          {6, 12, 0, 3, 2, 0, 0, 0},
          {12, 15, 0, 3, 8, 0, 0, 0}}},
        {"feather",
         4,
         {{0, 1, 2, 0, 0, 1}, {0, 2, 3, 0, 0, 1}},
         0x21808D,
         4,
         {0, 1, 2, 3},
         {{0, 6, 0, 4, 0, 1, 0, 0}}},
        // Ids and layers of any size keep to their own fields.
        {"wide_second_id",
         3,
         {{0, 1, 2, 0, 0, 600}, {0, 1, 2, 0, 1, 88}},
         tex | CF_SECOND_TEXTURE_KEY,
         3,
         {0, 1, 2},
         {{0, 3, 0, 3, 0, 600, 0, 0}, {3, 6, 0, 3, 1, 88, 0, 0}}},
        {"wide_first_id",
         3,
         {{0, 1, 2, 0, 600, 0}},
         tex,
         3,
         {0, 1, 2},
         {{0, 3, 0, 3, 600, 0, 0, 0}}},
        {"negative_id",
         3,
         {{0, 1, 2, 0, -1, -2}},
         tex | CF_SECOND_TEXTURE_KEY,
         3,
         {0, 1, 2},
         {{0, 3, 0, 3, -1, -2, 0, 0}}},
        {"second_id_once",
         3,
         {{0, 1, 2, 0, 0, 3}},
         tex | CF_TEX1 | CF_ENV_MAP | CF_SECOND_TEXTURE_KEY,
         3,
         {0, 1, 2},
         {{0, 3, 0, 3, 0, 3, 0, 0}}},
        {"high_layer",
         3,
         {{0, 1, 2, 0, 0, 0, 4}, {0, 1, 2, 0, 0, 0, 0}},
         tex,
         3,
         {0, 1, 2},
         {{0, 3, 0, 3, 0, 0, 4, 0}, {3, 6, 0, 3, 0, 0, 0, 0}}},
        // Faces that name a vertex beyond the mesh, or a group beyond 7, are left out.
        {"bad_corner_skipped",
         4,
         {{0, 1, 9}, {1, 2, 3}},
         tex,
         3,
         {1, 2, 3},
         {{0, 3, 0, 3, 0, 0, 0, 0}}},
        {"bad_corner_skipped_single",
         4,
         {{0, 1, 9}, {1, 2, 3}},
         tex | CF_SINGLE,
         4,
         {0, 1, 2, 3},
         {{0, 3, 0, 4, 0, 0, 0, 0}}},
        {"group_beyond_7_dropped",
         4,
         {{0, 1, 2, 9}, {1, 2, 3, 0}},
         tex,
         3,
         {1, 2, 3},
         {{0, 3, 0, 3, 0, 0, 0, 0}}},
    };
    return rows;
}

TEST_P(MeshBufferBuilderTest, VerticesAndRangesOfFixtureMeshes) {
    for (const BuildRow& row : BuildRows()) {
        SCOPED_TRACE(row.name);
        Mesh mesh;
        MakeMesh(mesh, row.meshVertices, row.faces);
        VertexBufferContainer* c = Build(mesh, row.flags);
        ASSERT_NE(c, nullptr);
        // CF_SINGLE only steers the build and is not kept in the container's flags.
        EXPECT_EQ(c->flags, row.flags & ~std::uint32_t(CF_SINGLE));
        EXPECT_EQ(c->faceGrouped, 1);
        EXPECT_EQ(c->vertexCount, row.vertexCount);
        // Skipped faces still count towards the index buffer's size: bad_corner_skipped has two
        // faces and so 6 indices, while its one range covers 3.
        EXPECT_EQ(c->indexCount, 3 * row.faces.size());
        EXPECT_EQ(c->lockedVertices, nullptr);
        EXPECT_EQ(c->lockedIndices, nullptr);
        const std::vector<std::uint8_t> vertices = ReadVertices(*c);
        std::vector<float> xs;
        // The position opens the vertex, so x lies at offset 0 of each stride.
        for (std::uint32_t i = 0; i < c->vertexCount; ++i)
            xs.push_back(At<float>(vertices, i * c->stride));
        EXPECT_EQ(xs, row.positionsX);
        EXPECT_EQ(Ranges(*c), row.ranges);
    }
}

// The triangles of the shared-vertex mesh point at each group's own copy.
TEST_P(MeshBufferBuilderTest, TrianglesUseEachGroupsVertices) {
    Mesh mesh;
    MakeMesh(mesh, 5, {{0, 1, 2, 0}, {2, 3, 4, 1}});
    // CF_KEEP_REMAP makes the builder keep newToOld, which is read below.
    VertexBufferContainer* c = Build(mesh, CF_TEX0 | CF_KEEP_REMAP);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Indices(*c), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_NE(c->newToOld, nullptr);
    // One entry per container vertex, giving the mesh vertex it came from: container vertices 2
    // and 3 both lead back to mesh vertex 2, the corner the groups share.
    EXPECT_EQ(std::vector<std::uint32_t>(c->newToOld, c->newToOld + 6),
              (std::vector<std::uint32_t>{0, 1, 2, 2, 3, 4}));
}

// CF_SINGLE overrides the mesh colours with white. Otherwise each channel is scaled by 255 and cut
// down, 0.5 giving 127 or 0x7F, and alpha comes from the mesh only with CF_COLOR_RGBA; without it
// alpha is 0xFF.
TEST_P(MeshBufferBuilderTest, ColoursAreWhiteOnlyForSingle) {
    struct Row {
        std::uint32_t flags;
        std::uint32_t vertex2;
    };
    // Vertex 2: (0.2, 0.5, 1, 0.25) packs as 0x3F337FFF.
    for (const Row& row :
         {Row{CF_COLOR_RGBA | CF_DIFFUSE | CF_SINGLE, 0xFFFFFFFF},
          Row{CF_DIFFUSE | CF_SINGLE, 0xFFFFFFFF}, Row{CF_COLOR_RGBA | CF_DIFFUSE, 0x3F337FFF},
          Row{CF_DIFFUSE, 0xFF337FFF}}) {
        SCOPED_TRACE(row.flags);
        Mesh mesh;
        MakeMesh(mesh, 3, {{0, 1, 2}});
        VertexBufferContainer* c = Build(mesh, row.flags);
        // All four flag sets must give this one layout, since the read below relies on the colour
        // following the 12 bytes of position.
        ASSERT_EQ(c->formatCode, std::uint32_t(VF_COLOR));
        EXPECT_EQ(At<std::uint32_t>(ReadVertices(*c), 2 * c->stride + 12), row.vertex2);
    }
}

// Without batch-key records the second and third sets are the second uv as it
// stands and no record id enters the key; a record places them in its page.
TEST_P(MeshBufferBuilderTest, PagePlacementWithAndWithoutRecords) {
    struct Row {
        const char* name;
        std::uint32_t flags;
        bool record;
        int offset;  // the placed set within the vertex
        float u, v;
        std::int16_t swapId, thirdId;
    };
    // Second uv (0.25, 0.5) in a record of cell (1, 2), offset (3, 4), size 8:
    // (0.25*8/32 + 3/32 + 1/8, 0.5*8/32 + 4/32 + 2/8).
    const Row rows[] = {
        {"swapped", CF_TEX_SWAPPED | CF_TEX0, false, 24, 0.25f, 0.5f, 0, 0},
        {"tex3_compact", CF_TEX3 | CF_DIFFUSE, false, 32, 0.25f, 0.5f, 0, 0},
        {"swapped_record", CF_TEX_SWAPPED | CF_TEX0, true, 24, 0.28125f, 0.5f, 7, 0},
        {"tex3_record", CF_TEX3 | CF_DIFFUSE, true, 32, 0.28125f, 0.5f, 0, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The engine lives through all the rows, so a record from the row before would otherwise
        // still be in the list.
        engine.batchKeyList.Clear();
        if (row.record) engine.batchKeyList.PushBack(BatchKeyRecord{7, 1, 2, 3, 4, 8});
        Mesh mesh;
        MakeMesh(mesh, 3, {{0, 1, 2}});
        VertexBufferContainer* c = Build(mesh, row.flags | CF_KEEP_REMAP);
        ASSERT_NE(c, nullptr);
        const std::vector<std::uint8_t> bytes = ReadVertices(*c);
        // Vertex 1 is read, but any would do: MakeMesh gives them all the same second uv.
        EXPECT_FLOAT_EQ(At<float>(bytes, c->stride + row.offset), row.u);
        EXPECT_FLOAT_EQ(At<float>(bytes, c->stride + row.offset + 4), row.v);
        ASSERT_EQ(c->drawRanges.count, 1);
        // The record's id goes to the field of the set it placed: the swap id for CF_TEX_SWAPPED,
        // the third id for CF_TEX3. The other stays 0.
        EXPECT_EQ(c->drawRanges.head->value.swapTextureId, row.swapId);
        EXPECT_EQ(c->drawRanges.head->value.thirdTextureId, row.thirdId);
        if (row.flags & CF_TEX3) {
            // The compact layout does not fill the remap: it is all zeros.
            EXPECT_EQ(std::vector<std::uint32_t>(c->newToOld, c->newToOld + 3),
                      (std::vector<std::uint32_t>{0, 0, 0}));
        }
    }
    engine.batchKeyList.Clear();
}

// The sign follows the determinant of the triangle's two uv edges. Edges (1, 0) and (0, 1) give 1
// and so w = 1; exchanged they give -1; a triangle with no uv area counts as negative.
TEST_P(MeshBufferBuilderTest, HandednessSignOfTex4) {
    struct Row {
        Vector2 uv[3];
        float w;
    };
    const Row rows[] = {
        {{{0, 0}, {1, 0}, {0, 1}}, 1.0f},
        {{{0, 0}, {0, 1}, {1, 0}}, -1.0f},
        {{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}, -1.0f},  // determinant 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.w);
        Mesh mesh;
        MakeMesh(mesh, 3, {{0, 1, 2}});
        // Needed in every row: the uvs from MakeMesh, (v / 8, v / 16), lie on one line and would
        // give determinant 0.
        for (int k = 0; k < 3; ++k) mesh.vertices[k].uv = row.uv[k];
        VertexBufferContainer* c = Build(mesh, CF_TEX3 | CF_TEX4 | CF_NORMAL | CF_TEX0);
        ASSERT_EQ(c->formatCode, std::uint32_t(VF_NORMAL_COLOR_TEX4));
        const std::vector<std::uint8_t> bytes = ReadVertices(*c);
        for (std::uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(At<float>(bytes, i * c->stride + 52), row.w);
            EXPECT_EQ(At<float>(bytes, i * c->stride + 56), 1.0f);
        }
    }
}

// Layout under test: position to byte 12, four float weights to 28, four bone bytes to 32, normal
// to 44, then the first uv set. The weights 0.125 to 0.5 add up to 1.25 and must arrive unchanged,
// so the builder may not normalise them. They are exact in binary, which allows plain equality.
TEST_P(MeshBufferBuilderTest, SkinnedVerticesCarryWeightsAndBones) {
    Mesh mesh;
    MakeMesh(mesh, 3, {{0, 1, 2, 0, 0, 1}});
    for (int k = 0; k < 4; ++k) {
        mesh.vertices[1].generated[k] = 0.125f * float(k + 1);
        mesh.vertices[1].bones[k] = std::uint8_t(10 + k);
    }
    mesh.vertices[1].normal = {0, 0, 1};
    VertexBufferContainer* c = Build(mesh, 0x21808D);
    const std::vector<std::uint8_t> bytes = ReadVertices(*c);
    const std::size_t v1 = c->stride;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(At<float>(bytes, v1 + 12 + 4 * k), 0.125f * float(k + 1));
        EXPECT_EQ(bytes[v1 + 28 + k], 10 + k);
    }
    EXPECT_EQ(At<float>(bytes, v1 + 40), 1.0f);    // normal z
    EXPECT_EQ(At<float>(bytes, v1 + 44), 0.125f);  // set 0 u
}

// A mesh whose container is refused (no vertex) goes through the lock, set
// and unlock sequence without touching anything; a mesh without faces makes
// no container at all.
TEST_P(MeshBufferBuilderTest, RefusedContainerAndEmptyMesh) {
    Mesh noVertices;
    // The face names vertices that don't exist, so no range can come of it either.
    MakeMesh(noVertices, 0, {{0, 1, 2}});
    VertexBufferContainer* c = Build(noVertices, CF_TEX0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->vertexBuffer, nullptr);
    EXPECT_EQ(c->vertexCount, 0u);
    EXPECT_EQ(c->drawRanges.count, 0);
    // A refused container is still returned to the caller but is not entered in the global list.
    EXPECT_EQ(g_containerList.Find(c), nullptr);

    Mesh noFaces;
    MakeMesh(noFaces, 3, {});
    EXPECT_EQ(Build(noFaces, CF_TEX0), nullptr);
    EXPECT_EQ(BuildMeshBuffers(&engine, nullptr, CF_TEX0), nullptr);
}

// Vertices beyond 16 bits keep their full index in both pool modes.
TEST_P(MeshBufferBuilderTest, LargeMeshKeepsFullIndices) {
    Mesh mesh;
    MakeMesh(mesh, 70002, {{70000, 70001, 0}});
    // CF_SINGLE matters here: it keeps all 70002 vertices, whereas grouping would copy just the
    // three used ones and leave no index above 2. Cut to 16 bits, 70000 would read back as 4464.
    VertexBufferContainer* c = Build(mesh, CF_TEX0 | CF_SINGLE | CF_STATIC);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->indexSize, 4u);
    EXPECT_EQ(Indices(*c), (std::vector<std::uint32_t>{70000, 70001, 0}));
    ASSERT_EQ(c->drawRanges.count, 1);
    EXPECT_EQ(c->drawRanges.head->value.lowVertex, 0u);
    // The range spans the whole vertex buffer, not only the three vertices the triangle touches.
    EXPECT_EQ(c->drawRanges.head->value.endVertex, 70002);
}

// A range per distinct material: the bucket arrays grow with their own faces.
TEST_P(MeshBufferBuilderTest, ManyMaterialsOneRangeEach) {
    std::vector<FaceSpec> faces;
    for (int f = 0; f < 3000; ++f)
        faces.push_back({0, 1, 2, std::uint32_t(f % 8), std::int16_t(f), 0});
    Mesh mesh;
    MakeMesh(mesh, 3, faces);
    VertexBufferContainer* c = Build(mesh, CF_TEX0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->drawRanges.count, 3000);
    // Faces of one group reuse its copies of vertices 0, 1 and 2, so 8 groups make 24 however many
    // faces there are.
    EXPECT_EQ(c->vertexCount, 24u);  // three per group
}

// The TEST_P bodies run only through this instantiation, once for each pool mode.
INSTANTIATE_TEST_SUITE_P(BothPools, MeshBufferBuilderTest,
                         ::testing::Values(PoolMode::Managed, PoolMode::Default), PoolModeName);

}  // namespace
