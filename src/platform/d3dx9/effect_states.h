// The effect state vocabulary: each state name of effect text (matched without regard
// to case) with the device state it sets and the values it takes, and the resolution
// of one parsed assignment into the device call that a pass makes. Enum values are the
// Direct3D names without their prefix (SrcAlpha, LessEqual, Modulate, ...).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_types.h"
#include "platform/d3dx9/effect_text.h"

namespace effect {

enum class StateTarget {
    Render,                // SetRenderState(state, value)
    Stage,                 // SetTextureStageState(index, state, value)
    Sampler,               // SetSamplerState(index, state, value)
    Texture,               // SetTexture(index, texture parameter)
    VertexShader,          // SetVertexShader
    PixelShader,           // SetPixelShader
    VertexShaderConstant,  // SetVertexShaderConstantF(index, ..., registerCount)
    PixelShaderConstant,   // SetPixelShaderConstantF(index, ..., registerCount)
};

inline constexpr DWORD kEffectStages = 8;
inline constexpr DWORD kVertexShaderConstantRegisters = 96;
inline constexpr DWORD kPixelShaderConstantRegisters = 8;

struct ResolvedState {
    StateTarget target = StateTarget::Render;
    DWORD state = 0;          // D3DRENDERSTATETYPE, D3DTEXTURESTAGESTATETYPE or D3DSAMPLERSTATETYPE
    DWORD index = 0;          // stage, sampler or first constant register
    DWORD registerCount = 0;  // shader constants: 1 to 4
    // The value: a parameter read when the pass is applied, or a literal (a DWORD, float
    // bits for float states, constant registers, or a shader's tokens; a null shader or
    // texture when neither is given).
    const EffectParameter* parameter = nullptr;
    DWORD value = 0;
    // Zbias from a parameter: the parameter holds the older integer bias (0 to 16),
    // which becomes DEPTHBIAS -n / 65536 when the pass is applied.
    bool zbiasParameter = false;
    std::vector<float> constants;  // whole registers, padded with zeros
    const std::vector<uint32_t>* shaderTokens = nullptr;
    int line = 0;
};

// DEPTHBIAS (as float bits) for the older integer bias n, where a higher value draws
// in front: -n / 65536 of the depth range. n is held to 0 to 16; not-a-number gives 0.
DWORD ZbiasDepthBias(float n);

// The device call of one assignment, or nothing with the reason (unknown state, a value
// the state does not take, an index out of range, a parameter of the wrong type).
std::optional<ResolvedState> ResolveState(const StateAssignment& assignment, const EffectText& text,
                                          std::string& reason);

// Every assignment of the text resolved, pass by pass in text order; errors carry the
// assignment's line. The result points into `text`, which must outlive it.
struct ResolvedPass {
    std::vector<ResolvedState> states;
};
struct ResolvedTechnique {
    std::vector<ResolvedPass> passes;
};
std::optional<std::vector<ResolvedTechnique>> ResolveEffectStates(const EffectText& text,
                                                                  std::vector<EffectError>& errors);

}  // namespace effect
