#include "feather_model.h"

#include "deflate_writer.h"

namespace assets {
namespace {

// The feather curls up along its length and is cupped across.
constexpr float kCurlHeight = 0.10f;
constexpr float kCupHeight = 0.025f;

void PutIdentityTransform(ByteBuffer& out) {
    for (int i = 0; i < 3; ++i) PutF32LE(out, 0.0f);  // position
    PutF32LE(out, 0.0f);                              // rotation x, y, z, w
    PutF32LE(out, 0.0f);
    PutF32LE(out, 0.0f);
    PutF32LE(out, 1.0f);
    for (int i = 0; i < 3; ++i) PutF32LE(out, 1.0f);  // scale
}

// Block 1: header, scene values and the colour texture's record.
ByteBuffer SceneChunks() {
    ByteBuffer out;
    PutText(out, "HDR_");
    PutZeros(out, 24);
    PutText(out, "INFO");
    for (int i = 0; i < 3; ++i) PutU32LE(out, 0);
    PutText(out, "TEX_");
    PutU32LE(out, 0);
    PutCString(out, "wexa.png");
    return out;
}

// Block 2: the feather's mesh chunk and the end of the stream.
ByteBuffer MeshChunks(const FeatherMesh& mesh) {
    ByteBuffer out;
    PutText(out, "MESH");
    PutU32LE(out, 0);  // flags: geometry, no skin influences
    PutU32LE(out, 0);  // node id
    PutCString(out, "plume");
    PutU32LE(out, 0xFFFFFFFFu);  // parent id -1: no parent
    PutIdentityTransform(out);
    PutIdentityTransform(out);
    PutU32LE(out, uint32_t(mesh.vertices.size()));
    PutU32LE(out, uint32_t(mesh.faces.size()));
    for (const ModelVertex& v : mesh.vertices) {
        PutF32LE(out, v.x);
        PutF32LE(out, v.y);
        PutF32LE(out, v.z);
        PutF32LE(out, v.u);
        PutF32LE(out, v.v);
    }
    for (const ModelFace& f : mesh.faces) {
        PutU32LE(out, f.a);
        PutU32LE(out, f.b);
        PutU32LE(out, f.c);
        PutU32LE(out, 0);  // face group
        PutU32LE(out, 0);  // material
    }
    PutText(out, "ENDF");
    return out;
}

void PutBlock(ByteBuffer& out, const ByteBuffer& plain) {
    const ByteBuffer packed = DeflateRaw(plain);
    PutU32LE(out, uint32_t(packed.size()));
    PutU32LE(out, uint32_t(plain.size()));
    PutBytes(out, packed);
}

}  // namespace

FeatherMesh BuildFeatherMesh() {
    FeatherMesh mesh;
    // Row 0 is the root (z = 0, v = 1), row kFeatherRows the tip (z = -L, v = 0),
    // so that the colour image's root lies on the mesh's root.
    for (uint32_t r = 0; r <= kFeatherRows; ++r) {
        const float along = float(r) / float(kFeatherRows);
        for (uint32_t c = 0; c <= kFeatherColumns; ++c) {
            const float u = float(c) / float(kFeatherColumns);
            const float across = 2.0f * u - 1.0f;
            ModelVertex v;
            v.x = (u - 0.5f) * kFeatherWidth;
            v.y = kCurlHeight * along * along + kCupHeight * across * across;
            v.z = -along * kFeatherLength;
            v.u = u;
            v.v = 1.0f - along;
            mesh.vertices.push_back(v);
        }
    }
    const uint32_t stride = kFeatherColumns + 1;
    for (uint32_t r = 0; r < kFeatherRows; ++r) {
        for (uint32_t c = 0; c < kFeatherColumns; ++c) {
            const uint32_t a = r * stride + c;  // root side, left
            const uint32_t b = a + 1;           // root side, right
            const uint32_t d = a + stride;      // tip side, left
            const uint32_t e = d + 1;           // tip side, right
            // Wound so that the face normal, (P2 - P0) x (P1 - P0), points up (+y).
            mesh.faces.push_back({a, d, b});
            mesh.faces.push_back({b, d, e});
        }
    }
    // The back: copies of the front's vertices, faces with their last two corners swapped.
    const uint32_t twin = uint32_t(mesh.vertices.size());
    for (uint32_t i = 0; i < twin; ++i) mesh.vertices.push_back(mesh.vertices[i]);
    const size_t frontFaces = mesh.faces.size();
    for (size_t i = 0; i < frontFaces; ++i) {
        const ModelFace f = mesh.faces[i];
        mesh.faces.push_back({f.a + twin, f.c + twin, f.b + twin});
    }
    return mesh;
}

ByteBuffer WriteFeatherModel() {
    ByteBuffer out;
    PutText(out, "QMR3Dv1.1");
    PutZeros(out, 4);   // ignored
    PutZeros(out, 24);  // header, ignored
    PutBlock(out, SceneChunks());
    PutBlock(out, MeshChunks(BuildFeatherMesh()));
    return out;
}

}  // namespace assets
