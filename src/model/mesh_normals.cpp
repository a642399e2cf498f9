// Vertex normals per face group, plain (summed over shared vertex indices) and
// welded (summed over vertices that share a position within 1e-5).
//
// Each group's pass resets the normals of its own corners, adds its faces'
// normals and then normalises every vertex of the mesh. Run literally, one pass
// per group over the whole mesh is quadratic in the number of groups. Here a
// pass touches only its own faces and corners, and the normalisations that the
// later passes would apply to a vertex are counted and applied at the end:
// nothing reads a vertex's normal between its own pass and the end, so the
// results are bit for bit those of the literal passes.
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "model/mesh.h"
#include "model/salted_hash.h"
#include "model/weld_grid.h"

namespace {

constexpr uint32_t kAllFaces = 0xFFFFFFFFu;  // group -1: every face is a member

Vector3 Subtract(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vector3 Cross(const Vector3& u, const Vector3& v) {
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

void Add(Vector3& sum, const Vector3& n) {
    sum.x += n.x;
    sum.y += n.y;
    sum.z += n.z;
}

bool SameBits(const Vector3& a, const Vector3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Vector3::Normalize applied `times` times. Repeated normalisation settles within
// a few steps on a fixed point or on two values that alternate, so the walk stops
// as soon as it sees either and keeps the parity of the steps left.
void NormalizeRepeatedly(Vector3& v, uint64_t times) {
    Vector3 previous = v;
    for (uint64_t i = 0; i < times; ++i) {
        Vector3 next = v;
        next.Normalize();
        if (SameBits(next, v)) return;
        if (i > 0 && SameBits(next, previous)) {
            // x[i+1] == x[i-1]: from i-1 on the values alternate.
            if ((times - (i - 1)) % 2 == 0) v = previous;
            return;
        }
        previous = v;
        v = next;
    }
}

}  // namespace

bool Mesh::AddFaceNormal(MeshFace& face) {
    for (uint32_t index : face.indices) {
        if (index >= uint32_t(vertexCount)) return false;
    }
    const Vector3* p[3] = {&vertices[face.indices[0]].position, &vertices[face.indices[1]].position,
                           &vertices[face.indices[2]].position};
    for (int k = 0; k < 3; ++k) {
        const Vector3& a = *p[k];
        const Vector3 toB = Subtract(*p[(k + 1) % 3], a);
        const Vector3 toQ = Subtract(*p[(k + 2) % 3], a);
        const bool edgesLongEnough = toB.Length() >= 0.001f && toQ.Length() >= 0.001f;
        Vector3 n = Cross(toQ, toB);
        const float length = n.Length();
        if (length > 0.0f) {
            n.x /= length;
            n.y /= length;
            n.z /= length;
        }
        if (n.Length() >= 0.001f && edgesLongEnough) {
            face.normal = n;
            for (uint32_t index : face.indices) {
                Add(vertices[index].normal, n);
                ++vertices[index].mark;
            }
            return true;
        }
    }
    return false;
}

void Mesh::AddWeldedFaceNormal(MeshFace& face) {
    for (uint32_t index : face.indices) {
        if (index >= uint32_t(vertexCount)) {
            face.normal = Vector3{};
            return;
        }
    }
    const Vector3 p0 = vertices[face.indices[0]].position;
    const Vector3 p1 = vertices[face.indices[1]].position;
    const Vector3 p2 = vertices[face.indices[2]].position;
    Vector3 n = Cross(Subtract(p2, p0), Subtract(p1, p0));
    n.Normalize();
    face.normal = n;
    for (int32_t v = 0; v < vertexCount; ++v) {
        MeshVertex& vertex = vertices[v];
        if (vertex.weldMark == 0) continue;
        if (Subtract(vertex.position, p0).Length() < kWeldDistance ||
            Subtract(vertex.position, p1).Length() < kWeldDistance ||
            Subtract(vertex.position, p2).Length() < kWeldDistance) {
            Add(vertex.normal, n);
            ++vertex.mark;
        }
    }
}

void Mesh::ComputeGroupNormals(int32_t group) {
    const uint32_t id = uint32_t(group);
    RunNormalPasses(&id, 1, false);
}

bool Mesh::ComputeWeldedGroupNormals(int32_t group) {
    const uint32_t id = uint32_t(group);
    return RunNormalPasses(&id, 1, true);
}

namespace {

// The distinct groups of the faces in the order of their first face. The list
// is searched through a hash index kept beside it, not walked for every face.
std::vector<uint32_t> DistinctGroups(const MeshFace* faces, int32_t faceCount) {
    IntList list;
    std::unordered_map<uint32_t, bool, SaltedHash> seen;
    for (int32_t f = 0; f < faceCount; ++f) {
        if (seen.emplace(faces[f].group, true).second) list.Append(faces[f].group);
    }
    std::vector<uint32_t> groups;
    groups.reserve(size_t(list.count));
    for (auto* node = list.head; node != nullptr; node = node->next) groups.push_back(node->value);
    return groups;
}

}  // namespace

void Mesh::ComputeNormals() {
    const std::vector<uint32_t> groups = DistinctGroups(faces, faceCount);
    RunNormalPasses(groups.data(), int32_t(groups.size()), false);
}

bool Mesh::ComputeWeldedNormals() {
    const std::vector<uint32_t> groups = DistinctGroups(faces, faceCount);
    return RunNormalPasses(groups.data(), int32_t(groups.size()), true);
}

bool Mesh::RunNormalPasses(const uint32_t* groups, int32_t passCount, bool welded) {
    if (passCount <= 0) return true;
    const int32_t vertexTotal = vertices != nullptr && vertexCount > 0 ? vertexCount : 0;
    const int32_t faceTotal = faces != nullptr && faceCount > 0 ? faceCount : 0;
    auto validFace = [&](const MeshFace& face) {
        return face.indices[0] < uint32_t(vertexTotal) && face.indices[1] < uint32_t(vertexTotal) &&
               face.indices[2] < uint32_t(vertexTotal);
    };

    // The faces of each pass, in face order (the pass of group -1 takes them all).
    std::unordered_map<uint32_t, int32_t, SaltedHash> passOfGroup;
    passOfGroup.reserve(size_t(passCount));
    for (int32_t p = 0; p < passCount; ++p) passOfGroup.emplace(groups[p], p);
    std::vector<uint32_t> passStart(size_t(passCount) + 1, 0);
    std::vector<int32_t> faceInPass(size_t(faceTotal), -1);
    for (int32_t f = 0; f < faceTotal; ++f) {
        auto found = passOfGroup.find(faces[f].group);
        if (found == passOfGroup.end() || groups[found->second] == kAllFaces) continue;
        faceInPass[size_t(f)] = found->second;
        ++passStart[size_t(found->second) + 1];
    }
    for (int32_t p = 0; p < passCount; ++p) passStart[size_t(p) + 1] += passStart[size_t(p)];
    std::vector<int32_t> passFaces(passStart[size_t(passCount)]);
    {
        std::vector<uint32_t> fill(passStart.begin(), passStart.end() - 1);
        for (int32_t f = 0; f < faceTotal; ++f) {
            if (faceInPass[size_t(f)] >= 0) passFaces[fill[size_t(faceInPass[size_t(f)])]++] = f;
        }
    }
    std::vector<int32_t> allFaces;

    std::vector<int32_t> lastPass(size_t(vertexTotal), -1);
    std::vector<int32_t> touched;
    WeldGrid grid(vertexTotal, faceTotal);
    const int32_t* passFaceList = nullptr;
    size_t passFaceCount = 0;

    for (int32_t p = 0; p < passCount; ++p) {
        const bool everyFace = groups[p] == kAllFaces;
        if (everyFace) {
            if (allFaces.empty() && faceTotal > 0) {
                allFaces.resize(size_t(faceTotal));
                for (int32_t f = 0; f < faceTotal; ++f) allFaces[size_t(f)] = f;
            }
            passFaceList = allFaces.data();
            passFaceCount = allFaces.size();
        } else {
            passFaceList = passFaces.data() + passStart[size_t(p)];
            passFaceCount = passStart[size_t(p) + 1] - passStart[size_t(p)];
        }

        // Steps 1 and 2: the pass's vertices get mark 0 and normal 0 (group -1: all).
        touched.clear();
        auto reset = [&](int32_t v) {
            if (lastPass[size_t(v)] == p) return;
            lastPass[size_t(v)] = p;
            vertices[v].normal = Vector3{};
            vertices[v].mark = 0;
            touched.push_back(v);
        };
        if (everyFace) {
            for (int32_t v = 0; v < vertexTotal; ++v) reset(v);
        } else {
            for (size_t i = 0; i < passFaceCount; ++i) {
                const MeshFace& face = faces[passFaceList[i]];
                if (!validFace(face)) continue;
                for (uint32_t index : face.indices) reset(int32_t(index));
            }
        }

        // Step 3: the face normals, added to the vertices.
        if (welded) {
            if (!grid.RunPass(*this, passFaceList, passFaceCount)) return false;
        } else {
            for (size_t i = 0; i < passFaceCount; ++i) {
                MeshFace& face = faces[passFaceList[i]];
                if (!AddFaceNormal(face)) face.normal = Vector3{};
            }
        }

        // Step 4, for the vertices whose normal this pass wrote.
        for (int32_t v : touched) vertices[v].normal.Normalize();
    }

    // The normalisations of the later passes, and the marks the last pass left.
    const int32_t last = passCount - 1;
    for (int32_t v = 0; v < vertexTotal; ++v) {
        NormalizeRepeatedly(vertices[v].normal, uint64_t(last - lastPass[size_t(v)]));
        if (lastPass[size_t(v)] != last) vertices[v].mark = 0xFFFF;
    }
    if (welded) {
        for (int32_t v = 0; v < vertexTotal; ++v) vertices[v].weldMark = 0;
        for (size_t i = 0; i < passFaceCount; ++i) {
            const MeshFace& face = faces[passFaceList[i]];
            if (!validFace(face)) continue;
            for (uint32_t index : face.indices) vertices[index].weldMark = 1;
        }
    }
    return true;
}
