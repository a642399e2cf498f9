// The parallax ranges of code 9 containers: each range's six textures through
// FX_BUMP_PARALLAX with the technique the bump choice found, lit by the
// container's three lights and seen from the camera. While "J" holds the
// z-pass shadow pass the textures are black and the technique stays as chosen.
#include <cstring>
#include <string>
#include <string_view>

#include "engine/engine_context.h"
#include "engine/engine_device.h"
#include "engine/engine_log.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/d3dx9/d3dx9_api.h"
#include "render/builtin_effect_texts.h"
#include "render/bump_range_parameters.h"
#include "render/render_call.h"
#include "render/vertex_buffer_container.h"

namespace {

// The message of an error buffer: its bytes up to a terminating zero, if one
// comes first.
std::string_view BufferText(ID3DXBuffer* buffer) {
    const char* text = static_cast<const char*>(buffer->GetBufferPointer());
    if (text == nullptr) return {};
    const void* end = std::memchr(text, '\0', buffer->GetBufferSize());
    return {text, end != nullptr ? std::size_t(static_cast<const char*>(end) - text)
                                 : std::size_t(buffer->GetBufferSize())};
}

// Made from the four texts joined, once; a refusal is logged, when the log
// is on, and the next draw tries again.
bool CreateParallaxEffect(EngineContext& engine) {
    ID3DXEffect*& effect = engine.builtinEffects[FX_BUMP_PARALLAX];
    if (effect != nullptr) return true;
    if (engine.device == nullptr) return false;
    const std::string_view text = BumpParallaxText();
    ID3DXBuffer* errors = nullptr;
    if (FAILED(D3DXCreateEffect(engine.device, text.data(), UINT(text.size()), nullptr, nullptr, 0,
                                nullptr, &effect, &errors)))
        effect = nullptr;
    if (effect == nullptr && g_logEnabled != 0) {
        WriteLog("error");
        if (errors != nullptr) WriteLog(std::string(BufferText(errors)).c_str());
    }
    if (errors != nullptr) errors->Release();
    return effect != nullptr;
}

}  // namespace

bool DrawParallaxRanges(RenderCall& call) {
    EngineContext& engine = call.engine;
    VertexBufferContainer& container = call.container;
    if (!CreateParallaxEffect(engine)) return false;
    if (engine.parallaxEffect == nullptr) engine.ChooseBumpTechniques();
    ID3DXEffect* effect = engine.parallaxEffect;
    if (effect == nullptr) return false;

    call.device->SetIndices(container.indexBuffer);
    const D3DXMATRIX view = SetBumpTransforms(call.device, effect);
    const D3DXVECTOR4 eye = CameraPosition(view);
    effect->SetVector("Eye", &eye);
    // A transparent container is lit without falloff and never blended.
    const bool transparentContainer = (container.flags & CF_TRANSPARENT) != 0;
    SetBumpLights(effect, engine, container, transparentContainer);

    const bool shadowPass = engine.settings.Get("J") == TG_SHADOW_ZPASS;
    return ForEachRangeByLayer(call, [&](const DrawRange& range) {
        if (shadowPass) {
            HoldBlackTextures(engine, kParallaxRoleCount);
        } else {
            for (BumpRole role :
                 {BR_TEX, BR_LIGHTMAP, BR_VECTORS, BR_BUMP, BR_DISPLACE, BR_HORIZON}) {
                SetRoleTexture(engine, range, role);
                HoldRoleTexture(engine, role);
            }
        }
        const bool blended = !shadowPass && !transparentContainer && range.layer != 0;
        effect->SetBool("transparent", blended ? TRUE : FALSE);
        SetHeldRoleTextures(effect, engine, kParallaxRoleCount);
        DrawWithEffect(call, effect, RangeDraw(container, range));
        ReleaseHeldRoleTextures(engine, kParallaxRoleCount);
        return true;
    });
}
