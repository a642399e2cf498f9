// Projection, world and view transforms, and the light table that mirrors the
// device's lights so that every defined light can be set again after a reset.
#include <cmath>

#include "engine/device_calls.h"
#include "engine/engine_context.h"
#include "engine/engine_device.h"

namespace dc = device_calls;

namespace {

// Nearest() looks at slots 0 to 63 only. It indexes the light table without a check, so this must
// not exceed the table's size.
constexpr int kNearestLightSlots = 64;

// Copies row by row without transposing: element 14 lands in row 3, column 2.
D3DMATRIX ToDevice(const Matrix4& matrix) {
    D3DMATRIX out;
    for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = matrix.m[i];
    return out;
}

// Left-handed perspective: x scaled by cot(fovY / 2) / aspect, y by
// cot(fovY / 2), z mapped from [near, far] to [0, 1].
D3DMATRIX PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
    // A 90 degree angle gives a yScale of 1, and an aspect of 4/3 then gives an xScale of 0.75.
    const float yScale = 1.0f / std::tan(fovY / 2.0f);
    const float xScale = yScale / aspect;
    D3DMATRIX out{};
    out.m[0][0] = xScale;
    out.m[1][1] = yScale;
    // With near 1 and far 101 these terms are 1.01 and -1.01: z = 1 gives 0, and z = 101 gives
    // 101, which the divide by w = z turns into 1. The two planes must differ, or this divides by
    // zero.
    out.m[2][2] = zFar / (zFar - zNear);
    out.m[2][3] = 1.0f;
    out.m[3][2] = -zNear * zFar / (zFar - zNear);
    return out;
}

bool ValidSlot(std::int32_t slot) {
    return slot >= 0 && slot < kLightSlotCount;
}

D3DCOLORVALUE Color(const float* rgb, float a) {
    return D3DCOLORVALUE{rgb[0], rgb[1], rgb[2], a};
}

// Returns -1 when no light qualifies. The strict comparison keeps the lower slot on a tie, and a
// skip of -1 excludes nothing.
std::int32_t Nearest(const EngineContext* engine, std::int32_t skip, Vector3 point) {
    if (engine == nullptr) return -1;
    std::int32_t best = -1;
    float bestDistance = 0.0f;
    for (int slot = 0; slot < kNearestLightSlots; ++slot) {
        const LightRecord& light = engine->lights[slot];
        if (slot == skip || light.enabled != 1) continue;
        Vector3 delta;
        delta.Set(light.position.x - point.x, light.position.y - point.y,
                  light.position.z - point.z);
        const float distance = delta.Length();
        if (best < 0 || distance < bestDistance) {
            best = slot;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

// Also resets the world and view transforms to identity, so SetWorldMatrix() and SetViewMatrix()
// have to be called after it.
void EngineContext::SetupProjection() {
    const D3DMATRIX identity = ToDevice(Matrix4());
    dc::SetTransform(device, D3DTS_WORLD, identity);
    dc::SetTransform(device, D3DTS_VIEW, identity);
    // The focal length is in the same unit as the height: 480 high with a focal length of 240
    // gives 2 * atan(1), or 90 degrees.
    const float fovY = 2.0f * std::atan(static_cast<float>(height) / (2.0f * focalLength));
    float aspect = 1.0f;
    // An absent key reads as -666 and so passes this test as well. Otherwise an off-screen target
    // keeps the aspect of 1.
    if (renderTarget == TG_BACK_BUFFER || settings.Get("M") != 0)
        aspect = static_cast<float>(width) * aspectScale / static_cast<float>(height);
    dc::SetTransform(device, D3DTS_PROJECTION, PerspectiveFovLH(fovY, aspect, nearPlane, farPlane));
}

// The product is formed at the time of the call, so a later change to baseMatrix does not alter a
// transform already sent.
void EngineContext::SetWorldMatrix(Matrix4 matrix) {
    Matrix4 product;
    MultiplyMatrix(&product, &matrix, &baseMatrix);
    dc::SetTransform(device, D3DTS_WORLD, ToDevice(product));
}

void EngineContext::SetViewMatrix(Matrix4 matrix) {
    // Negating column 1 turns view-space y upside down, translation row included. The matrix is a
    // copy, so the caller's keeps its signs.
    for (int row = 0; row < 4; ++row) matrix.At(row, 1) = -matrix.At(row, 1);
    dc::SetTransform(device, D3DTS_VIEW, ToDevice(matrix));
}

// Fills the record first and sends the device light from it, so the two agree. The light is not
// switched on here; that takes EnableLight().
void EngineContext::SetPointLight(std::int32_t slot, Vector3 position, float r, float g, float b,
                                  float attenuation, float range) {
    if (!ValidSlot(slot)) return;
    lightDefined[slot] = 1;
    LightRecord& light = lights[slot];
    light.position = position;
    light.color[0] = r, light.color[1] = g, light.color[2] = b;
    const float diffuse[4] = {r, g, b, 1.0f};
    for (int i = 0; i < 4; ++i) {
        // The second copy is what DisableLight() restores the diffuse colour from.
        light.diffuse[i] = light.savedDiffuse[i] = diffuse[i];
        light.specular[i] = 1.0f;
    }
    light.directional = 0;
    light.attenuation = attenuation;
    light.range = range;
    SendLight(slot);
}

void EngineContext::SetDirectionalLight(std::int32_t slot, Vector3 direction, float r, float g,
                                        float b) {
    if (!ValidSlot(slot)) return;
    lightDefined[slot] = 1;
    LightRecord& light = lights[slot];
    direction.Normalize();
    // For a directional light the position field holds the unit direction; SendLight() and
    // ReapplyLights() tell the two apart by the directional flag.
    light.position = direction;
    const float diffuse[4] = {r, g, b, 1.0f};
    for (int i = 0; i < 4; ++i) {
        light.diffuse[i] = light.savedDiffuse[i] = diffuse[i];
        light.specular[i] = 1.0f;
    }
    light.directional = 1;
    light.attenuation = 0.0f;
    SendLight(slot);
}

void EngineContext::EnableLight(std::int32_t slot) {
    if (!ValidSlot(slot)) return;
    dc::LightEnable(device, static_cast<DWORD>(slot), TRUE);
    lights[slot].enabled = 1;
}

// Puts the saved diffuse colour back and sends it before switching off, so that enabling the slot
// again starts from that colour.
void EngineContext::DisableLight(std::int32_t slot) {
    if (!ValidSlot(slot)) return;
    LightRecord& light = lights[slot];
    for (int i = 0; i < 4; ++i) light.diffuse[i] = light.savedDiffuse[i];
    SendLight(slot);
    dc::LightEnable(device, static_cast<DWORD>(slot), FALSE);
    light.enabled = 0;
}

// Sets device light `slot` from its record: colours with alpha 0, no ambient.
void EngineContext::SendLight(std::int32_t slot) {
    const LightRecord& light = lights[slot];
    D3DLIGHT9 d3dLight{};
    d3dLight.Diffuse = Color(light.diffuse, 0.0f);
    d3dLight.Specular = Color(light.specular, 0.0f);
    const D3DVECTOR vector{light.position.x, light.position.y, light.position.z};
    if (light.directional != 0) {
        d3dLight.Type = D3DLIGHT_DIRECTIONAL;
        d3dLight.Direction = vector;
    } else {
        d3dLight.Type = D3DLIGHT_POINT;
        d3dLight.Position = vector;
        d3dLight.Range = light.range;
        // The intensity falls as 1 / (1 + attenuation * distance): an attenuation of 0.5 halves
        // the light at distance 2. The quadratic term stays 0 from the initialiser.
        d3dLight.Attenuation0 = 1.0f;
        d3dLight.Attenuation1 = light.attenuation;
    }
    dc::SetLight(device, static_cast<DWORD>(slot), d3dLight);
}

// Replays the table through the public setters, which rebuild each device light from its own
// record. Slots that no setter has marked as defined are passed over.
void EngineContext::ReapplyLights() {
    for (int slot = 0; slot < kLightSlotCount; ++slot) {
        if (lightDefined[slot] == 0) continue;
        const LightRecord& light = lights[slot];
        if (light.directional != 0) {
            SetDirectionalLight(slot, light.position, light.diffuse[0], light.diffuse[1],
                                light.diffuse[2]);
        } else {
            SetPointLight(slot, light.position, light.diffuse[0], light.diffuse[1],
                          light.diffuse[2], light.attenuation, light.range);
        }
        // The setters leave the enabled flag alone, so it still tells which state to bring back.
        if (light.enabled != 0) {
            EnableLight(slot);
        } else {
            DisableLight(slot);
        }
    }
}

std::int32_t EngineContext::NearestLight(EngineContext* engine, Vector3 point) {
    return Nearest(engine, -1, point);
}

// Passing the result of NearestLight() as skip finds the second nearest light.
std::int32_t EngineContext::NearestLightExcept(EngineContext* engine, std::int32_t skip,
                                               Vector3 point) {
    return Nearest(engine, skip, point);
}
