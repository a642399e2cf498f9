// The feather mesh and its model file in the engine's chunked format.
//
// The feather lies in the xz plane: its width along x, its length along -z from
// the root at z = 0 to the tip at z = -kFeatherLength. It is a gently curved grid,
// written twice: the front, then the back as separate vertex records with the
// winding reversed, so that the back's normals face the other way.
#pragma once

#include <cstdint>
#include <vector>

#include "byte_buffer.h"

namespace assets {

inline constexpr float kFeatherLength = 1.0f;
inline constexpr float kFeatherWidth = 1.0f / 3.0f;
inline constexpr uint32_t kFeatherColumns = 6;  // quads across
inline constexpr uint32_t kFeatherRows = 24;    // quads along
inline constexpr uint32_t kFeatherSideVertices = (kFeatherColumns + 1) * (kFeatherRows + 1);
inline constexpr uint32_t kFeatherSideFaces = kFeatherColumns * kFeatherRows * 2;

struct ModelVertex {
    float x, y, z, u, v;
};

struct ModelFace {
    uint32_t a, b, c;
};

struct FeatherMesh {
    std::vector<ModelVertex> vertices;  // the front side, then its twins of the back
    std::vector<ModelFace> faces;       // the front faces, then the back faces
};

FeatherMesh BuildFeatherMesh();

// The whole model file: header, then two raw-DEFLATE blocks of chunks.
ByteBuffer WriteFeatherModel();

}  // namespace assets
