// The chunks of the chunked model format, read from an unpacked chunk stream.
//
// A chunk is a 4-byte tag and a body whose length only the tag tells. Every
// chunk is read completely into local state first and applied to the scene
// only when all of it was there and every count in it was acceptable, so a
// chunk that the stream cuts off or that is refused changes nothing. Counts
// are checked against the bytes left in the stream before anything is
// allocated for them, and the memory that one stream can make the reader
// allocate stays proportional to the stream's size.
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/model_scene.h"
#include "model/salted_hash.h"

namespace {

enum class ChunkResult {
    kApplied,
    kPassedOver,  // consumed but ignored: the load reports failure and goes on
    kRefused,     // malformed or cut off: parsing stops here
    kEnd,         // ENDF
};

// Allocation bound of one stream: a fixed allowance plus a multiple of its size
// that leaves room for every record type of a valid file.
constexpr uint64_t kBudgetBase = uint64_t(16) << 20;
constexpr uint64_t kBudgetPerStreamByte = 16;

constexpr uint32_t kRecordFloats = 20;  // two transforms of position, rotation, scale

struct ParsedKey {
    uint32_t frame;
    Vector3 position;
    Quaternion rotation;
};

bool TagIs(const uint8_t* tag, const char* name) {
    return std::memcmp(tag, name, 4) == 0;
}

// A zero-terminated name of at most kMaxNameLength characters, as a new heap
// copy; null when the zero is missing or comes too late.
char* ReadName(ByteStream& stream) {
    const uint32_t left = stream.Remaining();
    const uint32_t window =
        left < ModelScene::kMaxNameLength + 1 ? left : ModelScene::kMaxNameLength + 1;
    const uint8_t* start = stream.buffer + stream.position;
    const void* zero = window > 0 ? std::memchr(start, 0, window) : nullptr;
    if (zero == nullptr) {
        stream.overrun = stream.overrun || left <= ModelScene::kMaxNameLength;
        return nullptr;
    }
    const size_t length = size_t(static_cast<const uint8_t*>(zero) - start);
    char* name = new char[length + 1];
    std::memcpy(name, start, length + 1);
    stream.position += uint32_t(length + 1);
    return name;
}

Quaternion ReadRotation(ByteStream& stream) {
    const float x = stream.ReadFloat();
    const float y = stream.ReadFloat();
    const float z = stream.ReadFloat();
    const float w = stream.ReadFloat();
    Quaternion q{w, x, y, z};
    q.Normalize();
    return q;
}

Vector3 ReadVector(ByteStream& stream) {
    const float x = stream.ReadFloat();
    const float y = stream.ReadFloat();
    const float z = stream.ReadFloat();
    return {x, y, z};
}

class ChunkParser {
public:
    ChunkParser(ModelScene& scene, ByteStream& stream)
        : scene_(scene),
          stream_(stream),
          budget_(kBudgetBase + kBudgetPerStreamByte * uint64_t(stream.size)) {
        for (SceneNodeList::Node* node = scene.nodes.head; node != nullptr; node = node->next) {
            nodeIndex_.emplace(node->value.id, &node->value);
        }
    }

    bool Run() {
        bool ok = true;
        while (stream_.position < stream_.size) {
            if (!stream_.Require(4)) return false;
            const uint8_t* tag = stream_.buffer + stream_.position;
            stream_.position += 4;
            switch (ReadChunk(tag)) {
                case ChunkResult::kApplied:
                    break;
                case ChunkResult::kPassedOver:
                    ok = false;
                    break;
                case ChunkResult::kRefused:
                    return false;
                case ChunkResult::kEnd:
                    return ok;
            }
        }
        return ok;
    }

private:
    ChunkResult ReadChunk(const uint8_t* tag) {
        if (TagIs(tag, "HDR_"))
            return stream_.Skip(24) ? ChunkResult::kApplied : ChunkResult::kRefused;
        if (TagIs(tag, "MAT_")) return Material();
        if (TagIs(tag, "INFO")) return Info();
        if (TagIs(tag, "TEX_")) return Texture(false);
        if (TagIs(tag, "TE2_")) return Texture(true);
        if (TagIs(tag, "ANI2")) return VertexAnimation(true);
        if (TagIs(tag, "ANI3")) return VertexAnimation(false);
        if (TagIs(tag, "ANIM")) return Animation();
        if (TagIs(tag, "CAM_")) return Camera();
        if (TagIs(tag, "LIGH")) return Light();
        if (TagIs(tag, "MESH")) return MeshChunk();
        if (TagIs(tag, "ENDF")) return ChunkResult::kEnd;
        return ChunkResult::kApplied;  // unknown tag: only its 4 bytes are consumed
    }

    bool Charge(uint64_t bytes) {
        if (bytes > budget_) return false;
        budget_ -= bytes;
        return true;
    }

    SceneNode* FindNode(uint32_t id) {
        auto found = nodeIndex_.find(id);
        return found == nodeIndex_.end() ? nullptr : found->second;
    }

    SceneNode* FindOrAddNode(uint32_t id) {
        if (SceneNode* node = FindNode(id)) return node;
        SceneNode* node = &scene_.nodes.Append(id)->value;
        nodeIndex_.emplace(id, node);
        return node;
    }

    using KeyIndex = std::unordered_map<uint32_t, AnimKey*, SaltedHash>;

    // The index of a node's keys, made from its list on first use in this
    // stream, with room for `more` keys.
    KeyIndex& KeysOf(SceneNode* node, size_t more) {
        auto [entry, fresh] = keyIndex_.try_emplace(node);
        KeyIndex& index = entry->second;
        if (fresh) {
            index.reserve(size_t(node->keys.count) + more);
            for (AnimKeyList::Node* key = node->keys.head; key != nullptr; key = key->next) {
                index.emplace(key->value.frame, &key->value);
            }
        } else {
            index.reserve(index.size() + more);
        }
        return index;
    }

    // The node's key of a frame, found through the index beside its key list
    // (the first key of that frame, as a walk from the head would find it).
    AnimKey* FindOrAddKey(SceneNode* node, KeyIndex& index, uint32_t frame) {
        auto [slot, added] = index.emplace(frame, nullptr);
        if (added) slot->second = &node->keys.Append(frame)->value;
        return slot->second;
    }

    ChunkResult Material() {
        if (!stream_.Require(MaterialRecord::kSize)) return ChunkResult::kRefused;
        auto* node = scene_.materials.Emplace();
        std::memcpy(node->value.bytes, stream_.buffer + stream_.position, MaterialRecord::kSize);
        stream_.position += MaterialRecord::kSize;
        return ChunkResult::kApplied;
    }

    ChunkResult Info() {
        uint32_t values[3];
        for (uint32_t& value : values) value = stream_.ReadU32();
        if (stream_.overrun) return ChunkResult::kRefused;
        std::memcpy(scene_.info, values, sizeof values);
        return ChunkResult::kApplied;
    }

    ChunkResult Texture(bool full) {
        const uint32_t id = stream_.ReadU32();
        std::unique_ptr<char[]> name(stream_.overrun ? nullptr : ReadName(stream_));
        if (!name) return ChunkResult::kRefused;
        int32_t a = 8, b = 8;
        float f[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        Matrix4 matrix;
        if (full) {
            a = stream_.ReadI32();
            b = stream_.ReadI32();
            for (float& value : f) value = stream_.ReadFloat();
            for (float& value : matrix.m) value = stream_.ReadFloat();
            if (stream_.overrun) return ChunkResult::kRefused;
        }
        TextureRecord& record = scene_.textures.Emplace()->value;
        record.id = id;
        record.name = name.release();
        record.a = a;
        record.b = b;
        record.f0 = f[0];
        record.f1 = f[1];
        record.f2 = f[2];
        record.f3 = f[3];
        record.matrix = matrix;
        return ChunkResult::kApplied;
    }

    // Frames of `entries` positions each, or refusal when the stream cannot hold
    // them or the allocation bound is spent. The stream is left after them.
    bool ReadFrames(uint32_t frameCount, uint32_t entries, bool packed, const Vector3& low,
                    const Vector3& high, std::vector<std::unique_ptr<MorphFrame[]>>& frames) {
        const uint64_t entryBytes = packed ? 4 : 12;
        if (!stream_.Require(uint64_t(frameCount) * entries * entryBytes)) return false;
        if (!Charge(uint64_t(frameCount) * (uint64_t(entries) * sizeof(MorphFrame) + 16)))
            return false;
        // One over 1023 as a single-precision constant: code 0 gives the minimum,
        // code 1023 the maximum.
        const float step = 1.0f / 1023.0f;
        frames.resize(frameCount);
        for (uint32_t f = 0; f < frameCount; ++f) {
            frames[f].reset(new MorphFrame[entries]);
            for (uint32_t e = 0; e < entries; ++e) {
                Vector3& p = frames[f][e].position;
                if (packed) {
                    const uint32_t q = stream_.ReadU32();
                    p.x = float((q >> 20) & 1023) * (high.x - low.x) * step + low.x;
                    p.y = float((q >> 10) & 1023) * (high.y - low.y) * step + low.y;
                    p.z = float(q & 1023) * (high.z - low.z) * step + low.z;
                } else {
                    p = ReadVector(stream_);
                }
            }
        }
        return true;
    }

    static void InstallFrames(Mesh& mesh, uint32_t entries,
                              std::vector<std::unique_ptr<MorphFrame[]>>& frames) {
        mesh.FreeFrames(0);
        for (size_t f = 0; f < frames.size(); ++f) mesh.frames[f] = frames[f].release();
        mesh.frameCount = int32_t(frames.size());
        mesh.frameVertexCount = frames.empty() ? 0 : int32_t(entries);
    }

    // ANI2 (positions packed in 10 bits per axis between a minimum and a maximum)
    // and ANI3 (positions as floats).
    ChunkResult VertexAnimation(bool packed) {
        const uint32_t nodeId = stream_.ReadU32();
        const uint32_t frameCount = stream_.ReadU32();
        stream_.ReadU32();
        const uint32_t flags = stream_.ReadU32();
        if (stream_.overrun || frameCount > uint32_t(Mesh::kMaxFrames))
            return ChunkResult::kRefused;
        // Without the vertex-animation flag the chunk carries no block and no
        // positions: it animates as if both sizes were 0.
        uint32_t blobSize = 0, entries = 0;
        const uint8_t* blob = nullptr;
        Vector3 low, high;
        if (flags & NODEFLAG_VERTEX_ANIM) {
            blobSize = stream_.ReadU32();
            entries = stream_.ReadU32();
            if (!stream_.Require(blobSize)) return ChunkResult::kRefused;
            blob = stream_.buffer + stream_.position;
            stream_.position += blobSize;
            if (packed) {
                low = ReadVector(stream_);
                high = ReadVector(stream_);
            }
            if (stream_.overrun) return ChunkResult::kRefused;
        }
        std::vector<std::unique_ptr<MorphFrame[]>> frames;
        if (!ReadFrames(frameCount, entries, packed, low, high, frames))
            return ChunkResult::kRefused;

        SceneNode* node = FindNode(nodeId);
        if (node == nullptr || node->mesh == nullptr) return ChunkResult::kPassedOver;
        Mesh& mesh = *node->mesh;
        if (blobSize > 0) {
            if (!Charge(uint64_t(blobSize) + 1)) return ChunkResult::kRefused;
            delete[] mesh.animationBlob;
            mesh.animationBlob = new uint8_t[uint64_t(blobSize) + 1]();
            std::memcpy(mesh.animationBlob, blob, blobSize);
            mesh.animationBlobSize = blobSize;
        }
        InstallFrames(mesh, entries, frames);
        mesh.currentFrame = 0;
        node->animValue = blobSize;
        node->morphFrames = frameCount;
        return ChunkResult::kApplied;
    }

    // ANIM: key frames, or with the vertex-animation flag frames of positions.
    ChunkResult Animation() {
        const uint32_t nodeId = stream_.ReadU32();
        const uint32_t count = stream_.ReadU32();
        stream_.ReadU32();
        const uint32_t flags = stream_.ReadU32();
        if (stream_.overrun) return ChunkResult::kRefused;

        if (flags & NODEFLAG_VERTEX_ANIM) {
            const uint32_t value = stream_.ReadU32();
            const uint32_t entries = stream_.ReadU32();
            if (stream_.overrun || count > uint32_t(Mesh::kMaxFrames)) return ChunkResult::kRefused;
            std::vector<std::unique_ptr<MorphFrame[]>> frames;
            if (!ReadFrames(count, entries, false, Vector3{}, Vector3{}, frames))
                return ChunkResult::kRefused;
            SceneNode* node = FindNode(nodeId);
            if (node == nullptr || node->mesh == nullptr) return ChunkResult::kPassedOver;
            InstallFrames(*node->mesh, entries, frames);
            node->animValue = value;
            node->morphFrames = count;
            return ChunkResult::kApplied;
        }

        const bool rotationOnly = flags & KEYFLAG_ROTATION;
        const bool positionOnly = !rotationOnly && (flags & KEYFLAG_POSITION);
        const uint64_t keyBytes = rotationOnly ? 20 : positionOnly ? 16 : 32;
        if (!stream_.Require(uint64_t(count) * keyBytes)) return ChunkResult::kRefused;
        if (!Charge(uint64_t(count) *
                    (sizeof(AnimKeyList::Node) + sizeof(Quaternion) + sizeof(Vector3) + 64))) {
            return ChunkResult::kRefused;
        }
        std::vector<ParsedKey> keys(count);
        for (ParsedKey& key : keys) {
            key.frame = stream_.ReadU32();
            if (!rotationOnly) key.position = ReadVector(stream_);
            if (!positionOnly) key.rotation = ReadRotation(stream_);
        }

        SceneNode* node = FindOrAddNode(nodeId);
        node->animValue = scene_.info[2];
        KeyIndex& index = KeysOf(node, keys.size());
        for (const ParsedKey& parsed : keys) {
            AnimKey* key = FindOrAddKey(node, index, parsed.frame);
            if (!positionOnly) {
                if (key->rotation == nullptr) key->rotation = new Quaternion;
                *key->rotation = parsed.rotation;
                if (key->position == nullptr) key->position = new Vector3;
            }
            if (!rotationOnly) {
                if (key->position == nullptr) key->position = new Vector3;
                *key->position = parsed.position;
                if (key->rotation == nullptr)
                    key->rotation = new Quaternion{1.0f, 0.0f, 0.0f, 0.0f};
            }
        }
        return ChunkResult::kApplied;
    }

    ChunkResult Camera() {
        const uint32_t flags = stream_.ReadU32();
        stream_.ReadU32();
        stream_.ReadFloat();
        const uint32_t nodeId = stream_.ReadU32();
        SceneNode record;
        if (stream_.overrun || !record.ReadRecord(stream_)) return ChunkResult::kRefused;
        if (!stream_.Skip(12)) return ChunkResult::kRefused;
        SceneNode* node = FindOrAddNode(nodeId);
        node->flags = flags;
        node->TakeRecord(record);
        return ChunkResult::kApplied;
    }

    ChunkResult Light() {
        const uint32_t flags = stream_.ReadU32();
        const uint32_t nodeId = stream_.ReadU32();
        SceneNode record;
        if (stream_.overrun || !record.ReadRecord(stream_)) return ChunkResult::kRefused;
        if (!stream_.Skip((flags & NODEFLAG_VERTEX_ANIM ? 4 : 0) + 20))
            return ChunkResult::kRefused;
        SceneNode* node = FindOrAddNode(nodeId);
        node->flags = flags;
        node->TakeRecord(record);
        return ChunkResult::kApplied;
    }

    ChunkResult MeshChunk() {
        const uint32_t flags = stream_.ReadU32();
        const uint32_t nodeId = stream_.ReadU32();
        SceneNode record;
        if (stream_.overrun || !record.ReadRecord(stream_)) return ChunkResult::kRefused;

        std::unique_ptr<Mesh> mesh;
        if (!(flags & NODEFLAG_NO_GEOMETRY)) {
            const int32_t vertexCount = stream_.ReadI32();
            if (stream_.overrun) return ChunkResult::kRefused;
            // A negative vertex count ends the chunk; its node gets no new mesh.
            if (vertexCount >= 0) {
                const int32_t faceCount = stream_.ReadI32();
                if (stream_.overrun || faceCount < 0) return ChunkResult::kRefused;
                mesh = ReadGeometry(flags, record, vertexCount, faceCount);
                if (!mesh) return ChunkResult::kRefused;
            }
        }

        SceneNode* node = FindOrAddNode(nodeId);
        node->flags = flags;
        node->infoA = scene_.info[0];
        node->infoB = scene_.info[1];
        node->TakeRecord(record);
        if (mesh) {
            delete node->mesh;
            node->mesh = mesh.release();
        }
        return ChunkResult::kApplied;
    }

    std::unique_ptr<Mesh> ReadGeometry(uint32_t flags, const SceneNode& record, int32_t vertexCount,
                                       int32_t faceCount) {
        if (!stream_.Require(20 * (uint64_t(vertexCount) + uint64_t(faceCount)))) return nullptr;
        if (!Charge(uint64_t(vertexCount) * sizeof(MeshVertex) +
                    uint64_t(faceCount) * sizeof(MeshFace))) {
            return nullptr;
        }
        auto mesh = std::make_unique<Mesh>();
        mesh->position = record.position;
        mesh->rotation = record.rotation;
        mesh->AllocateArrays(vertexCount, faceCount);
        for (int32_t v = 0; v < vertexCount; ++v) {
            MeshVertex& vertex = mesh->vertices[v];
            vertex.position = ReadVector(stream_);
            const float u = stream_.ReadFloat();
            const float w = stream_.ReadFloat();
            vertex.uv.Set(u, w);
            for (float& channel : vertex.color) channel = 1.0f;
        }
        for (int32_t f = 0; f < faceCount; ++f) {
            MeshFace& face = mesh->faces[f];
            for (uint32_t& index : face.indices) {
                index = stream_.ReadU32();
                if (index >= uint32_t(vertexCount)) return nullptr;
            }
            face.group = stream_.ReadU32();
            face.textureId1 = int16_t(uint16_t(stream_.ReadU32() & 0xFFFF));
        }
        if ((flags & NODEFLAG_SKIN) && !ReadSkin(*mesh)) return nullptr;

        mesh->LinkFaceVertices();
        if (scene_.weldNormals != 0) {
            if (!mesh->ComputeWeldedNormals()) return nullptr;
        } else {
            mesh->ComputeNormals();
        }
        for (int32_t f = 0; f < faceCount; ++f) {
            mesh->faces[f].group = 0;
            mesh->faces[f].layer = 0;
        }
        mesh->frameCount = 0;
        return mesh;
    }

    // Skin influences: one entry per vertex (a count of at most 32, the offsets,
    // then bone pairs with weights), then a block of 8-byte records that is skipped.
    bool ReadSkin(Mesh& mesh) {
        const int32_t present = stream_.ReadI32();
        if (stream_.overrun) return false;
        if (present < 0) return true;
        // Walk the entries once to be sure that the stream holds all of them before
        // the records are allocated.
        uint64_t at = stream_.position;
        for (int32_t v = 0; v < mesh.vertexCount; ++v) {
            if (at + 4 > stream_.size) return false;
            const uint32_t n =
                uint32_t(stream_.buffer[at]) | uint32_t(stream_.buffer[at + 1]) << 8 |
                uint32_t(stream_.buffer[at + 2]) << 16 | uint32_t(stream_.buffer[at + 3]) << 24;
            if (n > uint32_t(SkinRecord::kMaxInfluences)) return false;
            at += 4 + 24 * uint64_t(n);
            if (at > stream_.size) return false;
        }
        if (!Charge(uint64_t(mesh.vertexCount) * sizeof(SkinRecord))) return false;
        mesh.skin = new SkinRecord[mesh.vertexCount]();
        for (int32_t v = 0; v < mesh.vertexCount; ++v) {
            SkinRecord& skin = mesh.skin[v];
            const uint32_t n = stream_.ReadU32();
            skin.count = int16_t(n);
            for (uint32_t i = 0; i < n; ++i) skin.offsets[i] = ReadVector(stream_);
            for (uint32_t i = 0; i < n; ++i) {
                skin.boneIdsA[i] = uint16_t(stream_.ReadU32());
                skin.boneIdsB[i] = uint16_t(stream_.ReadU32());
                skin.weights[i] = stream_.ReadFloat();
            }
        }
        const int32_t extra = stream_.ReadI32();
        if (stream_.overrun) return false;
        return extra < 0 || stream_.Skip(8 * uint64_t(extra));
    }

    ModelScene& scene_;
    ByteStream& stream_;
    uint64_t budget_;
    std::unordered_map<uint32_t, SceneNode*, SaltedHash> nodeIndex_;
    std::unordered_map<SceneNode*, KeyIndex> keyIndex_;
};

}  // namespace

bool SceneNode::ReadRecord(ByteStream& stream) {
    char* newName = ReadName(stream);
    if (newName == nullptr) return false;
    const int32_t newParent = stream.ReadI32();
    if (!stream.Require(4 * kRecordFloats)) {
        delete[] newName;
        return false;
    }
    delete[] name;
    name = newName;
    parentId = newParent;
    position = ReadVector(stream);
    rotation = ReadRotation(stream);
    scale = ReadVector(stream);
    position2 = ReadVector(stream);
    rotation2 = ReadRotation(stream);
    scale2 = ReadVector(stream);
    return true;
}

bool ModelScene::ParseChunkStream(ByteStream& stream) {
    if (stream.buffer == nullptr && stream.size > 0) return false;
    stream.overrun = false;
    ChunkParser parser(*this, stream);
    return parser.Run();
}
