// One slot of the engine's light table, mirroring a Direct3D 9 light so that
// defined lights can be set again after a device reset.
#pragma once

#include <cstdint>

#include "engine/math_vector.h"

inline constexpr int kLightSlotCount = 1024;

struct LightRecord {
    Vector3 position;  // a point light's position; a directional light's unit direction
    float color[3] = {0.0f, 0.0f, 0.0f};  // a point light's r, g, b
    float attenuation = 0.0f;             // linear; 0 for directional lights
    float range = 0.0f;
    std::uint8_t directional = 0;
    std::int32_t enabled = 0;
    float diffuse[4] = {0.0f, 0.0f, 0.0f, 0.0f};       // r, g, b, a
    float savedDiffuse[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // diffuse as defined, restored on disable
    float specular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float falloff = 0.0f;  // read by the bump effects
};
