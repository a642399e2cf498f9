// The shadow-volume draw: a CF_SHADOW_VOLUME container, and then its
// companion, drawn through the shadow effects of the method in "F" (1 z-fail,
// any other value z-pass), which stretch the mesh away from one light of the
// engine's table into its volume and count the volume's faces into the
// stencil buffer. The z-pass effects also get the plane just in front of the
// camera and the projection of points from the light onto it.
#include "engine/engine_context.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/d3dx9/d3dx9_api.h"
#include "render/builtin_effects.h"
#include "render/render_call.h"
#include "render/vertex_buffer_container.h"

namespace {

constexpr UINT kLitStride = 32;
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;  // 0x112
constexpr int kEffectMorphDeclaration = 1;
// The room in front of the near plane that the z-pass plane keeps.
constexpr float kNearPlaneMargin = 0.005f;

constexpr BuiltinEffect kCreationOrder[] = {
    FX_SHADOW_ZPASS_NEAR_W,     FX_SHADOW_ZPASS_NEAR, FX_SHADOW_MORPH_ZPASS_NEAR_W,
    FX_SHADOW_MORPH_ZPASS_NEAR, FX_SHADOW_ZPASS_W,    FX_SHADOW_ZPASS,
    FX_SHADOW_ZFAIL_W,          FX_SHADOW_ZFAIL,      FX_SHADOW_MORPH_ZFAIL_W,
    FX_SHADOW_MORPH_ZFAIL,
};
constexpr BuiltinEffect kTechniqueOrder[] = {
    FX_SHADOW_ZPASS_NEAR_W,       FX_SHADOW_ZPASS_NEAR,       FX_SHADOW_ZPASS_W, FX_SHADOW_ZPASS,
    FX_SHADOW_MORPH_ZPASS_NEAR_W, FX_SHADOW_MORPH_ZPASS_NEAR, FX_SHADOW_ZFAIL_W, FX_SHADOW_ZFAIL,
    FX_SHADOW_MORPH_ZFAIL_W,      FX_SHADOW_MORPH_ZFAIL,
};

// All ten are made in one go, so that later draws only set parameters. Until
// they all exist each call makes the missing ones; the call that completes
// the set chooses every technique, once. False ends the call.
bool PrepareShadowEffects(EngineContext& engine) {
    bool complete = true;
    for (BuiltinEffect slot : kCreationOrder)
        if (engine.builtinEffects[slot] == nullptr) complete = false;
    if (complete) return true;
    for (BuiltinEffect slot : kCreationOrder)
        if (!CreateBuiltinEffectIfMissing(engine, slot)) return false;
    for (BuiltinEffect slot : kTechniqueOrder)
        if (!ChooseTechniqueByValidity(engine.builtinEffects[slot])) return false;
    return true;
}

D3DXMATRIX Transform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE which) {
    D3DXMATRIX matrix{};
    device->GetTransform(which, &matrix);
    return matrix;
}

D3DXMATRIX ToD3dx(const Matrix4& matrix) {
    D3DXMATRIX out;
    for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = matrix.m[i];
    return out;
}

// What the effects of one draw receive; each sets the ones it declares.
struct ShadowParameters {
    D3DXMATRIX world, viewProjection, view, nearProjection;
    D3DXVECTOR4 light, length, zNear, interpolant;
    bool zPass = false;
    bool morphing = false;
};

// A parameter the effect does not declare ("ZNear" on FX_SHADOW_ZPASS_W) is
// refused by it, and that is all.
void SetParameters(ID3DXEffect* effect, const ShadowParameters& p) {
    if (p.zPass) effect->SetMatrix("matProjNearPlane", &p.nearProjection);
    effect->SetMatrix("matWorld", &p.world);
    effect->SetMatrix("matViewProj", &p.viewProjection);
    if (p.zPass) effect->SetMatrix("matView", &p.view);
    effect->SetVector("Light", &p.light);
    effect->SetVector("Len", &p.length);
    if (p.zPass) effect->SetVector("ZNear", &p.zNear);
    if (p.morphing) effect->SetVector("Interpolant", &p.interpolant);
}

// The values both methods share, from the device's transforms, the light and
// the main container.
ShadowParameters CommonParameters(const RenderCall& call, Vector3 light, bool morphing) {
    ShadowParameters p;
    p.world = Transform(call.device, D3DTS_WORLD);
    p.view = Transform(call.device, D3DTS_VIEW);
    const D3DXMATRIX projection = Transform(call.device, D3DTS_PROJECTION);
    D3DXMatrixMultiply(&p.viewProjection, &p.view, &projection);
    const float s = call.container.shadowLength;
    const float t = call.container.tweenFactor;
    p.light = {light.x, light.y, light.z, 0.0f};
    p.length = {s, s, s, 0.0f};
    p.interpolant = {t, t, t, t};
    p.morphing = morphing;
    return p;
}

// A mesh is drawn as lit vertices whatever its format; a morphing one also
// takes its first morph target as stream 1, and without one it is not drawn.
void DrawMesh(const RenderCall& call, const VertexBufferContainer& mesh, bool morphing,
              ID3DXEffect* effect) {
    IDirect3DDevice9* device = call.device;
    if (morphing && !HasMorphTarget(mesh)) return;
    device->SetStreamSource(0, mesh.vertexBuffer, 0, kLitStride);
    device->SetFVF(kLitFvf);
    if (morphing) {
        device->SetVertexDeclaration(MorphDeclaration(call.engine, kEffectMorphDeclaration));
        SetMorphStreams(device, mesh);
    }
    device->SetIndices(mesh.indexBuffer);
    DrawWithEffectNoStencilRule(device, effect, WholeContainerDraw(mesh));
}

void DrawZFail(const RenderCall& call, Vector3 light, bool morphing) {
    ID3DXEffect* const* effects = call.engine.builtinEffects;
    ID3DXEffect* main = effects[morphing ? FX_SHADOW_MORPH_ZFAIL_W : FX_SHADOW_ZFAIL_W];
    ID3DXEffect* companion = effects[morphing ? FX_SHADOW_MORPH_ZFAIL : FX_SHADOW_ZFAIL];
    const ShadowParameters p = CommonParameters(call, light, morphing);
    SetParameters(main, p);
    SetParameters(companion, p);
    DrawMesh(call, call.container, morphing, main);
    if (call.container.companion != nullptr)
        DrawMesh(call, *call.container.companion, morphing, companion);
}

// False when the side test ends the call at once.
bool DrawZPass(const RenderCall& call, Vector3 light, bool morphing, std::int32_t method) {
    EngineContext& engine = call.engine;
    ID3DXEffect* main = nullptr;
    ID3DXEffect* companion = nullptr;
    if (morphing) {
        main = engine.builtinEffects[FX_SHADOW_MORPH_ZPASS_NEAR_W];
        if (method == 0) companion = engine.builtinEffects[FX_SHADOW_MORPH_ZPASS_NEAR];
    } else if (method == 0) {
        main = engine.builtinEffects[FX_SHADOW_ZPASS_NEAR_W];
        companion = engine.builtinEffects[FX_SHADOW_ZPASS_NEAR];
    } else {
        main = engine.builtinEffects[FX_SHADOW_ZPASS_W];
    }
    ShadowParameters p = CommonParameters(call, light, morphing);
    p.zPass = true;
    const float d = engine.nearPlane + kNearPlaneMargin;
    p.zNear = {d, d, d, d};

    // A view without an inverse has no camera to put the plane before; such a
    // view shows no volume anyway.
    D3DXMATRIX viewInverse;
    if (D3DXMatrixInverse(&viewInverse, nullptr, &p.view) == nullptr) return true;
    Vector3 direction;
    direction.Set(viewInverse._31, viewInverse._32, viewInverse._33);
    direction.Normalize();
    // The plane perpendicular to the view at d in front of the camera, its
    // normal pointing away from the camera.
    Vector3 onPlane;
    onPlane.Set(viewInverse._41 + d * direction.x, viewInverse._42 + d * direction.y,
                viewInverse._43 + d * direction.z);
    Vector4 plane;
    plane.Set(direction.x, direction.y, direction.z,
              -(direction.x * onPlane.x + direction.y * onPlane.y + direction.z * onPlane.z));

    // An object on the camera's side of the plane and farther from it than the
    // light is left out.
    const float atObject = plane.PlaneDot(p.world._41, p.world._42, p.world._43);
    const float atLight = plane.PlaneDot(light.x, light.y, light.z);
    if (engine.settings.Get("H") != 0 && AbsFloat(atObject) > AbsFloat(atLight) && atObject < 0.0f)
        return false;
    // The light on the plane's non-negative side.
    if (atLight < 0.0f) plane.Set(-plane.x, -plane.y, -plane.z, -plane.w);
    Vector4 lightPoint;
    lightPoint.SetPoint(light.x, light.y, light.z);
    Matrix4 nearProjection;
    nearProjection.SetShadow(lightPoint, plane);
    p.nearProjection = ToD3dx(nearProjection);

    SetParameters(main, p);
    DrawMesh(call, call.container, morphing, main);
    if (call.container.companion != nullptr && companion != nullptr) {
        SetParameters(companion, p);
        DrawMesh(call, *call.container.companion, morphing, companion);
    }
    return true;
}

}  // namespace

bool DrawShadowVolume(RenderCall& call) {
    EngineContext& engine = call.engine;
    if (!PrepareShadowEffects(engine)) return false;
    // The light slot starts at -1 and names no light until a caller sets it.
    const std::int32_t slot = call.container.shadowLightIndex;
    if (slot < 0 || slot >= kLightSlotCount) return true;
    const Vector3 light = engine.lights[slot].position;
    const bool morphing = (call.container.flags & CF_MORPH) != 0;
    const std::int32_t method = engine.settings.Get("F");
    if (method == 1) {
        DrawZFail(call, light, morphing);
        return true;
    }
    return DrawZPass(call, light, morphing, method);
}
