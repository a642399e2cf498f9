/*
 * Manages the mesh's heap arrays and runs the geometry steps that don't involve normals.
 * AllocateArrays sets the arrays together with the counts that bound the later loops.
 * LinkFaceVertices then points face corners into the vertex array, so it must run again after a
 * reallocation, which leaves the corners null.
 */
#include "model/mesh.h"

Mesh::~Mesh() {
    delete[] vertices;
    delete[] faces;
    delete[] skin;
    FreeFrames(0);
    delete[] animationBlob;
}

void Mesh::FreeFrames(int first) {
    // Walks all slots up to kMaxFrames rather than frameCount, which stays unchanged; empty slots
    // are null and harmless to delete.
    for (int f = first < 0 ? 0 : first; f < kMaxFrames; ++f) {
        delete[] frames[f];
        frames[f] = nullptr;
    }
}

bool Mesh::AllocateArrays(int32_t newVertexCount, int32_t newFaceCount) {
    if (newVertexCount < 0 || newFaceCount < 0) return false;
    // Both new arrays exist before the old ones go, so a throwing allocation leaves the mesh's
    // pointers and counts as they were.
    MeshVertex* newVertices = new MeshVertex[newVertexCount]();
    MeshFace* newFaces = new MeshFace[newFaceCount]();
    delete[] vertices;
    delete[] faces;
    vertices = newVertices;
    faces = newFaces;
    vertexCount = newVertexCount;
    faceCount = newFaceCount;
    return true;
}

bool Mesh::FaceIndicesValid() const {
    for (int32_t f = 0; f < faceCount; ++f) {
        for (uint32_t index : faces[f].indices) {
            if (index >= uint32_t(vertexCount)) return false;
        }
    }
    return true;
}

void Mesh::LinkFaceVertices() {
    for (int32_t f = 0; f < faceCount; ++f) {
        MeshFace& face = faces[f];
        for (int i = 0; i < 3; ++i) {
            face.corners[i] =
                face.indices[i] < uint32_t(vertexCount) ? &vertices[face.indices[i]] : nullptr;
        }
    }
}

// Leaves weldMark and the normals alone.
void Mesh::ClearMarks() {
    for (int32_t v = 0; v < vertexCount; ++v) vertices[v].mark = 0;
    for (int32_t f = 0; f < faceCount; ++f) {
        MeshFace& face = faces[f];
        face.group = 0;
        face.textureId1 = 0;
        face.textureId2 = 0;
        face.batchKey1 = 0;
        face.batchKey2 = 0;
        face.layer = 0;
    }
}

namespace {

bool ModeValue(char mode, const Vector3& p, float* value) {
    switch (mode) {
        case TEXGEN_RADIAL:
            *value = p.Length();
            return true;
        case TEXGEN_X:
            *value = p.x;
            return true;
        case TEXGEN_Y:
            *value = p.y;
            return true;
        case TEXGEN_Z:
            *value = p.z;
            return true;
        default:
            return false;
    }
}

}  // namespace

bool Mesh::GenerateTexCoords(int slot, char mode) {
    if (slot < 0 || slot > 3) return false;
    float unused = 0.0f;
    // Tries the mode on a zero vector first, so an unknown one fails before any write and the
    // later calls can ignore their result.
    if (!ModeValue(mode, Vector3{}, &unused)) return false;
    if (vertexCount <= 0) return true;
    // The bounds start from the first vertex, so models of any extent work.
    float low = 0.0f, high;
    ModeValue(mode, vertices[0].position, &low);
    high = low;
    for (int32_t v = 1; v < vertexCount; ++v) {
        float value = 0.0f;
        ModeValue(mode, vertices[v].position, &value);
        if (value < low) low = value;
        if (value > high) high = value;
    }
    // Positions -2, 0 and 6 give an extent of 8 and coordinates 0, 0.25 and 1.
    const float extent = high - low;
    for (int32_t v = 0; v < vertexCount; ++v) {
        float value = 0.0f;
        ModeValue(mode, vertices[v].position, &value);
        // A flat extent would divide zero by zero; every vertex then sits at 0.
        vertices[v].generated[slot] = extent != 0.0f ? (value - low) / extent : 0.0f;
    }
    return true;
}
