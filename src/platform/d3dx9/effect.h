// The effect object behind ID3DXEffect: the parsed text with its states resolved, the
// parameter values, the shaders created on the device, and the state that Begin saves.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9_api.h"
#include "platform/d3dx9/effect_states.h"
#include "platform/d3dx9/effect_text.h"

namespace d3dx9 {

struct EffectParameterValue {
    const effect::EffectParameter* declaration = nullptr;
    float values[16] = {};  // a MATRIX row by row, a VECTOR in the first four
    DWORD dword = 0;
    IDirect3DBaseTexture9* texture = nullptr;  // the effect's own reference
};

// One state of a pass with the shader object it sets, if any.
struct EffectPassState {
    effect::ResolvedState resolved;
    IUnknown* shader = nullptr;  // IDirect3DVertexShader9 or IDirect3DPixelShader9, owned
};

// A device state saved by Begin, keyed by what it is. Constants are a run of
// `state` registers from `index`, their values kept by the effect from `value` on.
struct SavedState {
    effect::StateTarget target;
    DWORD state = 0;
    DWORD index = 0;  // stage, sampler or constant register
    DWORD value = 0;
    IUnknown* object = nullptr;  // a texture or shader, one reference held
};

struct EffectTechniqueState {
    const effect::EffectTechnique* declaration = nullptr;
    std::vector<std::vector<EffectPassState>> passes;
    bool valid = true;  // the device can run every pass
    // The distinct states Begin saves, without [0] and with [1] the shader states,
    // listed at the first Begin that needs them.
    std::vector<SavedState> saves[2];
    bool saves_listed[2] = {false, false};
};

class Effect final : public ID3DXEffect {
public:
    // Builds the effect, or gives null with the error text.
    static Effect* Create(IDirect3DDevice9* device, std::string_view text, std::string& errors);

    ULONG AddReference() { return ++references_; }
    ULONG ReleaseReference();

    bool IsHandle(D3DXHANDLE handle) const;
    EffectParameterValue* FindParameter(D3DXHANDLE handle);
    EffectTechniqueState* FindTechnique(D3DXHANDLE handle);
    static D3DXHANDLE HandleOf(const void* object) { return static_cast<D3DXHANDLE>(object); }

    HRESULT SetTechnique(D3DXHANDLE handle);
    D3DXHANDLE CurrentTechnique() const { return current_ ? HandleOf(current_) : nullptr; }
    HRESULT Validate(D3DXHANDLE handle);
    HRESULT FindNextValid(D3DXHANDLE start, D3DXHANDLE* next);

    HRESULT Begin(UINT* passes, DWORD flags);
    HRESULT ApplyPass(UINT pass);
    HRESULT End();
    HRESULT OnLostDevice();
    HRESULT OnResetDevice() { return D3D_OK; }

private:
    explicit Effect(IDirect3DDevice9* device);
    ~Effect();

    bool Build(std::string_view text, std::string& errors);
    bool CreateShaders(EffectTechniqueState& technique, const D3DCAPS9& caps, std::string& errors);
    void ApplyState(const EffectPassState& state);
    void SaveStates(bool shaders);
    void Save(effect::StateTarget target, DWORD state, DWORD index);
    void RestoreStates();

    ULONG references_ = 1;
    IDirect3DDevice9* device_;                  // one reference held
    std::unique_ptr<effect::EffectText> text_;  // fixed in memory: resolved states point into it
    std::vector<EffectParameterValue> parameters_;
    std::vector<EffectTechniqueState> techniques_;
    EffectTechniqueState* current_ = nullptr;
    bool begun_ = false;
    std::vector<SavedState> saved_;
    std::vector<float> saved_constants_;  // the saved registers, four floats each
};

// Whether the device can run a technique's states: shader versions, stages, texture
// operations, two-sided stencil and samplers within its capabilities.
bool TechniqueFitsCaps(const EffectTechniqueState& technique, const D3DCAPS9& caps);

}  // namespace d3dx9
