// One pass of the demo's frame loop: pump, keys, orbit camera, background, the
// fan into the back buffer, the fan into off-screen surface 1, its blur into
// surface 0, the glow added over the frame, present; then the time step.
#include <cmath>

#include "app/frame_timer.h"
#include "app/input_state.h"
#include "app/message_pump.h"
#include "demo/demo_steps.h"
#include "engine/engine_context.h"
#include "engine/engine_device.h"
#include "platform/win32/win32_api.h"

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kKeyStep = 0.01f;      // yaw and pitch per frame of a held arrow key
constexpr float kDistanceStep = 0.1f;  // distance per frame of a held Page key
constexpr float kSpreadRate = 0.01f;   // spread per tick while the fan opens or closes
constexpr int kBlurQuads = 8;

// Angles grow for as long as the demo runs: kept within 0 to 2 pi, they keep
// their float precision.
float WrapAngle(float angle) {
    angle = std::fmod(angle, kTwoPi);
    return angle < 0.0f ? angle + kTwoPi : angle;
}

// Escape ends the loop once this frame is drawn; each Space press turns the
// fan's movement round (the first closes it).
void ReadKeys(DemoLoopState& state) {
    if (g_keys[VK_ESCAPE]) state.quit = 1;
    if (g_keys[VK_SPACE]) {
        g_keys[VK_SPACE] = 0;
        state.spreadSpeed = state.spreadSpeed > 0.0f ? -kSpreadRate : kSpreadRate;
    }
}

// The eye comes from the values before this frame's keys; the keys move the
// camera for the next frame.
void MoveCamera(DemoLoopState& state) {
    const float distance = state.cameraDistance;
    const float yaw = state.cameraYaw;
    const float pitch = state.cameraPitch;
    const Vector3 eye = {std::sin(yaw) * distance * std::cos(pitch), std::sin(pitch) * distance,
                         std::cos(yaw) * distance * std::cos(pitch)};
    if (g_keys[VK_PRIOR]) state.cameraDistance -= kDistanceStep;
    if (g_keys[VK_NEXT]) state.cameraDistance += kDistanceStep;
    if (g_keys[VK_LEFT]) state.cameraYaw -= kKeyStep;
    if (g_keys[VK_RIGHT]) state.cameraYaw += kKeyStep;
    if (g_keys[VK_UP]) state.cameraPitch -= kKeyStep;
    if (g_keys[VK_DOWN]) state.cameraPitch += kKeyStep;
    state.viewMatrix.SetIdentity();
    state.viewMatrix.LookAt(eye, Vector3{-eye.x, -eye.y, -eye.z}, 0.0f);
}

void DrawBackground(const DemoLoopState& state) {
    g_engine.SetState(ST_TARGET, TG_BACK_BUFFER);
    g_engine.SetState(ST_DEPTH_BIAS, 0);
    g_engine.ClearFrame();
    g_engine.SetupProjection();
    g_engine.SetViewMatrix(state.viewMatrix);
    g_engine.SetState(ST_CULL, CU_FLUSH);
    g_engine.SetState(ST_CULL, CU_CCW);
    g_engine.SetState(ST_DEPTH_BIAS, 4);  // slope-scaled bias for what follows
    g_engine.BindTexture(3);
    g_engine.SetState(ST_CULL, CU_CCW);
    g_engine.SetState(ST_DEPTH, 0);
    g_engine.DrawQuad(0.0f, 0.0f, float(g_engine.TargetWidth()), float(g_engine.TargetHeight()),
                      0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
}

// The unscaled fan into surface 1, with the screen's aspect ratio.
void DrawFanIntoSurface(const DemoLoopState& state) {
    g_engine.SetState(ST_TARGET, TG_SURFACE_0 + 1);
    g_engine.SetState(ST_CULL, CU_FLUSH);
    g_engine.SetState(ST_DEPTH, 1);
    g_engine.ClearFrame();
    g_engine.SetState(ST_SECONDARY, SS_KEEP_ASPECT);
    g_engine.SetupProjection();
    g_engine.SetViewMatrix(state.viewMatrix);
    DrawFeatherFan(state, false);
}

// Surface 1 blurred into surface 0 by eight additive quads of four shifted
// copies each, with falling weights; then surface 0 added over the frame.
void DrawGlow() {
    g_engine.SetState(ST_TARGET, TG_SURFACE_0);
    g_engine.SetState(ST_SECONDARY, SS_SQUARE_ASPECT);
    g_engine.SetState(ST_DEPTH, 1);
    g_engine.ClearFrame();
    g_engine.SetState(ST_BLEND, BL_ADD);
    g_engine.BindTexture(-2);
    g_engine.SetState(ST_CULL, CU_FLUSH);
    g_engine.SetState(ST_CULL, CU_CCW);
    g_engine.SetState(ST_DEPTH, 0);
    const float side = float(g_engine.TargetWidth());
    const float rows = float(g_engine.TargetHeight());
    for (int k = 0; k < kBlurQuads; ++k) {
        const float weight = (1.0f - 0.125f * float(k)) * 0.14f;
        g_engine.DrawBlurQuad(0.0f, 0.0f, side, rows, float(k + 1) * 0.0125f, weight, weight,
                              weight, 1.0f);
    }
    g_engine.SetState(ST_BLEND, BL_OFF);
    g_engine.SetState(ST_DEPTH, 0);
    g_engine.SetState(ST_TARGET, TG_BACK_BUFFER);
    g_engine.SetState(ST_CULL, CU_FLUSH);
    g_engine.SetState(ST_CULL, CU_CCW);
    g_engine.SetState(ST_BLEND, BL_ADD);
    g_engine.BindTexture(-1);
    g_engine.DrawQuadAlpha(0.0f, 0.0f, float(g_engine.width), float(g_engine.height), 0.0f, 0.0f,
                           1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
}

void DrawFrame(DemoLoopState& state) {
    // Without off-screen surfaces there is nothing to glow: the frame is the
    // background and the scaled fan.
    const bool surfaces = g_engine.secondaryEnabled != 0;
    ReadKeys(state);
    MoveCamera(state);
    DrawBackground(state);
    DrawFeatherFan(state, true);
    g_engine.textureIdOffsetA = 0;
    if (surfaces) {
        DrawFanIntoSurface(state);
        DrawGlow();
    }
    g_engine.SetState(ST_BLEND, BL_OFF);
    g_engine.SetState(ST_ALPHA_TEST, SV_OFF);
    g_engine.EndFrame();
    g_engine.PresentFrame();
}

// Runs after skipped frames too, so the animation keeps time while the device
// is lost.
void AdvanceTime(DemoLoopState& state) {
    const float ticks = FrameTicks();
    state.spread -= ticks * state.spreadSpeed;
    if (state.spread < kSpreadMin)
        state.spread = kSpreadMin;
    else if (state.spread > kSpreadMax)
        state.spread = kSpreadMax;
    state.featherAngles.x = WrapAngle(state.featherAngles.x + 0.01f * ticks);
    state.featherAngles.y = WrapAngle(state.featherAngles.y + 0.025f * ticks);
    state.featherAngles.z = WrapAngle(state.featherAngles.z + 0.025f * ticks);
    state.cameraYaw = WrapAngle(state.cameraYaw + 0.1f * ticks);  // the camera circles by itself
}

}  // namespace

void DemoLoopPass(DemoLoopState* state) {
    if (!PumpMessage()) {
        state->quit = 1;  // F12 or the window's closing: nothing more is drawn
    } else if (g_engine.BeginFrame()) {
        DrawFrame(*state);
    }
    AdvanceTime(*state);
}
