// The draw-range path: a built container drawn range by range and layer by
// layer, each range with its layer's blend state and its own textures, through
// the container's own effect or with fixed-function texturing.
#include "engine/engine_context.h"
#include "image/texture_manager.h"
#include "platform/d3d9/d3d9_api.h"
#include "render/render_call.h"
#include "render/vertex_buffer_container.h"

namespace {

// Draws a container's ranges after DrawRangePath has picked a path from the format code and flags.
// ForEachRangeByLayer decides which ranges are drawn and in what order, and calls a per-range
// function that binds textures and draws. The own-effect path passes textures to the effect by
// parameter name and releases them after each draw; the fixed-function path puts them on stages 0
// and 1. A false result from a per-range function stops the walk and travels back to the caller.
constexpr std::int16_t kOpaqueLayer = 0;
constexpr std::int16_t kBlendedLayer = 1;
constexpr std::int16_t kAdditiveLayer = 2;

// The layers "d" draws, in order: 0 the opaque layer alone, 2 the blended one
// alone, and any other value both. The additive layer has a blend state but no
// value selects it.
struct LayerOrder {
    // Only the first count entries are valid: the 0 that fills up a one-layer order equals
    // kOpaqueLayer and must not be read as a layer.
    std::int16_t layers[2];
    int count;
};

LayerOrder LayersToDraw(std::int32_t d) {
    if (d == 0) return {{kOpaqueLayer, 0}, 1};
    if (d == 2) return {{kBlendedLayer, 0}, 1};
    // Opaque ranges go first because blending mixes with the colour already in the buffer.
    return {{kOpaqueLayer, kBlendedLayer}, 2};
}

// A layer other than the two blending ones is drawn opaque. With source alpha 0.25 the blended
// layer gives 0.25 x source + 0.75 x destination, and the additive layer 0.25 x source + the whole
// destination.
void SetLayerBlend(IDirect3DDevice9* device, std::int16_t layer) {
    if (layer != kBlendedLayer && layer != kAdditiveLayer) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        return;
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND,
                           layer == kBlendedLayer ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
}

// The roles in binding order: the id each takes from the range, and whether
// it goes through the clamped binder (second texture manager).
enum class RoleId { First, Second, Swap, Third, FirstC, Stage0, Stage1 };

struct RoleBinding {
    // The index into the container's textureParamNames, not the row's position: the third row is
    // role 5.
    int role;
    RoleId id;
    bool clamped;
};

constexpr RoleBinding kRoleBindings[] = {
    {1, RoleId::First, false},  {2, RoleId::Second, false}, {5, RoleId::FirstC, false},
    {3, RoleId::Swap, true},    {4, RoleId::Third, true},   {6, RoleId::Stage0, false},
    {7, RoleId::Stage1, false},
};

std::int32_t RoleTextureId(const EngineContext& engine, const DrawRange& range, RoleId id) {
    switch (id) {
        case RoleId::First:
            return range.firstTextureId + engine.textureIdOffsetA;
        case RoleId::Second:
            return range.secondTextureId;
        case RoleId::Swap:
            return range.swapTextureId;
        case RoleId::Third:
            return range.thirdTextureId;
        case RoleId::FirstC:
            return range.firstTextureId + engine.textureIdOffsetC;
        case RoleId::Stage0:
            // Stage0 and Stage1 pass on what the engine has recorded for its stages at the time of
            // the draw, not an id of the range.
            return engine.boundTexture0;
        case RoleId::Stage1:
            return engine.boundTexture1;
    }
    return kNoTextureBound;
}

void BindTextureRoles(RenderCall& call, const DrawRange& range) {
    VertexBufferContainer& container = call.container;
    for (const RoleBinding& binding : kRoleBindings) {
        const char* name = container.textureParamNames[binding.role];
        // A role without a parameter name is skipped, so nothing is bound or held for it.
        if (name == nullptr) continue;
        const std::int32_t id = RoleTextureId(call.engine, range, binding.id);
        if (binding.clamped)
            container.BindEffectTextureClamped(name, id);
        else
            container.BindEffectTexture(name, id);
    }
}

bool DrawOwnEffectRanges(RenderCall& call) {
    VertexBufferContainer& container = call.container;
    call.device->SetIndices(container.indexBuffer);
    return ForEachRangeByLayer(call, [&call, &container](const DrawRange& range) {
        SetLayerBlend(call.device, range.layer);
        BindTextureRoles(call, range);
        if (container.effect != nullptr) {
            call.device->SetIndices(container.indexBuffer);
            DrawWithEffect(call, container.effect, RangeDraw(container, range));
        }
        // Comes after the draw, so the references last through it; it also resets the count,
        // giving the next range all the holding slots.
        container.ReleaseHeldTextures();
        return true;
    });
}

// An id of the first texture manager that names a texture.
bool IsUsable(const EngineContext& engine, std::int32_t id) {
    return IsTextureSlotId(id) && engine.textureManager != nullptr &&
           engine.textureManager->GetSlotTexture(id) != nullptr;
}

// An unusable id leaves the stage as it was: nothing is unbound, so an earlier texture stays in
// place.
void BindStage0IfUsable(EngineContext& engine, std::int32_t id) {
    if (IsUsable(engine, id)) engine.BindTexture(id);
}

void BindStage1IfUsable(EngineContext& engine, std::int32_t id) {
    if (IsUsable(engine, id)) engine.BindTextureStage1(id);
}

void BindRangeTextures(RenderCall& call, const DrawRange& range) {
    EngineContext& engine = call.engine;
    const std::uint32_t code = call.container.formatCode;
    const std::int32_t first = range.firstTextureId + engine.textureIdOffsetA;
    if (code == VF_TEX2_SWAPPED) {
        // Set directly: the engine's record of stage 0 and its sampler states stay.
        const TextureObject* swap =
            engine.secondTextureManager != nullptr
                ? engine.secondTextureManager->GetSlotTexture(range.swapTextureId)
                : nullptr;
        call.device->SetTexture(0, swap != nullptr ? swap->GetDeviceTexture() : nullptr);
        // An offset of -1 puts white on stage 1 instead of looking up an id: with firstTextureId
        // 5, first would be 4 and is not used.
        if (engine.textureIdOffsetA == -1)
            call.device->SetTexture(1, engine.whiteTexture);
        else
            BindStage1IfUsable(engine, first);
    } else if (code == VF_TEX2) {
        BindStage0IfUsable(engine, first);
        BindStage1IfUsable(engine, range.secondTextureId);
    } else if (call.container.flags & CF_ENV_MAP) {
        // Here the first texture goes to stage 1; stage 0 takes the second id plus offset B only
        // while "e" is 0, and is otherwise left as it is.
        BindStage1IfUsable(engine, first);
        if (engine.settings.Get("e") == 0)
            BindStage0IfUsable(engine, range.secondTextureId + engine.textureIdOffsetB);
    } else {
        BindStage0IfUsable(engine, first);
    }
}

bool DrawFixedFunctionRanges(RenderCall& call) {
    VertexBufferContainer& container = call.container;
    call.device->SetIndices(container.indexBuffer);
    return ForEachRangeByLayer(call, [&call, &container](const DrawRange& range) {
        SetLayerBlend(call.device, range.layer);
        BindRangeTextures(call, range);
        // Fixed-function lighting reads the device's current material, so the default replaces
        // whatever an earlier draw set.
        if (container.formatCode == VF_NORMAL_TEX) call.device->SetMaterial(&DefaultMaterial());
        if (container.flags & CF_ENV_MAP) return DrawEnvironmentMappedRange(call, range);
        if (container.formatCode == VF_TEX2 || container.formatCode == VF_TEX2_SWAPPED)
            return DrawTwoTextureRange(call, range);
        // Drawn without an effect, the range counts as a single, last pass.
        if (call.stencilAtEnd != 0)
            call.device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
        DrawIndexed(call.device, RangeDraw(container, range));
        return true;
    });
}

}  // namespace

// Walks the whole list once per layer, keeping list order inside a layer: ranges A, B, C with
// layers 1, 0, 1 come out as B, A, C when both layers are drawn. An empty list gives true. The
// walk uses the list's own cursor, so the draw function must not walk the same list.
bool ForEachRangeByLayer(RenderCall& call, const std::function<bool(const DrawRange&)>& draw) {
    EngineList<DrawRange>& ranges = call.container.drawRanges;
    const LayerOrder order = LayersToDraw(call.engine.settings.Get("d"));
    for (int n = 0; n < order.count; ++n) {
        for (auto* node = ranges.First(); node != nullptr; node = ranges.Next()) {
            if (node->value.layer != order.layers[n]) continue;
            if (!draw(node->value)) return false;
        }
    }
    return true;
}

// The format codes are tested before CF_OWN_EFFECT, so a container with one of these two codes
// takes its special path even when that flag is set.
bool DrawRangePath(RenderCall& call) {
    const std::uint32_t code = call.container.formatCode;
    if (code == VF_TEX3) return DrawBumpRanges(call);
    if (code == VF_NORMAL_COLOR_TEX4) return DrawParallaxRanges(call);
    if (call.container.flags & CF_OWN_EFFECT) return DrawOwnEffectRanges(call);
    return DrawFixedFunctionRanges(call);
}
