// A small writer of model files for tests, fuzz corpora and benchmarks: the
// chunk stream of the chunked format, its container with two packed blocks
// (raw DEFLATE in stored blocks), and the two older formats.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace model_writer {

using Bytes = std::vector<uint8_t>;

// Appends values to a byte vector, low byte first on any host. Each method returns the writer, so
// a chain of calls reads as the layout of the record, and its order is the order in the file.
// Nothing is padded or aligned.
class ByteWriter {
public:
    ByteWriter& U8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // 0x1234 becomes 34 12. U32 builds on this by writing its low half first, so 0x12345678
    // becomes 78 56 34 12.
    ByteWriter& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    ByteWriter& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    // The cast keeps the bits, so -1 is written as FF FF FF FF.
    ByteWriter& I32(int32_t v) { return U32(uint32_t(v)); }
    // Copies the bit pattern instead of converting the number: 1.0f is 0x3F800000 and is written
    // as 00 00 80 3F.
    ByteWriter& F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    // Writes neither a length nor a terminator, which suits chunk tags and magics; Name adds the
    // zero.
    ByteWriter& Text(const std::string& s) {
        // Not vector::insert, which GCC's -O3 warnings misjudge on an empty vector.
        for (char c : s) bytes.push_back(uint8_t(c));
        return *this;
    }
    // A zero-terminated name.
    ByteWriter& Name(const std::string& s) { return Text(s).U8(0); }
    // The argument must not be this writer's own vector, because insert doesn't allow a source
    // range inside its target.
    ByteWriter& Append(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    ByteWriter& Zeros(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }

    Bytes bytes;
};

// The defaults are the identity: no offset, unit quaternion, scale 1. It takes 40 bytes in the
// file.
struct Transform {
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};  // x, y, z, w as the file stores it
    float scale[3] = {1, 1, 1};
};

struct NodeRecord {
    std::string name = "node";
    int32_t parentId = -1;
    Transform first;
    Transform second;
};

// The part that mesh, camera and light chunks have in common. Its size depends on the name: the
// default "node" takes 5 bytes, the parent id 4 and the two transforms 80, which makes 89.
inline void WriteRecord(ByteWriter& w, const NodeRecord& r) {
    w.Name(r.name).I32(r.parentId);
    for (const Transform* t : {&r.first, &r.second}) {
        for (float v : t->position) w.F32(v);
        for (float v : t->rotation) w.F32(v);
        for (float v : t->scale) w.F32(v);
    }
}

struct Vertex {
    float x, y, z, u, v;
};

struct Face {
    uint32_t a, b, c, group, material;
};

// The number of influences is taken from weights, so offsets must hold three values and bones two
// for each weight: two influences need 6 offsets and 4 bones. Other sizes shift whatever follows
// in the stream.
struct SkinEntry {
    std::vector<float> offsets;   // 3 per influence
    std::vector<uint32_t> bones;  // boneA, boneB per influence
    std::vector<float> weights;
};

// Bits of a chunk's flags word, to be combined with |. They decide which fields the writers below
// emit.
constexpr uint32_t kSkin = 4;
constexpr uint32_t kNoGeometry = 8;
constexpr uint32_t kVertexAnim = 64;

// Chunk by chunk into one stream.
class StreamWriter {
public:
    // Writes the tag, flags, node id and record, then the counts, the vertices at 20 bytes each,
    // the faces at 20 bytes each and, if flagged, the skin.
    StreamWriter& Mesh(uint32_t nodeId, const std::vector<Vertex>& vertices,
                       const std::vector<Face>& faces, uint32_t flags = 0,
                       const NodeRecord& record = NodeRecord{},
                       const std::vector<SkinEntry>* skin = nullptr) {
        w.Text("MESH").U32(flags).U32(nodeId);
        WriteRecord(w, record);
        // Such a chunk ends after the record: not even the counts are written, and the lists and
        // skin passed in are ignored.
        if (flags & kNoGeometry) return *this;
        w.I32(int32_t(vertices.size())).I32(int32_t(faces.size()));
        for (const Vertex& v : vertices) w.F32(v.x).F32(v.y).F32(v.z).F32(v.u).F32(v.v);
        for (const Face& f : faces) w.U32(f.a).U32(f.b).U32(f.c).U32(f.group).U32(f.material);
        if (flags & kSkin) {
            // With kSkin set but no skin given, -1 is written and nothing follows it, so a test
            // can produce a flagged mesh without skin data.
            w.I32(skin ? 1 : -1);
            if (skin) {
                for (const SkinEntry& e : *skin) {
                    w.U32(uint32_t(e.weights.size()));
                    // An entry stores all its offsets first and then, influence by influence, two
                    // bones and a weight. The entries as a whole carry no count of their own.
                    for (float v : e.offsets) w.F32(v);
                    for (size_t i = 0; i < e.weights.size(); ++i) {
                        w.U32(e.bones[2 * i]).U32(e.bones[2 * i + 1]).F32(e.weights[i]);
                    }
                }
                w.I32(1).Zeros(8);
            }
        }
        return *this;
    }
    StreamWriter& Camera(uint32_t nodeId, uint32_t flags, const NodeRecord& record = NodeRecord{}) {
        w.Text("CAM_").U32(flags).U32(0).F32(0).U32(nodeId);
        WriteRecord(w, record);
        w.U32(0).F32(0).F32(0);
        return *this;
    }
    StreamWriter& Light(uint32_t nodeId, uint32_t flags, const NodeRecord& record = NodeRecord{}) {
        w.Text("LIGH").U32(flags).U32(nodeId);
        WriteRecord(w, record);
        // This flag puts one more word before the five fixed ones, so the tail grows from 20 to 24
        // bytes.
        if (flags & kVertexAnim) w.U32(0);
        w.U32(0).U32(0).F32(0).F32(0).F32(0);
        return *this;
    }
    StreamWriter& Info(uint32_t a, uint32_t b, uint32_t c) {
        w.Text("INFO").U32(a).U32(b).U32(c);
        return *this;
    }
    StreamWriter& Header() {
        w.Text("HDR_").Zeros(24);
        return *this;
    }
    // The 52 bytes count up from fill and wrap at 256, so 250 gives 250 to 255 and then 0, 1 and
    // so on. No two are equal, which makes a shifted read visible.
    StreamWriter& Material(uint8_t fill) {
        w.Text("MAT_");
        for (int i = 0; i < 52; ++i) w.U8(uint8_t(fill + i));
        return *this;
    }
    StreamWriter& Texture(uint32_t id, const std::string& name) {
        w.Text("TEX_").U32(id).Name(name);
        return *this;
    }
    // The arrays are taken by reference, so the compiler rejects any length other than 4 and 16.
    StreamWriter& Texture2(uint32_t id, const std::string& name, int32_t a, int32_t b,
                           const float (&f)[4], const float (&matrix)[16]) {
        w.Text("TE2_").U32(id).Name(name).I32(a).I32(b);
        for (float v : f) w.F32(v);
        for (float v : matrix) w.F32(v);
        return *this;
    }
    // Key frames; each key is frame, then the values its flags call for:
    // rotation only (x, y, z, w), position only (x, y, z), or both.
    struct Key {
        uint32_t frame;
        float position[3];
        float rotation[4];
    };
    // Bit 1 wins over bit 2, so flags of 3 write rotation only, and flags with neither bit write
    // both values. A key takes 20 bytes with rotation, 16 with position and 32 with both.
    StreamWriter& Keys(uint32_t nodeId, uint32_t flags, const std::vector<Key>& keys) {
        w.Text("ANIM").U32(nodeId).U32(uint32_t(keys.size())).U32(0).U32(flags);
        for (const Key& k : keys) {
            w.U32(k.frame);
            const bool rotation = flags & 1;
            const bool position = !rotation && (flags & 2);
            // Position comes before rotation when a key carries both.
            if (!rotation) {
                for (float v : k.position) w.F32(v);
            }
            if (!position) {
                for (float v : k.rotation) w.F32(v);
            }
        }
        return *this;
    }
    // ANIM with the vertex-animation flag: frames of float positions.
    StreamWriter& MorphAnim(uint32_t nodeId, uint32_t value,
                            const std::vector<std::vector<float>>& frames, uint32_t perFrame) {
        w.Text("ANIM").U32(nodeId).U32(uint32_t(frames.size())).U32(0).U32(kVertexAnim);
        // perFrame is written as given and not compared with the length of the frames, so a test
        // can announce a count that the data doesn't match.
        w.U32(value).U32(perFrame);
        for (const auto& frame : frames) {
            for (float v : frame) w.F32(v);
        }
        return *this;
    }
    // ANI2: packed positions between low and high.
    StreamWriter& Ani2(uint32_t nodeId, const Bytes& blob, const float (&low)[3],
                       const float (&high)[3], const std::vector<std::vector<uint32_t>>& frames,
                       uint32_t perFrame, uint32_t flags = kVertexAnim) {
        w.Text("ANI2").U32(nodeId).U32(uint32_t(frames.size())).U32(0).U32(flags);
        // Without the vertex-animation flag the chunk is just its tag and four words; blob, bounds
        // and frames are dropped.
        if (!(flags & kVertexAnim)) return *this;
        // The blob's size comes first and perFrame stands between it and the blob. The bounds
        // follow the blob, ahead of the frames.
        w.U32(uint32_t(blob.size())).U32(perFrame).Append(blob);
        for (float v : low) w.F32(v);
        for (float v : high) w.F32(v);
        for (const auto& frame : frames) {
            for (uint32_t q : frame) w.U32(q);
        }
        return *this;
    }
    StreamWriter& Ani3(uint32_t nodeId, const Bytes& blob,
                       const std::vector<std::vector<float>>& frames, uint32_t perFrame,
                       uint32_t flags = kVertexAnim) {
        // Opens like ANI2, but its frames hold plain floats, so no bounds are written.
        w.Text("ANI3").U32(nodeId).U32(uint32_t(frames.size())).U32(0).U32(flags);
        if (!(flags & kVertexAnim)) return *this;
        w.U32(uint32_t(blob.size())).U32(perFrame).Append(blob);
        for (const auto& frame : frames) {
            for (float v : frame) w.F32(v);
        }
        return *this;
    }
    // No other method adds this tag, so a caller ends the stream itself or leaves it open on
    // purpose.
    StreamWriter& End() {
        w.Text("ENDF");
        return *this;
    }
    // Inserts bytes without tag or size, for chunks that the other methods can't express.
    StreamWriter& Raw(const Bytes& more) {
        w.Append(more);
        return *this;
    }

    // A reference to the live stream, so a caller can patch or cut bytes in place.
    Bytes& bytes() { return w.bytes; }

    ByteWriter w;
};

// Raw DEFLATE of the bytes as stored (uncompressed) blocks of up to 65535 bytes.
inline Bytes DeflateStored(const Bytes& data) {
    Bytes out;
    size_t at = 0;
    // The body runs at least once, so empty input still gives a valid stream: one final block of
    // length 0, written as 01 00 00 FF FF.
    do {
        // A stored block has a 16-bit length, so 70000 bytes become blocks of 65535 and 4465.
        const size_t n = data.size() - at < 65535 ? data.size() - at : 65535;
        const bool final = at + n == data.size();
        out.push_back(final ? 1 : 0);  // BFINAL, BTYPE 0, padded to the byte
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(n >> 8));
        // DEFLATE repeats the length as its ones' complement: a length of 5 is written as 05 00 FA
        // FF.
        out.push_back(uint8_t(~n));
        out.push_back(uint8_t(~n >> 8));
        out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
        at += n;
    } while (at < data.size());
    return out;
}

// A packed block as the container stores it: packed size, unpacked size, data.
inline void WriteBlock(ByteWriter& w, const Bytes& unpacked) {
    // An empty block is two zero sizes with no data at all, not the five bytes DeflateStored would
    // give.
    if (unpacked.empty()) {
        w.U32(0).U32(0);
        return;
    }
    const Bytes packed = DeflateStored(unpacked);
    // Each stored block adds five bytes, so 100 bytes are recorded as packed size 105 and unpacked
    // size 100.
    w.U32(uint32_t(packed.size())).U32(uint32_t(unpacked.size())).Append(packed);
}

// The chunked file of a stream, split into the two blocks at `split` (by
// default in the middle, so chunks may straddle the blocks).
inline Bytes ChunkedFile(const Bytes& stream, size_t split = size_t(-1)) {
    // The default is the largest size_t and so lands here, as does any split past the end. A split
    // of 0 or of the full size is kept and leaves one block empty.
    if (split > stream.size()) split = stream.size() / 2;
    ByteWriter w;
    // Nine bytes of magic and 28 zeros, so the first block starts at offset 37.
    w.Text("QMR3Dv1.1").Zeros(4 + 24);
    WriteBlock(w, Bytes(stream.begin(), stream.begin() + long(split)));
    WriteBlock(w, Bytes(stream.begin() + long(split), stream.end()));
    return w.bytes;
}

// The header takes 18 bytes, with the vertex count at offset 10 and the face count at 14. Then
// come 20 bytes per vertex and 12 per face: 4 vertices and 2 faces make 18 + 80 + 24 = 122 bytes.
inline Bytes Older3Dv10(const std::vector<Vertex>& vertices,
                        const std::vector<std::array<uint32_t, 3>>& faces) {
    ByteWriter w;
    w.Text("3Dv1.0").U32(0).U32(uint32_t(vertices.size())).U32(uint32_t(faces.size()));
    for (const Vertex& v : vertices) w.F32(v.x).F32(v.y).F32(v.z).F32(v.u).F32(v.v);
    for (const auto& f : faces) w.U32(f[0]).U32(f[1]).U32(f[2]);
    return w.bytes;
}

// The four words of a vertex that carry data. In texture the low byte is u and the high byte is v.
struct OlderBVertex {
    int16_t x, y, z;
    uint16_t texture;
};

// The header takes 8 bytes, with the vertex count at offset 4 and the face count at 6. Each vertex
// and each face takes eight 16-bit words.
inline Bytes OlderB(const std::vector<OlderBVertex>& vertices,
                    const std::vector<std::array<uint16_t, 3>>& faces) {
    ByteWriter w;
    w.Text("B!").U16(0).U16(uint16_t(vertices.size())).U16(uint16_t(faces.size()));
    for (const OlderBVertex& v : vertices) {
        // The words without data are filled with 7, and with 9 in the faces, instead of 0, so a
        // reader that takes the wrong word gets a conspicuous value.
        w.U16(uint16_t(v.x)).U16(uint16_t(v.y)).U16(uint16_t(v.z)).U16(7).U16(7).U16(7);
        w.U16(v.texture).U16(7);
    }
    for (const auto& f : faces) w.U16(9).U16(f[0]).U16(f[1]).U16(f[2]).U16(9).U16(9).U16(9).U16(9);
    return w.bytes;
}

inline bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first in the condition so that it also runs after a short write. Its result
    // counts too, because buffered data may reach the disk only then.
    return std::fclose(file) == 0 && ok;
}

}  // namespace model_writer
