// The mesh-to-container builder: turns a mesh into a new vertex buffer
// container whose triangles are sorted into draw ranges by batching key and
// face group.
#pragma once

#include <compare>
#include <cstdint>
#include <vector>

#include "render/vertex_buffer_container.h"

class EngineContext;
class Mesh;

inline constexpr int kFaceGroupCount = 8;

// The batching key of a face: its first texture id, the middle field (the
// first batch-key record's id plus the keyed second texture id), the second
// record's id and the layer. Each field has its full width and keys compare
// field by field in that order, so no id can carry into its neighbour.
struct BatchKey {
    std::int32_t firstTextureId = 0;
    std::int64_t middle = 0;
    std::int64_t thirdTextureId = 0;
    std::uint32_t layer = 0;

    auto operator<=>(const BatchKey&) const = default;
};

// The builder's working record for one batching key: the faces of each face
// group that carry it, in face order. The arrays grow as faces arrive.
struct FaceBucket {
    std::vector<std::uint32_t> faces[kFaceGroupCount];
    BatchKey key;
    FaceBucket* next = nullptr;
    FaceBucket* prev = nullptr;

    void Clear();
};

// The buckets of one build, in the order the bucket search leaves them.
struct FaceBucketList {
    FaceBucketList() = default;
    FaceBucketList(const FaceBucketList&) = delete;
    FaceBucketList& operator=(const FaceBucketList&) = delete;
    ~FaceBucketList();

    // The bucket with this key, found from the search cursor or made and linked
    // where the search stopped.
    FaceBucket* Find(const BatchKey& key);

    FaceBucket* head = nullptr;
    FaceBucket* tail = nullptr;
    FaceBucket* cursor = nullptr;
    std::int32_t count = 0;
};

// A new cleared bucket with the key, linked at the tail of the list.
FaceBucket* AppendFaceBucket(FaceBucketList& list, const BatchKey& key);

// Builds a container from the mesh with the given creation flags, attached to
// the engine; null when the mesh has no faces. The caller owns the container:
// it runs Destroy and then deletes it. The mesh's vertex marks are overwritten.
VertexBufferContainer* BuildMeshBuffers(EngineContext* engine, Mesh* mesh, std::uint32_t flags);
