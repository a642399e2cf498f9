// The container's own effect: compiling its script, setting its parameters by
// name and handing it the engine's textures.
#include "render/effect_binding.h"

#include <cstdlib>
#include <cstring>

#include "engine/engine_context.h"
#include "engine/engine_device.h"
#include "engine/engine_log.h"
#include "fxscript/effect_compiler.h"
#include "image/texture_manager.h"
#include "platform/d3d9/d3d9_api.h"
#include "render/vertex_buffer_container.h"

namespace {

// Turns a container's script into a D3DX effect and feeds it. CompileEffect does the work once and
// sets CF_OWN_EFFECT, the flag that selects the own-effect draw; the parameter setters write by
// name and do nothing without an effect. The two binders put a texture on stage 0, and
// GrabStage0Texture reads it back into the effect, rebinds the engine's recorded texture and holds
// a reference until ReleaseHeldTextures runs.
void Log(const char* text) {
    if (g_logEnabled) WriteLog(text);
}

void SetAddressing(IDirect3DDevice9* device, DWORD mode) {
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, mode);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, mode);
}

}  // namespace

ScriptCompileFlags ContainerCompileFlags(bool multiTexture, bool dot3, bool ps14) {
    ScriptCompileFlags flags = SCF_D3D | SCF_DCL;
    if (multiTexture) flags |= SCF_MULTITEXTURE;
    if (dot3) flags |= SCF_DOT3;
    if (ps14) flags |= SCF_PS14;
    return flags;
}

// Answers null on success, else the failure, which is also kept in compileFailure. An existing
// compiler marks the work as done, so a later call ignores its script and repeats the first
// result.
const char* VertexBufferContainer::CompileEffect(const char* script) {
    const ScriptCompileFlags compileFlags =
        ContainerCompileFlags(g_capMultiTexture != 0, g_capDot3 != 0, g_capPs14 != 0);
    // A container compiles once; a failure stays a failure.
    if (compiler != nullptr) {
        if (compileFailure != nullptr) return compileFailure;
        flags |= CF_OWN_EFFECT;
        return nullptr;
    }
    compiler = new EffectScriptCompiler;
    compiler->Reset();
    Log("READ SHADER");
    // The compiler's own findings do not stop the compile: only what D3DX9
    // refuses counts as a failure.
    if (!compiler->Parse(script != nullptr ? script : "", compileFlags)) Log(compiler->errorText);
    Log("READ SHADER OK");

    // Null when the compiler refused the script: no effect can be made.
    char* text = compiler->BuildText(0);
    // Cleared before the failure exits, so that a failed compile leaves no effect behind.
    effect = nullptr;
    if (text == nullptr) {
        Log("D3DXCE");
        compileFailure = kEffectCreateFailed;
        return compileFailure;
    }
    const HRESULT created = D3DXCreateEffect(device, text, UINT(std::strlen(text)), nullptr,
                                             nullptr, 0, nullptr, &effect, nullptr);
    if (FAILED(created)) {
        effect = nullptr;
        Log("D3DXCE");
        Log(text);
        // The buffer from BuildText is freed here on each way out, after the log's last use of it.
        std::free(text);
        compileFailure = kEffectCreateFailed;
        return compileFailure;
    }
    if (effect == nullptr) {
        Log("Effect==NULL");
        Log(text);
        std::free(text);
        compileFailure = kEffectMissing;
        return compileFailure;
    }
    effect->SetTechnique(effect->GetTechniqueByName("T0"));
    std::free(text);
    flags |= CF_OWN_EFFECT;
    return nullptr;
}

void VertexBufferContainer::SetEffectMatrix(const char* name, Matrix4 matrix) {
    if (effect == nullptr) return;
    D3DXMATRIX m;
    std::memcpy(m.m, matrix.m, sizeof matrix.m);
    effect->SetMatrix(name, &m);
}

void VertexBufferContainer::SetEffectViewProjection(const char* name) {
    if (effect == nullptr || device == nullptr) return;
    // The product is taken from the device's transforms at this moment, so a later change of view
    // or projection needs another call.
    D3DXMATRIX view{}, projection{}, product{};
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&product, &view, &projection);
    effect->SetMatrix(name, &product);
}

void VertexBufferContainer::SetEffectScalar(const char* name, float v) {
    if (effect == nullptr) return;
    // One number fills x, y and z: 0.5 becomes (0.5, 0.5, 0.5, 0).
    const D3DXVECTOR4 value{v, v, v, 0.0f};
    effect->SetVector(name, &value);
}

void VertexBufferContainer::ClearTextureParamNames() {
    for (const char*& name : textureParamNames) name = nullptr;
}

void VertexBufferContainer::SetTextureParamName(const char* name, std::int32_t role) {
    if (role < 0 || role >= kContainerTextureRoles) return;
    // The pointer is stored, not the text, so the string must outlive its use here.
    textureParamNames[role] = name;
}

// Ids from 0 up name textures of the first manager, and those from -1 down to
// -kSecondarySurfaceCount name secondary textures. For an id below that, or one without a texture,
// stage 0 is left alone and its current texture goes to the effect.
void VertexBufferContainer::BindEffectTexture(const char* name, std::int32_t id) {
    if (effect == nullptr || device == nullptr || engine == nullptr) return;
    if (id >= 0) {
        if (engine->HasTexture(id)) {
            const TextureObject* object = engine->textureManager->GetSlotTexture(id);
            device->SetTexture(0, object->GetDeviceTexture());
            SetAddressing(device, object->clamp != 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
            device->SetSamplerState(0, D3DSAMP_MIPFILTER,
                                    object->mipChain == 1 ? D3DTEXF_LINEAR : D3DTEXF_NONE);
        }
    } else if (id >= -kSecondarySurfaceCount) {
        // Maps id -1 to entry 0, -2 to entry 1 and so on.
        device->SetTexture(0, engine->secondaryTexture[-1 - id]);
        SetAddressing(device, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }
    GrabStage0Texture(name);
}

void VertexBufferContainer::BindEffectTextureClamped(const char* name, std::int32_t id) {
    if (effect == nullptr || device == nullptr || engine == nullptr) return;
    if (IsTextureSlotId(id)) {
        const TextureObject* object = engine->secondTextureManager != nullptr
                                          ? engine->secondTextureManager->GetSlotTexture(id)
                                          : nullptr;
        // A valid slot id without a texture empties the stage, so the effect gets null; an id
        // outside the slots leaves stage 0 as it is.
        device->SetTexture(0, object != nullptr ? object->GetDeviceTexture() : nullptr);
        SetAddressing(device, D3DTADDRESS_CLAMP);
    }
    GrabStage0Texture(name);
}

void VertexBufferContainer::GrabStage0Texture(const char* name) {
    IDirect3DBaseTexture9* texture = nullptr;
    // GetTexture adds a reference, which is either held for ReleaseHeldTextures or released below.
    device->GetTexture(0, &texture);
    effect->SetTexture(name, texture);
    // Must follow the read-back, since it replaces the texture on stage 0. With no recorded
    // texture, the one just read stays there.
    if (engine->boundTexture0 != kNoTextureBound) engine->BindTexture(engine->boundTexture0);
    if (heldTextureCount < std::uint32_t(kContainerHeldTextures)) {
        heldTextures[heldTextureCount++] = texture;
    } else if (texture != nullptr) {
        // No room to hold it: the effect keeps its own reference.
        texture->Release();
    }
}

void VertexBufferContainer::ReleaseHeldTextures() {
    for (IDirect3DBaseTexture9*& texture : heldTextures) {
        if (texture != nullptr) texture->Release();
        // Nulling each slot keeps a second call from releasing the same texture twice.
        texture = nullptr;
    }
    heldTextureCount = 0;
}
