// The demo's loop state: the orbit camera, the fan's opening and its turning
// angles, the quit flag, the camera's view matrix and what the set-up made.
// DemoMain keeps one; tests and tools read and set it between loop passes.
#pragma once

#include <cstdint>

#include "engine/math_matrix.h"
#include "engine/math_vector.h"

struct VertexBufferContainer;
class ModelScene;

inline constexpr float kPi = 3.14159265f;
inline constexpr float kSpreadMin = 0.2f;
inline constexpr float kSpreadMax = 2.0f;

struct DemoLoopState {
    float cameraDistance = 10.0f;
    float cameraYaw = 2.5132742f;      // 0.8 pi
    float cameraPitch = -0.62831855f;  // -pi / 5
    float spread = 1.0f;               // opening of the fan, kept within 0.2 to 2.0
    float spreadSpeed = 0.0f;          // the spread falls by ticks x speed
    Vector3 featherAngles = {0.08f, 0.0f, 0.0f};
    std::int32_t quit = 0;  // 1 leaves the loop after the current pass
    Matrix4 viewMatrix;
    VertexBufferContainer* container = nullptr;  // the feather container; owned
    ModelScene* scene = nullptr;                 // the model it was built from; owned
};
