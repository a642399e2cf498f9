// Effect creation, handles, parameters and technique choice.
#include "platform/d3dx9/effect.h"

#include <cstring>
#include <string_view>

#include "platform/d3d9/profile.h"
#include "platform/d3dx9/effect_parser.h"

namespace d3dx9 {

using effect::ParameterType;

// The device is used until the destructor ends, so the effect holds its own reference and does not
// depend on the caller keeping one.
Effect::Effect(IDirect3DDevice9* device) : device_(device) {
    device_->AddRef();
}

Effect::~Effect() {
    // An effect destroyed between Begin and End puts the device state back first. This has to come
    // before the releases below and above all before the device reference is given up in the last
    // line.
    if (begun_) RestoreStates();
    for (EffectTechniqueState& technique : techniques_) {
        for (std::vector<EffectPassState>& pass : technique.passes) {
            for (EffectPassState& state : pass) {
                // Shaders exist only for the states that carry tokens, and after a failed Build
                // perhaps only for some of those, hence the null test.
                if (state.shader != nullptr) state.shader->Release();
            }
        }
    }
    for (EffectParameterValue& parameter : parameters_) {
        if (parameter.texture != nullptr) parameter.texture->Release();
    }
    device_->Release();
}

ULONG Effect::ReleaseReference() {
    // The count is copied out because the object is gone after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

// The caller owns the first reference, as the count starts at 1. On failure that same reference is
// dropped, so the destructor cleans up whatever Build had finished, shaders included, and errors
// holds the text.
Effect* Effect::Create(IDirect3DDevice9* device, std::string_view text, std::string& errors) {
    Effect* created = new Effect(device);
    if (!created->Build(text, errors)) {
        created->ReleaseReference();
        return nullptr;
    }
    return created;
}

// Works in stages: parse, resolve the states, set up the parameters, then check each technique and
// create its shaders. Each failing stage fills errors and returns at once, leaving a partly built
// object that Create releases.
bool Effect::Build(std::string_view text, std::string& errors) {
    std::vector<effect::EffectError> problems;
    std::optional<effect::EffectText> parsed = effect::ParseEffectText(text, problems);
    if (!parsed) {
        errors = effect::FormatEffectErrors(problems);
        return false;
    }
    // Moved to its final place on the heap before the states are resolved, because they point into
    // it. Moving the text after that step would leave them dangling.
    text_ = std::make_unique<effect::EffectText>(std::move(*parsed));
    std::optional<std::vector<effect::ResolvedTechnique>> resolved =
        effect::ResolveEffectStates(*text_, problems);
    if (!resolved) {
        errors = effect::FormatEffectErrors(problems);
        return false;
    }

    // Sized once and not resized afterwards in this code. Handles are the addresses of these
    // elements, so growing the vector later would invalidate each handle already given out.
    parameters_.resize(text_->parameters.size());
    for (size_t i = 0; i < parameters_.size(); ++i)
        parameters_[i].declaration = &text_->parameters[i];

    D3DCAPS9 caps{};
    device_->GetDeviceCaps(&caps);
    // The same rule as for the parameters: technique handles and current_ point at these elements.
    techniques_.resize(text_->techniques.size());
    for (size_t t = 0; t < techniques_.size(); ++t) {
        EffectTechniqueState& technique = techniques_[t];
        technique.declaration = &text_->techniques[t];
        for (effect::ResolvedPass& pass : (*resolved)[t].passes) {
            std::vector<EffectPassState>& states = technique.passes.emplace_back();
            for (effect::ResolvedState& state : pass.states)
                states.push_back({std::move(state), nullptr});
        }
        // A technique beyond the device's capabilities is kept and can still be found by name, but
        // it is marked invalid and gets no shader objects. It does not make the creation fail.
        technique.valid = TechniqueFitsCaps(technique, caps);
        if (technique.valid && !CreateShaders(technique, caps, errors)) return false;
    }
    // The first technique in the text becomes current even if it is not valid; callers pick a
    // runnable one through FindNextValid.
    current_ = techniques_.empty() ? nullptr : &techniques_.front();
    return true;
}

// Shader objects for a technique the device can run. A shader within the device's
// versions that the device still refuses is an error of the text.
bool Effect::CreateShaders(EffectTechniqueState& technique, const D3DCAPS9&, std::string& errors) {
    for (std::vector<EffectPassState>& pass : technique.passes) {
        for (EffectPassState& state : pass) {
            const effect::ResolvedState& s = state.resolved;
            // A state without tokens sets no shader object made here, so its pointer stays null.
            if (s.shaderTokens == nullptr) continue;
            const DWORD* tokens = reinterpret_cast<const DWORD*>(s.shaderTokens->data());
            HRESULT result;
            if (s.target == effect::StateTarget::VertexShader) {
                IDirect3DVertexShader9* shader = nullptr;
                result = device_->CreateVertexShader(tokens, &shader);
                // Stored before the result is checked, so the destructor finds the object wherever
                // this function stops. The typed local is needed because the device writes through
                // a pointer to the exact interface type.
                state.shader = shader;
            } else {
                IDirect3DPixelShader9* shader = nullptr;
                result = device_->CreatePixelShader(tokens, &shader);
                state.shader = shader;
            }
            if (FAILED(result)) {
                // The message carries the line of the state in the effect text, for example
                // "memory(12): error: the device refuses the shader".
                errors = "memory(" + std::to_string(s.line) +
                         "): error: the device refuses the shader\n";
                return false;
            }
        }
    }
    return true;
}

// A handle is the address of one of the effect's own objects; anything else is read
// as a name. A handle of the other kind is neither (it is no text to read).
bool Effect::IsHandle(D3DXHANDLE handle) const {
    // Only addresses are compared; the memory behind the handle is not read, so the test works
    // before it is known whether the handle is text.
    for (const EffectParameterValue& parameter : parameters_) {
        if (HandleOf(&parameter) == handle) return true;
    }
    for (const EffectTechniqueState& technique : techniques_) {
        if (HandleOf(&technique) == handle) return true;
    }
    return false;
}

EffectParameterValue* Effect::FindParameter(D3DXHANDLE handle) {
    if (handle == nullptr) return nullptr;
    // Addresses are tried first, so a caller that keeps its handles pays for no string comparison.
    for (EffectParameterValue& parameter : parameters_) {
        if (HandleOf(&parameter) == handle) return &parameter;
    }
    // Stops a technique's handle from being read as a string. A handle from another effect or from
    // a destroyed one is not recognised here and would be read as a name, so handles must stay
    // with their own effect.
    if (IsHandle(handle)) return nullptr;
    // A name: measured once, then compared with each parameter's.
    const std::string_view name(handle);
    // The comparison is exact, case included, and the first parameter of that name wins.
    for (EffectParameterValue& parameter : parameters_) {
        if (parameter.declaration->name == name) return &parameter;
    }
    return nullptr;
}

// Mirrors FindParameter: null finds nothing, then addresses, then a refusal of parameter handles,
// then names.
EffectTechniqueState* Effect::FindTechnique(D3DXHANDLE handle) {
    if (handle == nullptr) return nullptr;
    for (EffectTechniqueState& technique : techniques_) {
        if (HandleOf(&technique) == handle) return &technique;
    }
    if (IsHandle(handle)) return nullptr;
    const std::string_view name(handle);
    for (EffectTechniqueState& technique : techniques_) {
        if (technique.declaration->name == name) return &technique;
    }
    return nullptr;
}

HRESULT Effect::SetTechnique(D3DXHANDLE handle) {
    EffectTechniqueState* technique = FindTechnique(handle);
    // The technique cannot change while begun_ is set, since Begin has saved state for the current
    // one. Validity is not checked here; Validate answers that.
    if (technique == nullptr || begun_) return D3DERR_INVALIDCALL;
    current_ = technique;
    return D3D_OK;
}

HRESULT Effect::Validate(D3DXHANDLE handle) {
    const EffectTechniqueState* technique = FindTechnique(handle);
    if (technique == nullptr) return D3DERR_INVALIDCALL;
    // Reports the verdict stored by Build and does not ask the device again. E_FAIL means a known
    // technique that the device cannot run, D3DERR_INVALIDCALL an unknown handle.
    return technique->valid ? D3D_OK : E_FAIL;
}

// Searches behind start, or from the beginning when start is null. With techniques A valid, B
// invalid and C valid, null gives A, A gives C, and C gives null with S_FALSE. S_FALSE passes the
// SUCCEEDED test, so callers should look at *next or compare the code.
HRESULT Effect::FindNextValid(D3DXHANDLE start, D3DXHANDLE* next) {
    if (next == nullptr) return D3DERR_INVALIDCALL;
    size_t first = 0;
    if (start != nullptr) {
        const EffectTechniqueState* technique = FindTechnique(start);
        if (technique == nullptr) return D3DERR_INVALIDCALL;
        // The distance from the first element is the technique's index; one more excludes start
        // itself.
        first = static_cast<size_t>(technique - techniques_.data()) + 1;
    }
    for (size_t i = first; i < techniques_.size(); ++i) {
        if (techniques_[i].valid) {
            *next = HandleOf(&techniques_[i]);
            return D3D_OK;
        }
    }
    *next = nullptr;
    return S_FALSE;
}

HRESULT Effect::OnLostDevice() {
    // The effect owns no default-pool objects; an open Begin lets go of what it saved so
    // that nothing it holds stands in the way of Reset.
    if (begun_) {
        // Nothing is set back on the device here; only the references are dropped. Clearing begun_
        // below also keeps the destructor from restoring from the emptied list.
        for (SavedState& saved : saved_) {
            if (saved.object != nullptr) saved.object->Release();
        }
        saved_.clear();
        saved_constants_.clear();
        begun_ = false;
    }
    return D3D_OK;
}

}  // namespace d3dx9

// ---------------------------------------------------------------------------
// The interface: each call forwards to the effect class.
// ---------------------------------------------------------------------------
using d3dx9::Effect;
using d3dx9::EffectParameterValue;

namespace {

// The effects handed out by D3DXCreateEffect are all of class Effect, which is what makes the
// unchecked downcast valid.
Effect* Self(ID3DXEffect* effect) {
    return static_cast<Effect*>(effect);
}

// The parameter of the handle if it has the type, else null.
EffectParameterValue* Typed(ID3DXEffect* effect, D3DXHANDLE handle, effect::ParameterType type) {
    // An unknown handle and a wrong type both give null, so the setters and getters below answer
    // either with D3DERR_INVALIDCALL.
    EffectParameterValue* parameter = Self(effect)->FindParameter(handle);
    return parameter != nullptr && parameter->declaration->type == type ? parameter : nullptr;
}

}  // namespace

ULONG ID3DXEffect::AddRef() {
    return Self(this)->AddReference();
}
ULONG ID3DXEffect::Release() {
    return Self(this)->ReleaseReference();
}

D3DXHANDLE ID3DXEffect::GetParameterByName(D3DXHANDLE hParent, LPCSTR pName) {
    if (hParent != nullptr || pName == nullptr) return nullptr;  // parameters have no members
    // The name goes through the handle lookup, since a D3DXHANDLE is itself a string pointer.
    // Passing an existing parameter handle therefore returns that handle.
    EffectParameterValue* parameter = Self(this)->FindParameter(pName);
    return parameter != nullptr ? Effect::HandleOf(parameter) : nullptr;
}

D3DXHANDLE ID3DXEffect::GetTechniqueByName(LPCSTR pName) {
    // A null name needs no test here, as FindTechnique answers null with null.
    d3dx9::EffectTechniqueState* technique = Self(this)->FindTechnique(pName);
    return technique != nullptr ? Effect::HandleOf(technique) : nullptr;
}

HRESULT ID3DXEffect::SetMatrix(D3DXHANDLE hParameter, const D3DXMATRIX* pMatrix) {
    EffectParameterValue* parameter = Typed(this, hParameter, effect::ParameterType::Matrix);
    if (parameter == nullptr || pMatrix == nullptr) return D3DERR_INVALIDCALL;
    // Copies all 16 floats row by row without transposing. Only the effect's stored value changes;
    // the device is not touched.
    std::memcpy(parameter->values, pMatrix->m, sizeof(parameter->values));
    return D3D_OK;
}

HRESULT ID3DXEffect::GetMatrix(D3DXHANDLE hParameter, D3DXMATRIX* pMatrix) {
    EffectParameterValue* parameter = Typed(this, hParameter, effect::ParameterType::Matrix);
    if (parameter == nullptr || pMatrix == nullptr) return D3DERR_INVALIDCALL;
    std::memcpy(pMatrix->m, parameter->values, sizeof(parameter->values));
    return D3D_OK;
}

HRESULT ID3DXEffect::SetVector(D3DXHANDLE hParameter, const D3DXVECTOR4* pVector) {
    EffectParameterValue* parameter = Typed(this, hParameter, effect::ParameterType::Vector);
    if (parameter == nullptr || pVector == nullptr) return D3DERR_INVALIDCALL;
    const float values[4] = {pVector->x, pVector->y, pVector->z, pVector->w};
    // Fills the first four of the 16 floats, the only ones that GetVector and GetFloat read.
    std::memcpy(parameter->values, values, sizeof(values));
    return D3D_OK;
}

HRESULT ID3DXEffect::GetVector(D3DXHANDLE hParameter, D3DXVECTOR4* pVector) {
    EffectParameterValue* parameter = Typed(this, hParameter, effect::ParameterType::Vector);
    if (parameter == nullptr || pVector == nullptr) return D3DERR_INVALIDCALL;
    *pVector = {parameter->values[0], parameter->values[1], parameter->values[2],
                parameter->values[3]};
    return D3D_OK;
}

HRESULT ID3DXEffect::SetFloat(D3DXHANDLE hParameter, FLOAT f) {
    EffectParameterValue* parameter = Typed(this, hParameter, effect::ParameterType::Vector);
    if (parameter == nullptr) return D3DERR_INVALIDCALL;
    // A float shares the Vector type, and the other three components are cleared: after SetFloat
    // with 2.5, GetVector gives 2.5, 0, 0, 0.
    const float values[4] = {f, 0.0f, 0.0f, 0.0f};
    std::memcpy(parameter->values, values, sizeof(values));
    return D3D_OK;
}

// Reads the x component only, so a vector of 1, 2, 3, 4 gives 1.
HRESULT ID3DXEffect::GetFloat(D3DXHANDLE hParameter, FLOAT* pf) {
    EffectParameterValue* parameter = Typed(this, hParameter, effect::ParameterType::Vector);
    if (parameter == nullptr || pf == nullptr) return D3DERR_INVALIDCALL;
    *pf = parameter->values[0];
    return D3D_OK;
}

HRESULT ID3DXEffect::SetInt(D3DXHANDLE hParameter, INT n) {
    EffectParameterValue* parameter = Typed(this, hParameter, effect::ParameterType::Dword);
    if (parameter == nullptr) return D3DERR_INVALIDCALL;
    // The bits are kept as they are: -1 is stored as 4294967295, and GetInt casts it back to -1.
    parameter->dword = static_cast<DWORD>(n);
    return D3D_OK;
}

HRESULT ID3DXEffect::GetInt(D3DXHANDLE hParameter, INT* pn) {
    EffectParameterValue* parameter = Typed(this, hParameter, effect::ParameterType::Dword);
    if (parameter == nullptr || pn == nullptr) return D3DERR_INVALIDCALL;
    *pn = static_cast<INT>(parameter->dword);
    return D3D_OK;
}

HRESULT ID3DXEffect::SetBool(D3DXHANDLE hParameter, BOOL b) {
    EffectParameterValue* parameter = Typed(this, hParameter, effect::ParameterType::Dword);
    if (parameter == nullptr) return D3DERR_INVALIDCALL;
    // Any nonzero value becomes 1, so SetBool with 7 followed by GetInt gives 1.
    parameter->dword = b ? 1 : 0;
    return D3D_OK;
}

// Integers and booleans share the same DWORD, so a parameter set to 6 by SetInt reads as TRUE
// here.
HRESULT ID3DXEffect::GetBool(D3DXHANDLE hParameter, BOOL* pb) {
    EffectParameterValue* parameter = Typed(this, hParameter, effect::ParameterType::Dword);
    if (parameter == nullptr || pb == nullptr) return D3DERR_INVALIDCALL;
    *pb = parameter->dword != 0 ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT ID3DXEffect::SetTexture(D3DXHANDLE hParameter, IDirect3DBaseTexture9* pTexture) {
    EffectParameterValue* parameter = Typed(this, hParameter, effect::ParameterType::Texture);
    // A null texture is allowed and empties the parameter; only the handle can make the call fail.
    if (parameter == nullptr) return D3DERR_INVALIDCALL;
    if (pTexture != nullptr) pTexture->AddRef();  // before the release: the same texture again
    if (parameter->texture != nullptr) parameter->texture->Release();
    parameter->texture = pTexture;
    return D3D_OK;
}

HRESULT ID3DXEffect::GetTexture(D3DXHANDLE hParameter, IDirect3DBaseTexture9** ppTexture) {
    EffectParameterValue* parameter = Typed(this, hParameter, effect::ParameterType::Texture);
    if (parameter == nullptr || ppTexture == nullptr) return D3DERR_INVALIDCALL;
    *ppTexture = parameter->texture;
    // The caller gets a reference of its own and must release it. A parameter without a texture
    // gives null with D3D_OK.
    if (*ppTexture != nullptr) (*ppTexture)->AddRef();
    return D3D_OK;
}

HRESULT ID3DXEffect::SetTechnique(D3DXHANDLE hTechnique) {
    return Self(this)->SetTechnique(hTechnique);
}
D3DXHANDLE ID3DXEffect::GetCurrentTechnique() {
    return Self(this)->CurrentTechnique();
}
HRESULT ID3DXEffect::ValidateTechnique(D3DXHANDLE hTechnique) {
    return Self(this)->Validate(hTechnique);
}
HRESULT ID3DXEffect::FindNextValidTechnique(D3DXHANDLE hTechnique, D3DXHANDLE* pTechnique) {
    return Self(this)->FindNextValid(hTechnique, pTechnique);
}
HRESULT ID3DXEffect::Begin(UINT* pPasses, DWORD Flags) {
    return Self(this)->Begin(pPasses, Flags);
}
HRESULT ID3DXEffect::Pass(UINT Pass) {
    return Self(this)->ApplyPass(Pass);
}
HRESULT ID3DXEffect::End() {
    return Self(this)->End();
}
HRESULT ID3DXEffect::OnLostDevice() {
    return Self(this)->OnLostDevice();
}
HRESULT ID3DXEffect::OnResetDevice() {
    return Self(this)->OnResetDevice();
}

namespace {

// The creation fault of the test interface, counted down by each creation.
bool CreationFaultFires() {
    // Taken by reference so that the count carries over between calls. Starting from 3, two
    // creations leave 2 and 1, and the third reaches 0 and fires. At 0 the first test stops the
    // decrement, so the count cannot wrap and the fault fires once.
    unsigned& countdown = d3d9::faults().effect_creation_countdown;
    return countdown != 0 && --countdown == 0;
}

void GiveErrors(const std::string& errors, LPD3DXBUFFER* out) {
    if (out == nullptr) return;
    // The extra byte holds the NUL, so the buffer can be read as a C string. If the allocation
    // fails, *out keeps the null that D3DXCreateEffect put there.
    if (ID3DXBuffer* buffer = ID3DXBuffer::Create(errors.size() + 1)) {
        std::memcpy(buffer->GetBufferPointer(), errors.c_str(), errors.size() + 1);
        *out = buffer;
    }
}

}  // namespace

HRESULT WINAPI D3DXCreateEffect(IDirect3DDevice9* pDevice, const void* pSrcData, UINT SrcDataLen,
                                const D3DXMACRO* pDefines, LPD3DXINCLUDE pInclude, DWORD /*Flags*/,
                                LPD3DXEFFECTPOOL pPool, LPD3DXEFFECT* ppEffect,
                                LPD3DXBUFFER* ppCompilationErrors) {
    // Cleared ahead of the argument checks, so a refused call leaves no old pointers behind.
    if (ppCompilationErrors != nullptr) *ppCompilationErrors = nullptr;
    if (ppEffect != nullptr) *ppEffect = nullptr;
    if (pDevice == nullptr || pSrcData == nullptr || ppEffect == nullptr) return D3DERR_INVALIDCALL;
    // A macro list whose first entry has a null Name is empty and is accepted like a null list.
    if ((pDefines != nullptr && pDefines->Name != nullptr) || pInclude != nullptr ||
        pPool != nullptr) {
        return D3DERR_INVALIDCALL;  // no preprocessor and no shared parameter pools
    }
    // Tested after the arguments, so refused calls do not use up the countdown.
    if (CreationFaultFires()) {
        GiveErrors("memory: error: out of memory\n", ppCompilationErrors);
        return E_OUTOFMEMORY;
    }
    std::string errors;
    // The source is taken by its length and needs no terminator. On success the one reference of
    // the new effect passes to the caller.
    Effect* created = Effect::Create(
        pDevice, std::string_view(static_cast<const char*>(pSrcData), SrcDataLen), errors);
    if (created == nullptr) {
        GiveErrors(errors, ppCompilationErrors);
        return E_FAIL;
    }
    *ppEffect = created;
    return D3D_OK;
}
