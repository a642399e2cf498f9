// The feather fan: four rings turned about the vertical axis, eight feathers
// fanned out within each ring. The effect bends every feather between its
// ring's matrix ("WORLD") and its own ("WORLD2") by the vertex's blend weights.
#include "demo/demo_steps.h"
#include "engine/engine_context.h"
#include "engine/engine_device.h"

namespace {

constexpr int kRings = 4;
constexpr int kFeathersPerRing = 8;
constexpr float kRingStep = 0.7853982f;      // pi / 4 times the spread
constexpr float kFeatherStep = 0.19634955f;  // pi / 16 times the spread
constexpr std::int32_t kAlphaReference = 0x40;

// Slot 2 goes on stage 0, where the renderer finds it as role 6, "env".
void SetUpFanTexturesAndStates(VertexBufferContainer* container) {
    g_engine.BindTexture(2);
    container->ClearTextureParamNames();
    container->SetTextureParamName("tex", 1);
    container->SetTextureParamName("bump", 2);
    container->SetTextureParamName("env", 6);
    g_engine.SetWorldMatrix(Matrix4());
    g_engine.SetState(ST_ALPHA_TEST, SV_ON);
    g_engine.SetState(ST_ALPHA_TEST, kAlphaReference);
    g_engine.SetState(ST_ALPHA_TEST, SV_GREATER);
}

}  // namespace

void DrawFeatherFan(const DemoLoopState& state, bool scaled) {
    VertexBufferContainer* container = state.container;
    if (container == nullptr) return;
    if (scaled) SetUpFanTexturesAndStates(container);
    for (int ring = 0; ring < kRings; ++ring) {
        Matrix4 ringMatrix;
        ringMatrix.Rotate(0.0f, float(ring) * state.spread * kRingStep, 0.0f);
        container->SetEffectViewProjection("VIEWPROJ");
        container->SetEffectMatrix("WORLD", ringMatrix);
        for (int feather = kFeathersPerRing - 1; feather >= 0; --feather) {
            Matrix4 featherMatrix;
            if (scaled) {
                const float size =
                    0.5f * float(feather) + 1.0f;  // feather 7 is 4.5 times feather 0
                featherMatrix.Scale(size, size, size);
            }
            featherMatrix.Rotate(
                state.featherAngles.x,
                float(feather) * state.spread * kFeatherStep + state.featherAngles.y,
                state.featherAngles.z);
            MultiplyMatrix(&featherMatrix, &featherMatrix, &ringMatrix);
            container->SetEffectScalar("fade", 0.5f + float(feather) / 16.0f);
            container->SetEffectMatrix("WORLD2", featherMatrix);
            g_engine.currentContainer = container;
            g_engine.RenderContainer();
        }
    }
}
