// The mesh-to-container builder.
#include "render/mesh_buffer_builder.h"

#include <algorithm>
#include <limits>

#include "engine/engine_context.h"
#include "model/mesh.h"

namespace {

// In texture coordinates a cell is an eighth of the page side and an offset step a thirty-second,
// so four steps span one cell.
constexpr float kCellUnit = 0.125f;      // a cell of a shared texture page
constexpr float kOffsetUnit = 0.03125f;  // offsets and sides within a cell
// With any of these flags the face's second texture id takes part in the batch key and is copied
// to the draw range.
constexpr std::uint32_t kSecondTextureKeyFlags = CF_TEX1 | CF_ENV_MAP | CF_SECOND_TEXTURE_KEY;
constexpr std::uint32_t kUnmapped = std::numeric_limits<std::uint32_t>::max();

// The placement record a face's batch key names, or null when the engine
// keeps none.
const BatchKeyRecord* FindRecord(EngineContext* engine, std::uint32_t batchKey) {
    // The result points into the engine's own list, so it is only borrowed for the face at hand.
    if (engine == nullptr) return nullptr;
    auto* node = engine->batchKeyList.GetAt(static_cast<std::int32_t>(batchKey));
    return node != nullptr ? &node->value : nullptr;
}

// A second uv placed into its record's rectangle; unchanged without a record.
Vector2 PlaceInPage(const Vector2& uv, const BatchKeyRecord* record) {
    // Scales the uv by the record's side, then shifts it by the offset and the cell. With size 2,
    // offset 1 and cell 3, x = 1 becomes 0.0625 + 0.03125 + 0.375 = 0.46875.
    if (record == nullptr) return uv;
    Vector2 placed;
    placed.x = uv.x * float(record->size) * kOffsetUnit + float(record->offsetX) * kOffsetUnit +
               float(record->cellX) * kCellUnit;
    placed.y = uv.y * float(record->size) * kOffsetUnit + float(record->offsetY) * kOffsetUnit +
               float(record->cellY) * kCellUnit;
    return placed;
}

// Counting, marking and index writing all apply this one test, so they agree on which faces exist.
// A negative vertex count is taken as zero, which rejects every face.
bool CornersValid(const Mesh& mesh, const MeshFace& face) {
    for (std::uint32_t index : face.indices)
        if (index >= std::uint32_t(std::max(mesh.vertexCount, 0))) return false;
    return true;
}

// Fills one container from one mesh. Vertices are written first, then each face's corners are
// resolved to container vertices and the face is sorted into a bucket by its textures and layer.
// Only when all faces are sorted does WriteRanges emit the indices, one draw range for each
// non-empty bucket and group.
class MeshBufferBuilder {
public:
    MeshBufferBuilder(EngineContext* engine, Mesh& mesh, VertexBufferContainer& container,
                      std::uint32_t flags, bool single)
        : engine_(engine), mesh_(mesh), container_(container), flags_(flags), single_(single) {}

    void BuildSingle();
    void BuildGrouped();

private:
    void WriteVertex(std::uint32_t n, const MeshVertex& vertex);
    void WriteFaceCoordinates(const MeshFace& face, const std::uint32_t corners[3]);
    BatchKey KeyOf(const MeshFace& face) const;
    void AddFace(std::uint32_t faceIndex, std::uint32_t group);
    void WriteRanges(std::uint32_t highestGroup);
    std::uint32_t MarkGroup(std::uint32_t group);
    void CreateContainer(std::uint32_t vertexTotal);
    std::uint32_t VertexCount() const { return std::uint32_t(std::max(mesh_.vertexCount, 0)); }
    std::uint32_t FaceCount() const { return std::uint32_t(std::max(mesh_.faceCount, 0)); }

    EngineContext* engine_;
    Mesh& mesh_;
    VertexBufferContainer& container_;
    // BuildMeshBuffers has already removed CF_SINGLE from these flags; single_ carries that
    // choice.
    std::uint32_t flags_;
    bool single_;
    FaceBucketList buckets_;
    // Container vertex of each face corner, three per face.
    std::vector<std::uint32_t> faceCorners_;
};

void MeshBufferBuilder::CreateContainer(std::uint32_t vertexTotal) {
    // Computed in 64 bits because three times a large face count can exceed 32 bits: 1,500,000,000
    // faces need 4,500,000,000 indices.
    const std::uint64_t indexTotal = std::uint64_t(FaceCount()) * 3;
    // A count too large for the container is refused by it, as a zero is.
    container_.Create(vertexTotal, indexTotal > std::numeric_limits<std::uint32_t>::max()
                                       ? 0
                                       : std::uint32_t(indexTotal));
    // Skipped faces keep zeros here, but they enter no bucket, so WriteRanges does not read their
    // entries.
    faceCorners_.assign(std::size_t(FaceCount()) * 3, 0);
}

void MeshBufferBuilder::WriteVertex(std::uint32_t n, const MeshVertex& vertex) {
    VertexBufferContainer& c = container_;
    // A single build writes white in place of the mesh's vertex colours.
    const float r = single_ ? 1.0f : vertex.color[0];
    const float g = single_ ? 1.0f : vertex.color[1];
    const float b = single_ ? 1.0f : vertex.color[2];
    const float a = single_ ? 1.0f : vertex.color[3];
    if ((flags_ & CF_TEX3) && !(flags_ & CF_TEX4)) {
        // The compact layout: colour, position and one uv set.
        c.SetColor(n, r, g, b);
        c.SetPosition(n, vertex.position);
        c.SetTexCoord0(n, vertex.uv.x, vertex.uv.y);
        return;
    }
    // Position and normal switch to the second set together, so the lighting normal matches the
    // shape that is drawn.
    const bool second = (flags_ & CF_SECOND_POSITION) != 0;
    if (flags_ & CF_COLOR_RGBA) {
        c.SetColorRgba(n, r, g, b, a);
    } else if (flags_ & CF_DIFFUSE) {
        c.SetColor(n, r, g, b);
    }
    if (flags_ & CF_NORMAL) c.SetNormal(n, second ? vertex.secondNormal : vertex.normal);
    c.SetPosition(n, second ? vertex.secondPosition : vertex.position);
    // The old index comes from the address of the vertex, so callers must pass a reference into
    // mesh_.vertices and not a copy.
    if ((flags_ & CF_KEEP_REMAP) && c.newToOld != nullptr && n < c.vertexCount)
        c.newToOld[n] = std::uint32_t(&vertex - mesh_.vertices);
    if (flags_ & CF_TEX0) c.SetTexCoord0(n, vertex.uv.x, vertex.uv.y);
    if (flags_ & CF_TEX1) c.SetTexCoord1(n, vertex.secondUv.x, vertex.secondUv.y);
    if (flags_ & CF_SKINNED) {
        for (std::uint32_t k = 0; k < 4; ++k) {
            c.SetBlendWeight(n, k, vertex.generated[k]);
            c.SetBlendIndex(n, k, vertex.bones[k]);
        }
    }
}

// Writes the coordinates that depend on the face and not on the vertex alone. It must run after
// WriteVertex, because the placed second uv replaces the plain one written there. The source is
// the mesh's uv, so placing a shared vertex again does not scale it twice; such a vertex keeps the
// values of the last face written.
void MeshBufferBuilder::WriteFaceCoordinates(const MeshFace& face, const std::uint32_t corners[3]) {
    const MeshVertex* vertex[3];
    for (int k = 0; k < 3; ++k) vertex[k] = &mesh_.vertices[face.indices[k]];
    if (flags_ & CF_TEX_SWAPPED) {
        const BatchKeyRecord* record = FindRecord(engine_, face.batchKey1);
        for (int k = 0; k < 3; ++k) {
            const Vector2 placed = PlaceInPage(vertex[k]->secondUv, record);
            container_.SetTexCoord1(corners[k], placed.x, placed.y);
        }
    }
    if (flags_ & CF_TEX3) {
        const BatchKeyRecord* record = FindRecord(engine_, face.batchKey2);
        for (int k = 0; k < 3; ++k) {
            const Vector2 placed = PlaceInPage(vertex[k]->secondUv, record);
            container_.SetTexCoord2(corners[k], placed.x, placed.y);
        }
    }
    if (flags_ & CF_TEX4) {
        // The handedness of the face's texture mapping, for bump mapping.
        const float du1 = vertex[1]->uv.x - vertex[0]->uv.x;
        const float dv1 = vertex[1]->uv.y - vertex[0]->uv.y;
        const float du2 = vertex[2]->uv.x - vertex[0]->uv.x;
        const float dv2 = vertex[2]->uv.y - vertex[0]->uv.y;
        // The sign of the triangle's area in uv space. Corners (0,0), (1,0), (0,1) give 1 and so w
        // = 1; exchanging the last two gives -1. A face with zero uv area also gets -1.
        const float w = (du1 * dv2 - dv1 * du2) > 0.0f ? 1.0f : -1.0f;
        for (int k = 0; k < 3; ++k) container_.SetTexCoord3(corners[k], w, 1.0f);
    }
}

// Faces with equal keys share a bucket and can be drawn together. The key takes in a texture only
// when the flags use it, so unused ids do not split batches.
BatchKey MeshBufferBuilder::KeyOf(const MeshFace& face) const {
    BatchKey key;
    key.firstTextureId = face.textureId1;
    if (flags_ & CF_TEX_SWAPPED) {
        const BatchKeyRecord* record = FindRecord(engine_, face.batchKey1);
        if (record != nullptr) key.middle += record->id;
    }
    if (flags_ & kSecondTextureKeyFlags) key.middle += face.textureId2;
    if (flags_ & CF_TEX3) {
        const BatchKeyRecord* record = FindRecord(engine_, face.batchKey2);
        if (record != nullptr) key.thirdTextureId = record->id;
    }
    key.layer = face.layer;
    return key;
}

// The face's entries in faceCorners_ must be filled before this call, the vertices must be locked,
// and the group must be below kFaceGroupCount, since it indexes the bucket's lists.
void MeshBufferBuilder::AddFace(std::uint32_t faceIndex, std::uint32_t group) {
    const MeshFace& face = mesh_.faces[faceIndex];
    const std::uint32_t* corners = &faceCorners_[std::size_t(faceIndex) * 3];
    WriteFaceCoordinates(face, corners);
    buckets_.Find(KeyOf(face))->faces[group].push_back(faceIndex);
}

void MeshBufferBuilder::WriteRanges(std::uint32_t highestGroup) {
    VertexBufferContainer& c = container_;
    // Counts triangles across all buckets and groups, so each range is one unbroken run of
    // indices. Two faces followed by three give the index ranges 0 to 6 and 6 to 15, the end
    // excluded.
    std::uint32_t triangle = 0;
    for (FaceBucket* bucket = buckets_.head; bucket != nullptr; bucket = bucket->next) {
        for (std::uint32_t group = 0; group <= highestGroup; ++group) {
            const std::vector<std::uint32_t>& faces = bucket->faces[group];
            if (faces.empty()) continue;
            DrawRange range;
            range.firstIndex = 3 * triangle;
            // Starts at the largest value so that the first corner replaces it.
            std::uint32_t smallest = kUnmapped;
            std::uint32_t largest = 0;
            for (std::uint32_t faceIndex : faces) {
                const std::uint32_t* corners = &faceCorners_[std::size_t(faceIndex) * 3];
                c.SetTriangle(triangle, corners[0], corners[1], corners[2]);
                ++triangle;
                for (int k = 0; k < 3; ++k) {
                    smallest = std::min(smallest, corners[k]);
                    largest = std::max(largest, corners[k]);
                }
            }
            range.endIndex = 3 * triangle;
            // The vertex span reaches from one below the smallest corner to one past the largest.
            // Corners 4 to 9 give 3 and 10, which RangeDraw turns into 7 vertices starting at 3.
            // The end is added in 64 bits and held to the container's vertex count.
            range.lowVertex = smallest > 0 ? smallest - 1 : 0;
            range.endVertex =
                std::int32_t(std::min<std::uint64_t>(std::uint64_t(largest) + 1, c.vertexCount));
            const BatchKey& key = bucket->key;
            range.firstTextureId = std::int16_t(key.firstTextureId);
            if (flags_ & kSecondTextureKeyFlags) range.secondTextureId = std::int16_t(key.middle);
            if (flags_ & CF_TEX_SWAPPED) range.swapTextureId = std::int16_t(key.middle);
            if (flags_ & CF_TEX3) range.thirdTextureId = std::int16_t(key.thirdTextureId);
            range.layer = std::int16_t(key.layer);
            range.faceGroup = std::int16_t(group);
            c.drawRanges.PushBack(range);
        }
    }
}

// Container vertices keep the mesh's numbering, so face indices serve unchanged as corners. Face
// groups are ignored: every valid face goes into group 0.
void MeshBufferBuilder::BuildSingle() {
    const std::uint32_t vertexCount = VertexCount();
    if (flags_ & CF_KEEP_REMAP) container_.newToOld = new std::uint32_t[vertexCount]();
    CreateContainer(vertexCount);
    container_.LockVertices();
    for (std::uint32_t i = 0; i < vertexCount; ++i) WriteVertex(i, mesh_.vertices[i]);
    for (std::uint32_t f = 0; f < FaceCount(); ++f) {
        const MeshFace& face = mesh_.faces[f];
        if (!CornersValid(mesh_, face)) continue;
        for (int k = 0; k < 3; ++k) faceCorners_[std::size_t(f) * 3 + k] = face.indices[k];
        AddFace(f, 0);
    }
    container_.UnlockVertices();
    container_.LockIndices();
    WriteRanges(0);
    container_.UnlockIndices();
}

// Leaves mark = 1 on exactly the vertices that valid faces of this group use, and returns how many
// there are. Each call wipes the marks of the call before.
std::uint32_t MeshBufferBuilder::MarkGroup(std::uint32_t group) {
    for (std::uint32_t v = 0; v < VertexCount(); ++v) mesh_.vertices[v].mark = 0;
    for (std::uint32_t f = 0; f < FaceCount(); ++f) {
        const MeshFace& face = mesh_.faces[f];
        if (face.group != group || !CornersValid(mesh_, face)) continue;
        for (std::uint32_t index : face.indices) mesh_.vertices[index].mark = 1;
    }
    std::uint32_t marked = 0;
    for (std::uint32_t v = 0; v < VertexCount(); ++v) marked += mesh_.vertices[v].mark;
    return marked;
}

// Gives each group its own run of vertices, so a vertex used by two groups is written twice and
// one used by none is dropped. If group 0 uses vertices 0, 1, 2 and group 1 uses 1, 2, 3, the
// container gets 6 vertices, and mesh vertex 1 becomes 1 in the first group and 3 in the second.
void MeshBufferBuilder::BuildGrouped() {
    std::uint32_t highestGroup = 0;
    for (std::uint32_t f = 0; f < FaceCount(); ++f) {
        const MeshFace& face = mesh_.faces[f];
        // Groups from kFaceGroupCount up are left out, because the buckets and the remap tables
        // have no list for them.
        if (face.group < kFaceGroupCount && CornersValid(mesh_, face))
            highestGroup = std::max(highestGroup, face.group);
    }
    std::uint64_t total = 0;
    for (std::uint32_t g = 0; g <= highestGroup; ++g) total += MarkGroup(g);
    const std::uint32_t vertexTotal =
        total > std::numeric_limits<std::uint32_t>::max() ? 0 : std::uint32_t(total);

    if (flags_ & CF_KEEP_REMAP) container_.newToOld = new std::uint32_t[vertexTotal]();
    CreateContainer(vertexTotal);
    container_.LockVertices();

    std::vector<std::uint32_t> remap[kFaceGroupCount];
    std::uint32_t n = 0;
    for (std::uint32_t g = 0; g <= highestGroup; ++g) {
        remap[g].assign(VertexCount(), kUnmapped);
        // Marked again because the counting loop left only the marks of the last group.
        MarkGroup(g);
        for (std::uint32_t v = 0; v < VertexCount(); ++v) {
            if (mesh_.vertices[v].mark == 0) continue;
            WriteVertex(n, mesh_.vertices[v]);
            remap[g][v] = n;
            ++n;
        }
    }
    for (std::uint32_t f = 0; f < FaceCount(); ++f) {
        const MeshFace& face = mesh_.faces[f];
        // highestGroup is below kFaceGroupCount, so this test also drops the groups left out
        // above. For the remaining faces MarkGroup marked every corner, so the remap lookup does
        // not yield kUnmapped.
        if (face.group > highestGroup || !CornersValid(mesh_, face)) continue;
        for (int k = 0; k < 3; ++k)
            faceCorners_[std::size_t(f) * 3 + k] = remap[face.group][face.indices[k]];
        AddFace(f, face.group);
    }
    container_.UnlockVertices();
    container_.LockIndices();
    WriteRanges(highestGroup);
    container_.UnlockIndices();
}

}  // namespace

// Empties the face lists but keeps the key and the links, so the bucket stays in its list.
void FaceBucket::Clear() {
    for (std::vector<std::uint32_t>& group : faces) group.clear();
}

// The list owns its buckets; cursor is only a position in it and is not freed separately.
FaceBucketList::~FaceBucketList() {
    while (head != nullptr) {
        FaceBucket* next = head->next;
        delete head;
        head = next;
    }
}

// Adds without looking for an equal key and leaves the cursor alone; searching is the job of Find.
FaceBucket* AppendFaceBucket(FaceBucketList& list, const BatchKey& key) {
    auto* bucket = new FaceBucket;
    bucket->key = key;
    bucket->prev = list.tail;
    if (list.tail != nullptr) {
        list.tail->next = bucket;
    } else {
        list.head = bucket;
    }
    list.tail = bucket;
    ++list.count;
    return bucket;
}

// Returns the bucket for the key, creating it when the search does not meet one, so the result is
// not null. The cursor remembers where the last search stopped, which makes runs of faces with the
// same key quick to place.
FaceBucket* FaceBucketList::Find(const BatchKey& key) {
    if (head == nullptr) return AppendFaceBucket(*this, key);
    // From the cursor the search walks toward the head when the cursor's key is
    // greater, else toward the tail; from the head it walks toward the tail.
    FaceBucket* at = cursor != nullptr ? cursor : head;
    const bool towardHead = cursor != nullptr && cursor->key > key;
    while (at->key != key) {
        FaceBucket* step = towardHead ? at->prev : at->next;
        if (step == nullptr) break;
        at = step;
    }
    // Set before any insertion, so after a miss the cursor rests on the bucket where the search
    // stopped, not on the new one.
    cursor = at;
    if (at->key == key) return at;
    // A lone bucket also ends here, even when its key is greater. Starting with key 5, a search
    // for 3 gives 5, 3; a search for 2 then stops at the head, which now has a successor, and
    // gives 2, 5, 3.
    if (at->next == nullptr) return AppendFaceBucket(*this, key);
    // Only a search toward the head stops at a bucket with a successor: the
    // head. The new bucket becomes the head.
    auto* bucket = new FaceBucket;
    bucket->key = key;
    bucket->next = at;
    bucket->prev = at->prev;
    if (at->prev != nullptr) {
        at->prev->next = bucket;
    } else {
        head = bucket;
    }
    at->prev = bucket;
    ++count;
    return bucket;
}

// Returns null for a missing mesh or one without faces. Otherwise the caller receives a newly
// allocated container and has to release it.
VertexBufferContainer* BuildMeshBuffers(EngineContext* engine, Mesh* mesh, std::uint32_t flags) {
    if (mesh == nullptr || mesh->faceCount <= 0 || mesh->faces == nullptr) return nullptr;
    auto* container = new VertexBufferContainer;
    container->AttachEngine(engine);
    const bool single = (flags & CF_SINGLE) != 0;
    // CF_SINGLE steers the build only, so it is not kept among the container's flags.
    container->flags = flags & ~std::uint32_t(CF_SINGLE);
    MeshBufferBuilder builder(engine, *mesh, *container, container->flags, single);
    if (single) {
        builder.BuildSingle();
    } else {
        builder.BuildGrouped();
    }
    container->faceGrouped = 1;
    return container;
}

VertexBufferContainer* EngineContext::BuildMeshBuffers(Mesh* mesh, std::uint32_t flags) {
    // The leading :: selects the free function; without it the name would find this member, whose
    // parameters differ.
    return ::BuildMeshBuffers(this, mesh, flags);
}
