// A model file read into a scene: nodes (name, ids, two transforms, an optional
// mesh and key frames), material and texture records and three scene values.
//
// ModelScene::Load reads any of the engine's three model formats: the two older
// single-mesh formats "3Dv1.0" and "B!", and the chunked format "QMR3Dv1.1".
// Files are untrusted: every load reports success or failure, refuses counts the
// file cannot hold before allocating anything for them, and never leaves a
// half-read mesh in the scene. A failed load keeps what it applied before the
// fault (whole chunks of the chunked format; nothing of an older-format file).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/engine_list.h"
#include "engine/math_matrix.h"
#include "engine/math_vector.h"
#include "model/byte_stream.h"
#include "model/mesh.h"

// Node flags of the chunked format.
enum NodeFlags : uint32_t {
    NODEFLAG_SKIN = 4,
    NODEFLAG_NO_GEOMETRY = 8,
    NODEFLAG_VERTEX_ANIM = 64,
};

// Flags of an ANIM key chunk.
enum KeyFlags : uint32_t {
    KEYFLAG_ROTATION = 1,
    KEYFLAG_POSITION = 2,
};

// One key frame: rotation and position, each allocated when first given.
struct AnimKey {
    AnimKey() = default;
    ~AnimKey();
    AnimKey(const AnimKey&) = delete;
    AnimKey& operator=(const AnimKey&) = delete;

    Quaternion* rotation = nullptr;  // w, x, y, z, normalised
    Vector3* position = nullptr;
    uint32_t frame = 0;
};

struct AnimKeyList : EngineShortList<AnimKey> {
    Node* Append(uint32_t frame);
};

struct SceneNode {
    SceneNode();
    ~SceneNode();
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    // Reads a node record (name, parent id, two transforms) from the stream into
    // this node. False, with the node unchanged, when the stream ends inside the
    // record or the name is unterminated or longer than kMaxNameLength.
    bool ReadRecord(ByteStream& stream);
    // Takes the record fields of `other` (the name passes over, not copied).
    void TakeRecord(SceneNode& other);

    char* name = nullptr;  // heap copy
    uint32_t flags = 0;
    int32_t parentId = -1;
    Mesh* mesh = nullptr;  // owned
    AnimKeyList keys;
    Vector3 position;
    Quaternion rotation = {1.0f, 0.0f, 0.0f, 0.0f};
    Vector3 scale = {1.0f, 1.0f, 1.0f};
    Vector3 position2;
    Quaternion rotation2 = {1.0f, 0.0f, 0.0f, 0.0f};
    Vector3 scale2 = {1.0f, 1.0f, 1.0f};
    uint32_t infoA = 0;
    uint32_t infoB = 0;
    uint32_t animValue = 0;
    uint32_t morphFrames = 0;
    uint32_t id = 0;
};

struct SceneNodeList : EngineShortList<SceneNode> {
    Node* Append(uint32_t id);
};

struct TextureRecord {
    TextureRecord() = default;
    ~TextureRecord();
    TextureRecord(const TextureRecord&) = delete;
    TextureRecord& operator=(const TextureRecord&) = delete;

    uint32_t id = 0;
    char* name = nullptr;  // heap copy
    int32_t a = 8;
    int32_t b = 8;
    float f0 = 0.0f;
    float f1 = 0.0f;
    float f2 = 1.0f;
    float f3 = 1.0f;
    Matrix4 matrix;  // identity
};

// The 52 bytes of a MAT_ chunk, unchanged.
struct MaterialRecord {
    static constexpr uint32_t kSize = 52;
    uint8_t bytes[kSize] = {};
};

class ModelScene {
public:
    // Names of nodes and textures: at most this many characters before the zero.
    static constexpr uint32_t kMaxNameLength = 2047;

    ModelScene() = default;
    ModelScene(const ModelScene&) = delete;
    ModelScene& operator=(const ModelScene&) = delete;

    // Reads a model file of any of the three formats, chosen by its first bytes.
    bool Load(const char* fileName);
    // The same on a whole file held in memory.
    bool LoadBytes(const uint8_t* data, size_t size);

    // Reads a chunked-format file (magic "QMR3Dv1.1").
    bool LoadChunked(const char* fileName);
    bool LoadChunkedBytes(const uint8_t* data, size_t size);

    // Applies the chunks of an unpacked chunk stream, from its position on, until
    // "ENDF" or the end of the stream. False when a chunk was refused or cut off
    // by the end of the stream (parsing stops there; the earlier chunks stay), or
    // when a vertex-animation chunk named a node without a mesh (that chunk is
    // passed over).
    bool ParseChunkStream(ByteStream& stream);

    // The first node with the id, or a new node appended with it.
    SceneNode* FindOrAddNode(uint32_t id);

    uint8_t weldNormals = 0;  // chunked meshes: 0 plain normals, else welded
    EngineList<MaterialRecord> materials;
    EngineList<TextureRecord> textures;
    SceneNodeList nodes;
    uint32_t info[3] = {};  // the scene values of the last INFO chunk

private:
    bool LoadOlder3Dv10(const uint8_t* data, size_t size);
    bool LoadOlderB(const uint8_t* data, size_t size);
    bool PlaceOlderMesh(Mesh* mesh);
};
