// Technique validity: a technique whose states the device cannot run is skipped by
// FindNextValidTechnique and refused by ValidateTechnique; the effect itself stands.
#include "platform/d3dx9/effect.h"

#include <algorithm>

namespace d3dx9 {

using effect::StateTarget;

namespace {

// ps.1.4 reads up to six samplers whatever the fixed-function stage count.
constexpr DWORD kPixelShaderSamplers = 6;

// Walks the pass twice, because the sampler limit depends on a pixel shader that may be assigned
// after the samplers it affects.
bool PassFitsCaps(const std::vector<EffectPassState>& pass, const D3DCAPS9& caps) {
    bool pixelShader = false;
    for (const EffectPassState& state : pass) {
        const effect::ResolvedState& s = state.resolved;
        if (s.target == StateTarget::PixelShader && s.shaderTokens != nullptr) pixelShader = true;
    }
    // With 2 simultaneous textures, a pixel shader raises the limit to 6; with 8, it stays 8.
    const DWORD samplers = pixelShader
                               ? std::max(kPixelShaderSamplers, caps.MaxSimultaneousTextures)
                               : caps.MaxSimultaneousTextures;
    for (const EffectPassState& state : pass) {
        const effect::ResolvedState& s = state.resolved;
        switch (s.target) {
            case StateTarget::VertexShader:
                // The first token is the version word, encoded as in the caps, so a plain
                // comparison works. A null shader asks nothing of the device.
                if (s.shaderTokens != nullptr && s.shaderTokens->front() > caps.VertexShaderVersion)
                    return false;
                break;
            case StateTarget::PixelShader:
                if (s.shaderTokens != nullptr && s.shaderTokens->front() > caps.PixelShaderVersion)
                    return false;
                break;
            case StateTarget::VertexShaderConstant:
                // Resolution has already checked against a fixed 96 registers; this applies the
                // device's own limit.
                if (s.index + s.registerCount > caps.MaxVertexShaderConst) return false;
                break;
            case StateTarget::PixelShaderConstant:
                if (caps.PixelShaderVersion == 0) return false;
                break;
            case StateTarget::Stage: {
                if (s.index >= caps.MaxTextureBlendStages) return false;
                const bool operation = s.state == D3DTSS_COLOROP || s.state == D3DTSS_ALPHAOP;
                // Operation n is bit n - 1 of the caps: Modulate, which is 4, tests 1 << 3 = 8.
                // The range test keeps the shift within 0 to 31. An operation from a parameter is
                // not known here and is let through.
                if (operation && s.parameter == nullptr && s.value >= 1 && s.value <= 32 &&
                    (caps.TextureOpCaps & (1u << (s.value - 1))) == 0) {
                    return false;
                }
                break;
            }
            case StateTarget::Sampler:
            case StateTarget::Texture:
                if (s.index >= samplers) return false;
                break;
            case StateTarget::Render:
                // A parameter could turn the mode on, so it is treated as on.
                if (s.state == D3DRS_TWOSIDEDSTENCILMODE &&
                    (s.parameter != nullptr || s.value != 0) &&
                    (caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED) == 0) {
                    return false;
                }
                break;
        }
    }
    return true;
}

}  // namespace

// The first pass that fails rules out the technique; one with no passes fits.
bool TechniqueFitsCaps(const EffectTechniqueState& technique, const D3DCAPS9& caps) {
    for (const std::vector<EffectPassState>& pass : technique.passes) {
        if (!PassFitsCaps(pass, caps)) return false;
    }
    return true;
}

}  // namespace d3dx9
