// The two older single-mesh formats, "3Dv1.0" (32-bit counts, float vertices)
// and "B!" (16-bit counts and words). Each file holds one mesh, which becomes
// the mesh of node 0. The mesh is built completely, checked and given its
// normals before the scene is touched.
#include <cstdint>
#include <cstring>

#include "model/little_endian.h"
#include "model/model_scene.h"

namespace {

constexpr float kNoScale = 1.0f;

// Counts and sizes in 64 bits, so that no sum of file values wraps.
bool Holds(size_t size, uint64_t needed) {
    return needed <= uint64_t(size);
}

void SetWhiteColor(MeshVertex& vertex) {
    for (float& channel : vertex.color) channel = 1.0f;
}

}  // namespace

// Takes ownership of `mesh` on either outcome: it is deleted when a face index is refused,
// otherwise node 0 owns it. Callers must not touch it afterwards.
bool ModelScene::PlaceOlderMesh(Mesh* mesh) {
    // The check must precede the linking and normal steps, which work from the face indices.
    if (!mesh->FaceIndicesValid()) {
        delete mesh;
        return false;
    }
    mesh->LinkFaceVertices();
    mesh->ComputeGroupNormals(-1);
    std::strcpy(mesh->name, "OBJECT");

    SceneNode* node = FindOrAddNode(0);
    // Node 0 may exist from an earlier load, so its old mesh is released and its flags, info
    // values and both transforms are reset. Its name, parent id and keys are kept.
    delete node->mesh;
    node->mesh = mesh;
    node->flags = 1;
    node->infoA = 0;
    node->infoB = 0;
    node->position = Vector3{};
    node->rotation.SetIdentity();
    node->scale = Vector3{kNoScale, kNoScale, kNoScale};
    node->position2 = Vector3{};
    node->rotation2.SetIdentity();
    node->scale2 = Vector3{kNoScale, kNoScale, kNoScale};
    return true;
}

bool ModelScene::LoadOlder3Dv10(const uint8_t* data, size_t size) {
    constexpr size_t kHeader = 18;
    if (size < kHeader) return false;
    const uint32_t vertexCount = uint32_t(ReadLE32(data + 10));
    const uint32_t faceCount = uint32_t(ReadLE32(data + 14));
    // AllocateArrays is given int32_t counts, so larger values are refused before the casts below
    // could turn them negative.
    if (vertexCount > uint32_t(INT32_MAX) || faceCount > uint32_t(INT32_MAX)) return false;
    // Vertices take 20 bytes and faces 12: 3 vertices and 1 face need 18 + 60 + 12 = 90 bytes.
    // Passing this check is what lets the loops below read without bounds tests.
    if (!Holds(size, kHeader + 20 * uint64_t(vertexCount) + 12 * uint64_t(faceCount))) return false;

    Mesh* mesh = new Mesh;
    mesh->AllocateArrays(int32_t(vertexCount), int32_t(faceCount));
    const uint8_t* at = data + kHeader;
    for (uint32_t v = 0; v < vertexCount; ++v, at += 20) {
        MeshVertex& vertex = mesh->vertices[v];
        vertex.position.Assign(ReadLEFloat(at), ReadLEFloat(at + 4), ReadLEFloat(at + 8));
        vertex.uv.Set(ReadLEFloat(at + 12), ReadLEFloat(at + 16));
        SetWhiteColor(vertex);
    }
    for (uint32_t f = 0; f < faceCount; ++f, at += 12) {
        MeshFace& face = mesh->faces[f];
        for (int i = 0; i < 3; ++i) face.indices[i] = uint32_t(ReadLE32(at + 4 * i));
    }
    return PlaceOlderMesh(mesh);
}

bool ModelScene::LoadOlderB(const uint8_t* data, size_t size) {
    constexpr size_t kHeader = 8;
    if (size < kHeader) return false;
    // The uint16_t casts keep counts in 0 to 65535, so 40000 stays 40000 instead of becoming
    // negative.
    const uint32_t vertexCount = uint16_t(DecodeLE16(data + 4));
    const uint32_t faceCount = uint16_t(DecodeLE16(data + 6));
    // Vertices and faces take 16 bytes each: 3 vertices and 1 face need 8 + 48 + 16 = 72 bytes.
    if (!Holds(size, kHeader + 16 * uint64_t(vertexCount) + 16 * uint64_t(faceCount))) return false;

    Mesh* mesh = new Mesh;
    mesh->AllocateArrays(int32_t(vertexCount), int32_t(faceCount));
    const uint8_t* at = data + kHeader;
    for (uint32_t v = 0; v < vertexCount; ++v, at += 16) {
        MeshVertex& vertex = mesh->vertices[v];
        // The file stores y negated.
        vertex.position.Assign(float(DecodeLE16(at)), -float(DecodeLE16(at + 2)),
                               float(DecodeLE16(at + 4)));
        // Bytes 6 to 11 and 14 to 15 of the vertex are skipped. Texture coordinates are bytes
        // scaled to 0..1, so 51 gives 0.2 and 255 gives 1.0.
        const uint8_t u = at[12];
        const uint8_t w = at[13];
        vertex.uv.Set(float(u) / 255.0f, float(w) / 255.0f);
        SetWhiteColor(vertex);
    }
    for (uint32_t f = 0; f < faceCount; ++f, at += 16) {
        MeshFace& face = mesh->faces[f];
        // The indices lie at bytes 2, 4 and 6 of the 16-byte face; the rest is not read. The cast
        // keeps indices above 32767 positive.
        for (int i = 0; i < 3; ++i) face.indices[i] = uint16_t(DecodeLE16(at + 2 + 2 * i));
    }
    return PlaceOlderMesh(mesh);
}
