// Per-vertex skin influences and vertex-animation frames of a mesh.
#pragma once

#include <cstdint>

#include "engine/math_vector.h"

struct SkinRecord {
    static constexpr int kMaxInfluences = 32;

    int16_t count = 0;  // influences used
    Vector3 offsets[kMaxInfluences];
    float weights[kMaxInfluences] = {};
    uint16_t boneIdsA[kMaxInfluences] = {};
    uint16_t boneIdsB[kMaxInfluences] = {};
};

// One entry of a vertex-animation frame; a frame is an array of them, one per
// animated vertex (Mesh::frameVertexCount).
struct MorphFrame {
    Vector3 position;
};
