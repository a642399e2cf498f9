/*
 * Checks the normal and texture-coordinate generators of Mesh, on small hand-built meshes and on
 * random ones. Fill turns lists of positions and faces into a linked Mesh; a test then runs a Mesh
 * pass and reads back normals, marks or generated coordinates. The reference namespace holds a
 * slow second implementation that works on the same Mesh type, so a test can build two equal
 * meshes, run one implementation on each and compare the results by their bits. Marks are compared
 * along with normals because they record which vertices the last group pass covered and how many
 * faces reached each.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "model/mesh.h"

namespace {

// One face as a test writes it. The order of a, b and c sets the sign of the normal, which is (c -
// a) x (b - a): corners (0,0,0), (1,0,0), (0,1,0) give (0,0,-1).
struct FaceSpec {
    uint32_t a, b, c;
    uint32_t group;
};

// Sizes the mesh, copies the lists in and links the corners. It returns void because a fatal gtest
// assertion may only be used in such a function; a failure there leaves this helper, not the
// calling test.
void Fill(Mesh& mesh, const std::vector<Vector3>& positions, const std::vector<FaceSpec>& faces) {
    ASSERT_TRUE(mesh.AllocateArrays(int32_t(positions.size()), int32_t(faces.size())));
    for (size_t v = 0; v < positions.size(); ++v) mesh.vertices[v].position = positions[v];
    for (size_t f = 0; f < faces.size(); ++f) {
        mesh.faces[f].indices[0] = faces[f].a;
        mesh.faces[f].indices[1] = faces[f].b;
        mesh.faces[f].indices[2] = faces[f].c;
        mesh.faces[f].group = faces[f].group;
    }
    // Must follow the index writes: it derives the corners pointers from the indices, and the
    // group passes work through those pointers.
    mesh.LinkFaceVertices();
}

// The tolerance covers rounding in normalised sums such as (0, -0.7071, -0.7071). Exact agreement
// is the business of SameBits.
void ExpectVector(const Vector3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
}

// Stricter than comparing floats: 0 and -0 count as different, while two NaNs with the same bits
// count as equal.
bool SameBits(const Vector3& a, const Vector3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The normal generators exactly as the mesh's documentation states them, one
// pass over the whole mesh per group and a linear search for the groups: the
// reference that the indexed passes must match bit for bit.
namespace reference {

Vector3 Sub(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
// The order of operations matters here, since regrouping float arithmetic can change the last bit
// and SameBits would then report a mismatch.
Vector3 Cross(const Vector3& u, const Vector3& v) {
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

// Takes each corner in turn as the origin of the two edges and uses the first one that gives a
// usable normal. The unit normal is stored in the face, added to its three vertices and counted in
// their marks. When all three corners are refused it returns false and has written nothing.
bool AddFaceNormal(Mesh& m, MeshFace& face) {
    for (int k = 0; k < 3; ++k) {
        const Vector3 a = m.vertices[face.indices[k]].position;
        const Vector3 b = m.vertices[face.indices[(k + 1) % 3]].position;
        const Vector3 q = m.vertices[face.indices[(k + 2) % 3]].position;
        // Both edges leaving this corner must be at least 0.001 long. With P0 (0,0,0), P1
        // (0.0005,0,0), P2 (0,1,0), corners 0 and 1 fail because each touches the short edge;
        // corner 2 has two edges of length about 1 and gives (0,0,-1).
        const bool ok = Sub(b, a).Length() >= 0.001f && Sub(q, a).Length() >= 0.001f;
        Vector3 n = Cross(Sub(q, a), Sub(b, a));
        const float length = n.Length();
        // Collinear corners have a zero cross product. Skipping the division keeps n at zero
        // instead of NaN, and the length test below then refuses it.
        if (length > 0) n = {n.x / length, n.y / length, n.z / length};
        if (n.Length() >= 0.001f && ok) {
            face.normal = n;
            for (uint32_t i : face.indices) {
                Vector3& vn = m.vertices[i].normal;
                vn = {vn.x + n.x, vn.y + n.y, vn.z + n.z};
                m.vertices[i].mark++;
            }
            return true;
        }
    }
    return false;
}

// Uses corner 0 only and refuses no face, unlike AddFaceNormal: a degenerate face still has its
// normal stored and still raises the marks. The normal goes to vertices by position, not by index,
// so separate records at one place share it.
void AddWeldedFaceNormal(Mesh& m, MeshFace& face) {
    const Vector3 p0 = m.vertices[face.indices[0]].position;
    const Vector3 p1 = m.vertices[face.indices[1]].position;
    const Vector3 p2 = m.vertices[face.indices[2]].position;
    Vector3 n = Cross(Sub(p2, p0), Sub(p1, p0));
    n.Normalize();
    face.normal = n;
    for (int32_t v = 0; v < m.vertexCount; ++v) {
        MeshVertex& x = m.vertices[v];
        // weldMark is set only on corners of the faces in the current pass, so a vertex of another
        // group at the same position takes no part.
        if (x.weldMark == 0) continue;
        // One condition for all three corners, so a vertex near two of them still receives the
        // normal once. The mark therefore counts faces, not corners.
        if (Sub(x.position, p0).Length() < 1e-5f || Sub(x.position, p1).Length() < 1e-5f ||
            Sub(x.position, p2).Length() < 1e-5f) {
            x.normal = {x.normal.x + n.x, x.normal.y + n.y, x.normal.z + n.z};
            x.mark++;
        }
    }
}

// One pass over group g, where 0xFFFFFFFF selects every face. The steps depend on their order:
// marks pick the member vertices, members are cleared, faces are summed, and sums are normalised
// last. Callers pass meshes whose corner indices are all in range.
void GroupPass(Mesh& m, uint32_t g, bool welded) {
    const bool all = g == 0xFFFFFFFFu;
    // 0 means member and 0xFFFF means outside the group. Summing raises members only, so an
    // outsider still reads 0xFFFF when the pass ends.
    for (int32_t v = 0; v < m.vertexCount; ++v) m.vertices[v].mark = all ? 0 : 0xFFFF;
    if (!all) {
        for (int32_t f = 0; f < m.faceCount; ++f) {
            if (m.faces[f].group == g) {
                for (MeshVertex* c : m.faces[f].corners) c->mark = 0;
            }
        }
    }
    // Only members are cleared, which lets vertices outside the group keep the normals that
    // earlier passes gave them.
    for (int32_t v = 0; v < m.vertexCount; ++v) {
        if (m.vertices[v].mark == 0) m.vertices[v].normal = Vector3{};
    }
    if (welded) {
        // Clears what the previous group's pass set; otherwise its corners would be welded into
        // this group as well.
        for (int32_t v = 0; v < m.vertexCount; ++v) m.vertices[v].weldMark = 0;
        for (int32_t f = 0; f < m.faceCount; ++f) {
            if (all || m.faces[f].group == g) {
                for (MeshVertex* c : m.faces[f].corners) c->weldMark = 1;
            }
        }
    }
    for (int32_t f = 0; f < m.faceCount; ++f) {
        if (!all && m.faces[f].group != g) continue;
        if (welded) {
            AddWeldedFaceNormal(m, m.faces[f]);
        } else if (!AddFaceNormal(m, m.faces[f])) {
            // AddFaceNormal leaves a refused face's old normal in place, so the pass has to zero
            // it here.
            m.faces[f].normal = Vector3{};
        }
    }
    // Runs over all vertices, outsiders included. Normalising a unit vector again may alter its
    // last bit, so the number and order of passes are part of the result. Zero sums are skipped to
    // avoid dividing by zero.
    for (int32_t v = 0; v < m.vertexCount; ++v) {
        if (m.vertices[v].normal.Length() > 0) m.vertices[v].normal.Normalize();
    }
}

// Collects each distinct group at its first face and runs the passes in that order: faces in
// groups 3, 1, 3 give a pass for 3 and then one for 1. The order shows in the result, because a
// later pass clears and rewrites the vertices it shares.
void AllGroups(Mesh& m, bool welded) {
    std::vector<uint32_t> groups;
    for (int32_t f = 0; f < m.faceCount; ++f) {
        bool found = false;
        for (uint32_t g : groups) found = found || g == m.faces[f].group;
        if (!found) groups.push_back(m.faces[f].group);
    }
    for (uint32_t g : groups) GroupPass(m, g, welded);
}

}  // namespace reference

TEST(MeshFaceNormal, CornersAreTriedInTurnAndDegenerateFacesRefused) {
    struct Case {
        const char* what;
        Vector3 p0, p1, p2;
        bool accepted;
        Vector3 normal;
    };
    // The two short-edge cases are accepted by different corners. With P0 and P1 close together
    // only corner 2 has two long edges; with P1 and P2 close together corner 0 already passes, its
    // edges being about 1 long. In the last case corner 2 also has long edges, but the cross
    // product is zero.
    const Case cases[] = {
        {"right triangle", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true, {0, 0, -1}},
        {"P0 and P1 coincide, area not zero",
         {0, 0, 0},
         {0.0005f, 0, 0},
         {0, 1, 0},
         true,
         {0, 0, -1}},
        {"P1 and P2 coincide, area not zero",
         {0, 0, 0},
         {1, 0, 0},
         {1, 0.0005f, 0},
         true,
         {0, 0, -1}},
        {"collinear", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, false, {}},
        {"all three coincide", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, false, {}},
        {"short edge and collinear", {0, 0, 0}, {0.0005f, 0, 0}, {1, 0, 0}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh mesh;
        Fill(mesh, {c.p0, c.p1, c.p2}, {{0, 1, 2, 0}});
        // A value no generator produces, so that a refused face can be seen to keep its stored
        // normal.
        mesh.faces[0].normal = {7, 7, 7};
        EXPECT_EQ(mesh.AddFaceNormal(mesh.faces[0]), c.accepted);
        if (c.accepted) {
            ExpectVector(mesh.faces[0].normal, c.normal.x, c.normal.y, c.normal.z);
            for (int v = 0; v < 3; ++v) {
                ExpectVector(mesh.vertices[v].normal, c.normal.x, c.normal.y, c.normal.z);
                // The mark counts the faces added, starting from the 0 that a newly filled mesh
                // holds.
                EXPECT_EQ(mesh.vertices[v].mark, 1);
            }
        } else {
            ExpectVector(mesh.faces[0].normal, 7, 7, 7);
            for (int v = 0; v < 3; ++v) {
                ExpectVector(mesh.vertices[v].normal, 0, 0, 0);
                EXPECT_EQ(mesh.vertices[v].mark, 0);
            }
        }
    }
}

TEST(MeshNormals, RefusedFaceGetsZeroNormalInItsGroupPass) {
    Mesh mesh;
    Fill(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2, 5}});
    // The same starting value as in the direct AddFaceNormal test, where a refused face keeps it;
    // a whole group pass must replace it with zero.
    mesh.faces[0].normal = {7, 7, 7};
    mesh.ComputeNormals();
    ExpectVector(mesh.faces[0].normal, 0, 0, 0);
    for (int v = 0; v < 3; ++v) ExpectVector(mesh.vertices[v].normal, 0, 0, 0);
}

TEST(MeshNormals, GroupsRunInOrderOfFirstFaceAndTheLastOneWinsASharedVertex) {
    // Face 0 (group 3) faces -z, face 1 (group 1) faces -y; they share vertex 0.
    Mesh mesh;
    Fill(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2, 3}, {0, 3, 1, 1}});
    // Group 3 first gives vertex 0 the normal (0,0,-1). The pass of group 1 clears that before
    // adding (0,-1,0), so the result is the second normal and not the sum of the two.
    mesh.ComputeNormals();
    ExpectVector(mesh.faces[0].normal, 0, 0, -1);
    ExpectVector(mesh.faces[1].normal, 0, -1, 0);
    ExpectVector(mesh.vertices[0].normal, 0, -1, 0);  // group 1 ran last
    // Vertex 2 belongs to face 0 alone, so the pass of group 1 leaves its normal as it was.
    ExpectVector(mesh.vertices[2].normal, 0, 0, -1);
    // The marks are those of the last pass: its corners count their faces.
    EXPECT_EQ(mesh.vertices[0].mark, 1);
    EXPECT_EQ(mesh.vertices[2].mark, 0xFFFF);
}

TEST(MeshNormals, GroupMinusOneMakesItsPassTakeEveryFace) {
    Mesh mesh;
    Fill(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         {{0, 1, 2, 0xFFFFFFFFu}, {0, 3, 1, 1}});
    // A pass for group 1 takes face 1 only; the face stored with group -1 joins just the pass of
    // -1 itself.
    mesh.ComputeGroupNormals(1);
    ExpectVector(mesh.vertices[0].normal, 0, -1, 0);
    // The pass of -1 gives vertex 0 the sum of both faces, then the pass of 1 clears it and adds
    // face 1 again. Vertex 2 is outside group 1 and keeps what the first pass gave it.
    mesh.ComputeNormals();  // groups -1 then 1
    Mesh literal;
    Fill(literal, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         {{0, 1, 2, 0xFFFFFFFFu}, {0, 3, 1, 1}});
    reference::AllGroups(literal, false);
    for (int v = 0; v < 4; ++v)
        EXPECT_TRUE(SameBits(mesh.vertices[v].normal, literal.vertices[v].normal));
    // In the pass of -1 both faces were members: vertex 0 summed them.
    Mesh single;
    Fill(single, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2, 7}, {0, 3, 1, 8}});
    // The argument selects every face whatever group is stored, here 7 and 8. Vertex 0 sums
    // (0,0,-1) and (0,-1,0) to (0,-1,-1), which normalises to (0, -0.7071, -0.7071).
    single.ComputeGroupNormals(-1);
    const float h = std::sqrt(0.5f);
    ExpectVector(single.vertices[0].normal, 0, -h, -h);
    EXPECT_EQ(single.vertices[0].mark, 2);
}

TEST(MeshNormals, WeldedNormalsJoinVertexRecordsAtOnePositionAndPlainOnesDoNot) {
    // Two faces of one group meet along a seam whose vertices are separate records.
    const std::vector<Vector3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                            {0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Records 0 and 3 share the origin and records 2 and 4 share (0,1,0). Face 0 points to -z and
    // face 1 to +x.
    const std::vector<FaceSpec> faces = {{0, 1, 2, 4}, {3, 5, 4, 4}};
    Mesh plain, welded;
    Fill(plain, positions, faces);
    Fill(welded, positions, faces);
    plain.ComputeNormals();
    ASSERT_TRUE(welded.ComputeWeldedNormals());
    ExpectVector(plain.vertices[0].normal, 0, 0, -1);
    ExpectVector(plain.vertices[3].normal, 1, 0, 0);
    const float h = std::sqrt(0.5f);
    // Both records at the origin receive (0,0,-1) + (1,0,0), normalised to (h, 0, -h). Vertex 1
    // lies off the seam and keeps the normal of face 0 alone.
    ExpectVector(welded.vertices[0].normal, h, 0, -h);
    ExpectVector(welded.vertices[3].normal, h, 0, -h);
    ExpectVector(welded.vertices[1].normal, 0, 0, -1);
    EXPECT_EQ(welded.vertices[0].mark, 2);
    EXPECT_EQ(welded.vertices[1].mark, 1);
    // A vertex just under the weld distance away joins too; one beyond does not.
    Mesh near;
    // Vertex 3 lies 8e-6 from vertex 0, inside the limit of 1e-5, so vertex 0 counts faces 0 and
    // 1. Vertex 6 lies 2e-5 from vertex 0 and 1.2e-5 from vertex 3, beyond the limit for both, so
    // it counts only its own face.
    Fill(near,
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {8e-6f, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2e-5f, 0, 0}},
         {{0, 1, 2, 4}, {3, 5, 4, 4}, {6, 5, 1, 4}});
    ASSERT_TRUE(near.ComputeWeldedNormals());
    EXPECT_EQ(near.vertices[0].mark, 2);
    EXPECT_EQ(near.vertices[6].mark, 1);
}

// Random meshes with shared vertices, seams, near-duplicates, degenerate faces,
// repeated and -1 groups: the indexed passes give the literal passes' results.
TEST(MeshNormals, IndexedPassesMatchTheLiteralPassesBitForBit) {
    // A fixed seed gives the same meshes on every run. Values are taken with % rather than a
    // standard distribution, whose results may differ between libraries.
    std::mt19937 random(12345);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        const int vertexCount = 3 + int(random() % 40);
        const int faceCount = 1 + int(random() % 60);
        const int groupCount = 1 + int(random() % 6);
        std::vector<Vector3> positions;
        for (int v = 0; v < vertexCount; ++v) {
            // About a quarter of the vertices copy an earlier position, and half of those may move
            // by 6e-6 along x. One such step stays inside the weld distance, but opposite steps
            // from one point end 1.2e-5 apart, so A can weld to B and B to C while A and C stay
            // apart.
            if (v > 0 && random() % 4 == 0) {
                Vector3 p = positions[random() % positions.size()];
                if (random() % 2) p.x += float(int(random() % 3) - 1) * 6e-6f;
                positions.push_back(p);
            } else {
                // A coarse grid makes exact duplicates and collinear corners common. Braced
                // initialisers are evaluated left to right, so the draws keep a fixed order.
                positions.push_back({float(int(random() % 5)), float(int(random() % 5)) * 0.5f,
                                     float(int(random() % 7)) * 0.25f});
            }
        }
        std::vector<FaceSpec> faces;
        for (int f = 0; f < faceCount; ++f) {
            // Multiples of ten leave gaps between the group numbers, so they can't serve as dense
            // indexes. In every fifth trial about one face in fifteen gets the value that selects
            // all faces.
            uint32_t group = uint32_t(random() % unsigned(groupCount)) * 10;
            if (trial % 5 == 0 && random() % 15 == 0) group = 0xFFFFFFFFu;
            // The corners are drawn independently, so a face may name one vertex twice, which
            // makes it degenerate.
            faces.push_back({uint32_t(random() % unsigned(vertexCount)),
                             uint32_t(random() % unsigned(vertexCount)),
                             uint32_t(random() % unsigned(vertexCount)), group});
        }
        for (bool welded : {false, true}) {
            // New meshes for each mode, so that no normals or marks of the plain run reach the
            // welded one.
            Mesh fast, literal;
            Fill(fast, positions, faces);
            Fill(literal, positions, faces);
            if (welded) {
                ASSERT_TRUE(fast.ComputeWeldedNormals());
            } else {
                fast.ComputeNormals();
            }
            reference::AllGroups(literal, welded);
            for (int v = 0; v < vertexCount; ++v) {
                ASSERT_TRUE(SameBits(fast.vertices[v].normal, literal.vertices[v].normal))
                    << "vertex " << v << (welded ? " welded" : " plain");
                // A face that is missed or counted twice can leave the normalised direction
                // unchanged; the mark still shows it.
                ASSERT_EQ(fast.vertices[v].mark, literal.vertices[v].mark) << "vertex " << v;
                if (welded) {
                    ASSERT_EQ(fast.vertices[v].weldMark, literal.vertices[v].weldMark);
                }
            }
            for (int f = 0; f < faceCount; ++f) {
                ASSERT_TRUE(SameBits(fast.faces[f].normal, literal.faces[f].normal))
                    << "face " << f;
            }
        }
        // A single group's pass, too.
        Mesh fast, literal;
        Fill(fast, positions, faces);
        Fill(literal, positions, faces);
        // The cast turns 0xFFFFFFFF into -1, so in some trials this single pass may cover the
        // whole mesh.
        fast.ComputeGroupNormals(int32_t(faces[0].group));
        reference::GroupPass(literal, faces[0].group, false);
        for (int v = 0; v < vertexCount; ++v) {
            ASSERT_TRUE(SameBits(fast.vertices[v].normal, literal.vertices[v].normal));
        }
    }
}

TEST(MeshNormals, WeldingRefusesPositionsCrowdedPastItsWorkBound) {
    // Thousands of distinct positions inside one weld distance: every face would
    // meet every vertex, so the work would grow with the square of the mesh.
    Mesh mesh;
    const int n = 3000;
    std::vector<Vector3> positions;
    std::vector<FaceSpec> faces;
    // The positions span 2999 * 1e-9, about 3e-6, which is well inside the weld distance of 1e-5.
    // With 2998 faces and 3000 vertices, a full match would mean about 9 million additions.
    for (int v = 0; v < n; ++v) positions.push_back({float(v) * 1e-9f, 0, 0});
    for (int f = 0; f + 2 < n; f += 1)
        faces.push_back({uint32_t(f), uint32_t(f + 1), uint32_t(f + 2), 0});
    Fill(mesh, positions, faces);
    EXPECT_FALSE(mesh.ComputeWeldedNormals());
}

TEST(MeshNormals, CornerIndicesOutsideTheVertexArrayAreNeverFollowed) {
    Mesh mesh;
    // Index 9 is out of range for three vertices. Linking stores a null corner for it, and both
    // kinds of pass must leave face 1 out and still finish: its normal ends as zero and vertex 0
    // gets face 0's normal alone.
    Fill(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}, {0, 1, 9, 0}});
    EXPECT_FALSE(mesh.FaceIndicesValid());
    EXPECT_EQ(mesh.faces[1].corners[2], nullptr);
    mesh.ComputeNormals();
    ASSERT_TRUE(mesh.ComputeWeldedNormals());
    ExpectVector(mesh.faces[1].normal, 0, 0, 0);
    ExpectVector(mesh.vertices[0].normal, 0, 0, -1);
}

TEST(MeshTexGen, ModesScaleToTheMeshExtent) {
    Mesh mesh;
    // The z values span 2 to 6, x spans 0 to 3 and y spans -1 to 4, so in mode Y the first vertex
    // gives (0 + 1) / 5 = 0.2. Mode R uses the distance from the origin: 2, sqrt(26) and sqrt(52).
    // No faces are needed.
    Fill(mesh, {{0, 0, 2}, {3, -1, 4}, {0, 4, 6}}, {});
    struct Case {
        char mode;
        int slot;
        float expected[3];
    };
    const Case cases[] = {
        {'Z', 0, {0.0f, 0.5f, 1.0f}},
        {'X', 1, {0.0f, 1.0f, 0.0f}},
        {'Y', 2, {0.2f, 0.0f, 1.0f}},
        {'R', 3, {0.0f, (5.0990195f - 2.0f) / (7.2111025f - 2.0f), 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_TRUE(mesh.GenerateTexCoords(c.slot, c.mode));
        for (int v = 0; v < 3; ++v)
            EXPECT_NEAR(mesh.vertices[v].generated[c.slot], c.expected[v], 1e-6f);
    }
    // An unknown mode and a slot outside 0 to 3 write nothing.
    EXPECT_FALSE(mesh.GenerateTexCoords(0, 'Q'));
    EXPECT_FALSE(mesh.GenerateTexCoords(4, 'Z'));
    EXPECT_FALSE(mesh.GenerateTexCoords(-1, 'Z'));
    // Still the value that mode Z wrote in the loop, so the refused calls left slot 0 alone.
    EXPECT_FLOAT_EQ(mesh.vertices[1].generated[0], 0.5f);
}

TEST(MeshTexGen, FlatAndLargeModels) {
    Mesh flat;
    Fill(flat, {{0, 0, 3}, {1, 0, 3}, {0, 1, 3}}, {});
    // Filled with 9 first, so that the zeros below prove a write took place. All z are equal, and
    // the extent of zero must give 0 rather than a division by zero.
    for (MeshVertex* v = flat.vertices; v != flat.vertices + 3; ++v) v->generated[0] = 9;
    EXPECT_TRUE(flat.GenerateTexCoords(0, 'Z'));
    for (int v = 0; v < 3; ++v) EXPECT_EQ(flat.vertices[v].generated[0], 0.0f);

    // Bounds start from the first vertex, not from plus or minus 10000.
    Mesh large;
    // With a minimum that started at 10000 the middle vertex would give (25000 - 10000) / 20000 =
    // 0.75 instead of 0.5.
    Fill(large, {{0, 0, 20000}, {0, 0, 25000}, {0, 0, 30000}}, {});
    EXPECT_TRUE(large.GenerateTexCoords(0, 'Z'));
    EXPECT_FLOAT_EQ(large.vertices[1].generated[0], 0.5f);
    EXPECT_FLOAT_EQ(large.vertices[2].generated[0], 1.0f);
}

TEST(Mesh, StartsEmptyAndClearMarksResetsTheBuilderFields) {
    Mesh mesh;
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.name[0], '\0');
    EXPECT_EQ(mesh.skin, nullptr);
    EXPECT_EQ(mesh.frames[511], nullptr);
    EXPECT_EQ(mesh.rotation.w, 1.0f);
    // A negative count is refused, and the mesh stays usable: the Fill below allocates on the same
    // object.
    EXPECT_FALSE(mesh.AllocateArrays(-1, 0));
    // Group 6, like the nonzero values set below, makes the reset to 0 visible.
    Fill(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 6}});
    EXPECT_EQ(mesh.vertices[2].generated[3], 0.0f);
    EXPECT_EQ(mesh.faces[0].corners[1], &mesh.vertices[1]);
    mesh.vertices[1].mark = 5;
    mesh.faces[0].textureId1 = 3;
    mesh.faces[0].textureId2 = 4;
    mesh.faces[0].batchKey1 = 5;
    mesh.faces[0].batchKey2 = 6;
    mesh.faces[0].layer = 2;
    mesh.ClearMarks();
    EXPECT_EQ(mesh.vertices[1].mark, 0);
    EXPECT_EQ(mesh.faces[0].group, 0u);
    EXPECT_EQ(mesh.faces[0].textureId1 + mesh.faces[0].textureId2, 0);
    EXPECT_EQ(mesh.faces[0].batchKey1 + mesh.faces[0].batchKey2, 0u);
    EXPECT_EQ(mesh.faces[0].layer, 0);
}

}  // namespace
