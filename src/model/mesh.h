// The engine's triangle mesh: fixed-size vertex and face records, plus what the
// model reader keeps of the mesh's node and animation, and the geometry
// operations that run on a mesh once it has been read (face links, vertex
// normals per face group, generated texture coordinates, clearing of marks).
#pragma once

#include <cstdint>

#include "engine/engine_list.h"
#include "engine/math_vector.h"
#include "model/mesh_animation.h"

struct MeshVertex {
    // Work mark of the normal generators and the container builder: 0xFFFF outside
    // the face group being processed, 0 inside it, +1 per face normal added.
    uint16_t mark = 0;
    // 1 on the corners of the faces of the group being welded, else 0.
    uint16_t weldMark = 0;
    Vector3 position;
    Vector3 secondPosition;  // morph-target position
    Vector3 normal;
    Vector3 secondNormal;  // morph-target normal
    Vector2 uv;
    Vector2 secondUv;
    float color[4] = {};      // r, g, b, a
    float generated[4] = {};  // slots of GenerateTexCoords; the skinned layout's blend weights
    uint8_t bones[4] = {};    // bone indices of the skinned layout
};

struct MeshFace {
    uint32_t indices[3] = {};
    MeshVertex* corners[3] = {};  // set by Mesh::LinkFaceVertices
    Vector3 normal;
    uint32_t group = 0;  // normals are computed group by group
    int16_t textureId1 = 0;
    int16_t textureId2 = 0;
    uint32_t batchKey1 = 0;
    uint32_t batchKey2 = 0;
    uint8_t layer = 0;  // 0 opaque, 1 alpha-blended, 2 additive
};

// Texture-coordinate generation modes of Mesh::GenerateTexCoords.
enum TexGenMode : char {
    TEXGEN_RADIAL = 'R',
    TEXGEN_X = 'X',
    TEXGEN_Y = 'Y',
    TEXGEN_Z = 'Z',
};

// The distinct face groups of a mesh, in the order of their first face.
struct IntList : EngineShortList<uint32_t> {
    void Append(uint32_t value) { PushBack(value); }
};

class Mesh {
public:
    static constexpr int kMaxFrames = 512;
    static constexpr int kNameSize = 128;

    Mesh() = default;
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Replaces both arrays with value-initialised records and stores the counts.
    // Refuses (false, mesh unchanged) a negative count.
    bool AllocateArrays(int32_t newVertexCount, int32_t newFaceCount);

    // corners[i] := &vertices[indices[i]]; a corner index outside the vertex
    // array gets a null corner.
    void LinkFaceVertices();

    // Vertex marks 0; face groups, texture ids, batch keys and layers 0.
    void ClearMarks();

    // Fills generated coordinate `slot` (0 to 3) of every vertex from its
    // position by `mode` (a TexGenMode), scaled to 0..1 over the mesh; a zero
    // extent writes 0. False for a slot outside 0 to 3 or an unknown mode, which
    // write nothing.
    bool GenerateTexCoords(int slot, char mode);

    // The face normal from the first corner whose edges are long enough and whose
    // cross product is not degenerate, added to the normals and marks of the three
    // corners. False, with nothing written, when no corner gives one.
    bool AddFaceNormal(MeshFace& face);

    // Vertex normals of one face group (-1: every face as one group), summed over
    // shared vertex indices.
    void ComputeGroupNormals(int32_t group);
    // ComputeGroupNormals for every distinct group, in the order of first face.
    void ComputeNormals();

    // The face normal, added to every weld-marked vertex within 1e-5 of a corner.
    void AddWeldedFaceNormal(MeshFace& face);
    // Vertex normals of one group, summed over vertices that share a position
    // within 1e-5. False when the positions crowd together so densely that the
    // work would grow past a bound proportional to the mesh's size; the normals
    // are then left unfinished.
    bool ComputeWeldedGroupNormals(int32_t group);
    bool ComputeWeldedNormals();

    // True when every face's corner indices lie inside the vertex array.
    bool FaceIndicesValid() const;

    char name[kNameSize] = {};
    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    Vector3 position;
    MeshVertex* vertices = nullptr;
    MeshFace* faces = nullptr;
    SkinRecord* skin = nullptr;  // one per vertex, when the file carries skin influences
    MorphFrame* frames[kMaxFrames] = {};
    int32_t frameCount = 0;
    int32_t currentFrame = 0;
    Quaternion rotation = {1.0f, 0.0f, 0.0f, 0.0f};
    uint8_t* animationBlob = nullptr;  // raw vertex-animation block, blobSize + 1 bytes
    uint32_t animationBlobSize = 0;
    int32_t frameVertexCount = 0;  // entries of each morph frame

    // Frees the morph frames from `first` on.
    void FreeFrames(int first);

private:
    bool RunNormalPasses(const uint32_t* groups, int32_t passCount, bool welded);
};
