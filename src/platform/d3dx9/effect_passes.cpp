// Drawing with an effect: Begin saves the device states the technique's passes set,
// Pass applies one pass with the parameter values of that moment, End restores.
#include "platform/d3dx9/effect.h"

#include <bit>

namespace d3dx9 {

using effect::ParameterType;
using effect::StateTarget;

// Refuses a second Begin before End, which would save the effect's own states over those of the
// caller. A failed call leaves begun_ false, so End is then refused as well.
HRESULT Effect::Begin(UINT* passes, DWORD flags) {
    if (current_ == nullptr || begun_) return D3DERR_INVALIDCALL;
    if (!current_->valid) return E_FAIL;  // its shaders or states are beyond the device
    if (passes != nullptr) *passes = static_cast<UINT>(current_->passes.size());
    // With D3DXFX_DONOTSAVESTATE nothing is put in saved_, and End then has nothing to restore.
    // D3DXFX_DONOTSAVESHADERSTATE leaves out only shaders and their constants.
    if ((flags & D3DXFX_DONOTSAVESTATE) == 0)
        SaveStates((flags & D3DXFX_DONOTSAVESHADERSTATE) == 0);
    begun_ = true;
    return D3D_OK;
}

// begun_ is tested first, so current_ is not read before a Begin has found it non-null. Parameters
// are read at each call, so a value changed between two passes takes effect in the second.
HRESULT Effect::ApplyPass(UINT pass) {
    if (!begun_ || pass >= current_->passes.size()) return D3DERR_INVALIDCALL;
    for (const EffectPassState& state : current_->passes[pass]) ApplyState(state);
    return D3D_OK;
}

// Restoring also empties saved_, so the next Begin starts from an empty list.
HRESULT Effect::End() {
    if (!begun_) return D3DERR_INVALIDCALL;
    RestoreStates();
    begun_ = false;
    return D3D_OK;
}

// Takes the value from the resolved state, or from the parameter it refers to, then hands it to
// the device call for its target.
void Effect::ApplyState(const EffectPassState& state) {
    const effect::ResolvedState& s = state.resolved;
    // s.parameter points into text_->parameters, and parameters_ runs parallel to it, so the
    // distance from the start is the index: a pointer to the third declaration selects
    // parameters_[2]. Both must keep the same order.
    const EffectParameterValue* parameter =
        s.parameter != nullptr
            ? &parameters_[static_cast<size_t>(s.parameter - text_->parameters.data())]
            : nullptr;
    DWORD value = s.value;
    if (parameter != nullptr) {
        const bool vector = parameter->declaration->type == ParameterType::Vector;
        // Float states take the bits of the float in a DWORD, so a vector's first component 1.0f
        // is passed as 0x3F800000, not as 1.
        value = vector ? std::bit_cast<DWORD>(parameter->values[0]) : parameter->dword;
        // The conversion needs a number, not bits. A dword is read as signed first, so 0xFFFFFFFF
        // becomes -1.0f.
        if (s.zbiasParameter)
            value = effect::ZbiasDepthBias(
                vector ? parameter->values[0]
                       : static_cast<float>(static_cast<int32_t>(parameter->dword)));
    }
    switch (s.target) {
        case StateTarget::Render:
            device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.state), value);
            break;
        case StateTarget::Stage:
            device_->SetTextureStageState(s.index, static_cast<D3DTEXTURESTAGESTATETYPE>(s.state),
                                          value);
            break;
        case StateTarget::Sampler:
            device_->SetSamplerState(s.index, static_cast<D3DSAMPLERSTATETYPE>(s.state), value);
            break;
        case StateTarget::Texture:
            // Without a parameter the stage is given null, which unbinds its texture.
            device_->SetTexture(s.index, parameter != nullptr ? parameter->texture : nullptr);
            break;
        case StateTarget::VertexShader:
            device_->SetVertexShader(static_cast<IDirect3DVertexShader9*>(state.shader));
            break;
        case StateTarget::PixelShader:
            device_->SetPixelShader(static_cast<IDirect3DPixelShader9*>(state.shader));
            break;
        case StateTarget::VertexShaderConstant:
        case StateTarget::PixelShaderConstant: {
            // Room for four registers of four floats, so registerCount must not exceed 4.
            // Components not filled below are sent as 0.
            float registers[16] = {};
            if (parameter == nullptr) {
                for (size_t i = 0; i < s.constants.size() && i < 16; ++i)
                    registers[i] = s.constants[i];
            } else if (parameter->declaration->type == ParameterType::Matrix) {
                // One column of the row-major matrix per register, so that m4x4 computes v x M.
                for (int column = 0; column < 4; ++column) {
                    // Register 1, for example, gets values 1, 5, 9 and 13, the second column.
                    for (int row = 0; row < 4; ++row)
                        registers[column * 4 + row] = parameter->values[row * 4 + column];
                }
            } else if (parameter->declaration->type == ParameterType::Vector) {
                // Fills just the first register; any further ones are sent as zeros.
                for (int i = 0; i < 4; ++i) registers[i] = parameter->values[i];
            } else {
                // Converted as a number, unlike the bits used for render states: 3 becomes 3.0f in
                // x, with y, z and w 0.
                registers[0] = static_cast<float>(parameter->dword);
            }
            if (s.target == StateTarget::VertexShaderConstant) {
                device_->SetVertexShaderConstantF(s.index, registers, s.registerCount);
            } else {
                device_->SetPixelShaderConstantF(s.index, registers, s.registerCount);
            }
            break;
        }
    }
}

// Works in two steps: list the distinct keys once per technique, then read the device's present
// value for each. With and without shaders have separate lists, since either kind of Begin may
// come first.
void Effect::SaveStates(bool shaders) {
    // The states to save are the same at every Begin: each distinct one once, in the
    // order the passes first set it, listed at the technique's first Begin.
    std::vector<SavedState>& keys = current_->saves[shaders ? 1 : 0];
    // A separate flag is needed because an empty list is a valid result and would otherwise be
    // built again at each Begin.
    if (!current_->saves_listed[shaders ? 1 : 0]) {
        current_->saves_listed[shaders ? 1 : 0] = true;
        auto list = [&](StateTarget target, DWORD state, DWORD index) {
            for (const SavedState& key : keys) {
                if (key.target == target && key.state == state && key.index == index) return;
            }
            keys.push_back(SavedState{target, state, index});
        };
        for (const std::vector<EffectPassState>& pass : current_->passes) {
            for (const EffectPassState& state : pass) {
                const effect::ResolvedState& s = state.resolved;
                const bool shaderState = s.target == StateTarget::VertexShader ||
                                         s.target == StateTarget::PixelShader ||
                                         s.target == StateTarget::VertexShaderConstant ||
                                         s.target == StateTarget::PixelShaderConstant;
                if (shaderState && !shaders) continue;
                if (s.target == StateTarget::VertexShaderConstant ||
                    s.target == StateTarget::PixelShaderConstant) {
                    // For constants the state field holds a register count, 1 at first. Listing
                    // registers singly removes overlaps: c0 to c3 in one pass and c2 to c5 in
                    // another give c0 to c5 once each.
                    for (DWORD r = 0; r < s.registerCount; ++r) list(s.target, 1, s.index + r);
                } else {
                    list(s.target, s.state, s.index);
                }
            }
        }
        // Consecutive registers of one file become one key that counts them, read and
        // written in one call. The registers lie within the device's files (a
        // technique with others is not valid), so a run's call succeeds as the calls
        // of its registers one by one would.
        size_t merged = 0;
        // Compacts in place: merged is the write position and never passes the key being read.
        // Registers 0, 1, 2, 5 become a run of 3 from 0 and a run of 1 from 5. Only neighbours in
        // the list join, so 1 followed by 0 stays two keys.
        for (const SavedState& key : keys) {
            if (merged > 0) {
                SavedState& last = keys[merged - 1];
                const bool constant = key.target == StateTarget::VertexShaderConstant ||
                                      key.target == StateTarget::PixelShaderConstant;
                // index plus count is the register just after the run.
                if (constant && last.target == key.target && last.index + last.state == key.index) {
                    ++last.state;
                    continue;
                }
            }
            keys[merged++] = key;
        }
        // Cuts off the keys left over behind the merged ones.
        keys.resize(merged);
    }
    for (const SavedState& key : keys) Save(key.target, key.state, key.index);
}

// Reads one key's present value from the device and appends it to saved_; the key in the
// technique's list stays without a value.
void Effect::Save(StateTarget target, DWORD state, DWORD index) {
    SavedState saved{target, state, index};
    switch (target) {
        case StateTarget::Render:
            device_->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &saved.value);
            break;
        case StateTarget::Stage:
            device_->GetTextureStageState(index, static_cast<D3DTEXTURESTAGESTATETYPE>(state),
                                          &saved.value);
            break;
        case StateTarget::Sampler:
            device_->GetSamplerState(index, static_cast<D3DSAMPLERSTATETYPE>(state), &saved.value);
            break;
        case StateTarget::Texture: {
            // The Get calls for textures and shaders add a reference, which saved_ owns until
            // RestoreStates releases it. The pointer stays null if nothing is bound.
            IDirect3DBaseTexture9* texture = nullptr;
            device_->GetTexture(index, &texture);
            saved.object = texture;
            break;
        }
        case StateTarget::VertexShader: {
            IDirect3DVertexShader9* shader = nullptr;
            device_->GetVertexShader(&shader);
            saved.object = shader;
            break;
        }
        case StateTarget::PixelShader: {
            IDirect3DPixelShader9* shader = nullptr;
            device_->GetPixelShader(&shader);
            saved.object = shader;
            break;
        }
        case StateTarget::VertexShaderConstant:
        case StateTarget::PixelShaderConstant: {
            // `state` registers from `index`, kept in saved_constants_ from `value` on.
            saved.value = static_cast<DWORD>(saved_constants_.size());
            // Four floats per register. The key keeps an offset rather than a pointer because a
            // later resize can move the buffer: after a first run of 3 registers the next one
            // starts at 12.
            saved_constants_.resize(saved_constants_.size() + 4 * size_t(state));
            float* registers = saved_constants_.data() + saved.value;
            if (target == StateTarget::VertexShaderConstant)
                device_->GetVertexShaderConstantF(index, registers, state);
            else
                device_->GetPixelShaderConstantF(index, registers, state);
            break;
        }
    }
    saved_.push_back(saved);
}

// Writes back what Save recorded, reading each field as Save filled it for that target.
void Effect::RestoreStates() {
    for (const SavedState& saved : saved_) {
        switch (saved.target) {
            case StateTarget::Render:
                device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(saved.state), saved.value);
                break;
            case StateTarget::Stage:
                device_->SetTextureStageState(
                    saved.index, static_cast<D3DTEXTURESTAGESTATETYPE>(saved.state), saved.value);
                break;
            case StateTarget::Sampler:
                device_->SetSamplerState(saved.index, static_cast<D3DSAMPLERSTATETYPE>(saved.state),
                                         saved.value);
                break;
            case StateTarget::Texture:
                // A null object is passed on too, which unbinds the stage as it was before Begin.
                device_->SetTexture(saved.index, static_cast<IDirect3DBaseTexture9*>(saved.object));
                break;
            case StateTarget::VertexShader:
                device_->SetVertexShader(static_cast<IDirect3DVertexShader9*>(saved.object));
                break;
            case StateTarget::PixelShader:
                device_->SetPixelShader(static_cast<IDirect3DPixelShader9*>(saved.object));
                break;
            case StateTarget::VertexShaderConstant:
                // Here value is the offset of the first float in saved_constants_ and state the
                // number of registers.
                device_->SetVertexShaderConstantF(
                    saved.index, saved_constants_.data() + saved.value, saved.state);
                break;
            case StateTarget::PixelShaderConstant:
                device_->SetPixelShaderConstantF(saved.index, saved_constants_.data() + saved.value,
                                                 saved.state);
                break;
        }
        // Gives back the reference taken in Save, but only after the object is set again, when the
        // device holds its own; earlier, this could have been the last one. Targets without an
        // object have null here.
        if (saved.object != nullptr) saved.object->Release();
    }
    // Both lists are emptied together because the offsets in saved_ refer to saved_constants_.
    // Their capacity remains for the next Begin.
    saved_.clear();
    saved_constants_.clear();
}

}  // namespace d3dx9
