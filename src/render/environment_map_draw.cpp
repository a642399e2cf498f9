// The environment-map draw, for a whole container or one of its draw ranges:
// the container's lit vertices through the one-light or two-light effect, with
// the texture on stage 1 as the object's and the one on stage 0 as the sphere
// map, lit by the container's light point or the two enabled lights nearest to
// the object.
#include "engine/engine_context.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/d3dx9/d3dx9_api.h"
#include "render/builtin_effects.h"
#include "render/render_call.h"
#include "render/vertex_buffer_container.h"

namespace {

constexpr UINT kLitStride = 32;
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;  // 0x112

// The pair is made once. A call that could make only the first keeps it, and
// a later call makes the second alone.
bool CreateEnvironmentEffects(EngineContext& engine) {
    if (engine.envEffectsCreated != 0) return true;
    if (!CreateBuiltinEffectIfMissing(engine, FX_ENV_ONE_LIGHT) ||
        !CreateBuiltinEffectIfMissing(engine, FX_ENV_TWO_LIGHTS))
        return false;
    engine.envEffectsCreated = 1;
    return true;
}

D3DXMATRIX ToD3dx(const Matrix4& matrix) {
    D3DXMATRIX out;
    for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = matrix.m[i];
    return out;
}

// The unit vector from `from` to `to`; zero when they coincide.
Vector3 DirectionBetween(Vector3 from, Vector3 to) {
    Vector3 direction;
    direction.Set(to.x - from.x, to.y - from.y, to.z - from.z);
    direction.Normalize();
    return direction;
}

// From light slot `slot` toward the object; zero without a light.
Vector3 FromLight(const EngineContext& engine, std::int32_t slot, Vector3 origin) {
    if (slot < 0) return {};
    return DirectionBetween(engine.lights[slot].position, origin);
}

D3DXVECTOR4 WithW(Vector3 v, float w) {
    return {v.x, v.y, v.z, w};
}

bool DrawEnvironmentMapped(RenderCall& call, const IndexedDraw& draw) {
    EngineContext& engine = call.engine;
    VertexBufferContainer& container = call.container;
    IDirect3DDevice9* device = call.device;
    if (!CreateEnvironmentEffects(engine)) return false;
    const bool twoLights = engine.settings.Get("K") == 1;
    ID3DXEffect* effect = engine.builtinEffects[twoLights ? FX_ENV_TWO_LIGHTS : FX_ENV_ONE_LIGHT];
    if (!ChooseTechniqueByValidity(effect)) return false;

    const D3DXMATRIX view = DeviceTransform(device, D3DTS_VIEW);
    const D3DXMATRIX world = DeviceTransform(device, D3DTS_WORLD);
    const D3DXMATRIX projection = DeviceTransform(device, D3DTS_PROJECTION);
    D3DXMATRIX viewProjection;
    D3DXMatrixMultiply(&viewProjection, &view, &projection);
    HoldStageTextures(engine);

    const D3DXVECTOR4 camera = CameraPosition(view);

    Vector3 origin;
    origin.Set(world._41, world._42, world._43);
    const Vector3 fromLightPoint = DirectionBetween(container.lightPosition, origin);
    Vector3 toLightPoint;
    toLightPoint.Set(-fromLightPoint.x, -fromLightPoint.y, -fromLightPoint.z);
    container.lightDirection = toLightPoint;
    // Even with two lights the sphere map turns toward the container's light point.
    Matrix4 light;
    light.SetIdentity();
    light.LookAt(Vector3{}, toLightPoint, 0.0f);
    const D3DXMATRIX lightMatrix = ToD3dx(light);

    effect->SetMatrix("matWorld", &world);
    effect->SetMatrix("matViewProj", &viewProjection);
    effect->SetMatrix("matLight", &lightMatrix);
    if (twoLights) {
        const std::int32_t nearest = EngineContext::NearestLight(&engine, origin);
        const std::int32_t second = EngineContext::NearestLightExcept(&engine, nearest, origin);
        const D3DXVECTOR4 first = WithW(FromLight(engine, nearest, origin), 1.0f);
        const D3DXVECTOR4 next = WithW(FromLight(engine, second, origin), 1.0f);
        const D3DXVECTOR4 ambient = WithW(engine.ambient, 0.0f);
        effect->SetVector("vecLight", &first);
        effect->SetVector("vecLight2", &next);
        effect->SetVector("ambient", &ambient);
    } else {
        const D3DXVECTOR4 direction = WithW(fromLightPoint, 1.0f);
        effect->SetVector("vecLight", &direction);
    }
    effect->SetVector("posCamera", &camera);
    effect->SetTexture("texMap", engine.heldTextures[1]);
    effect->SetTexture("texEnvMap", engine.heldTextures[0]);

    // Drawn as lit vertices whatever the container's format.
    device->SetStreamSource(0, container.vertexBuffer, 0, kLitStride);
    device->SetFVF(kLitFvf);
    device->SetIndices(container.indexBuffer);
    DrawWithEffect(call, effect, draw);
    ReleaseStageTextures(engine);
    return true;
}

}  // namespace

bool DrawEnvironmentMappedContainer(RenderCall& call) {
    return DrawEnvironmentMapped(call, WholeContainerDraw(call.container));
}

bool DrawEnvironmentMappedRange(RenderCall& call, const DrawRange& range) {
    return DrawEnvironmentMapped(call, RangeDraw(call.container, range));
}
