// The render-state call: one category and one value code become device
// states, engine members and recorded settings.
#include <cstdlib>
#include <cstring>

#include "engine/device_calls.h"
#include "engine/engine_context.h"
#include "engine/engine_device.h"

namespace dc = device_calls;

namespace {

// Categories that change how quads look: pending batched quads are drawn
// with the states they were queued under.
bool FlushesQuadBatch(std::int32_t category) {
    switch (category) {
        case ST_CULL:
        case ST_STAGE0:
        case ST_BLEND:
        case ST_TARGET:
        case ST_LIGHTING:
        case ST_ALPHA_TEST:
            return true;
        default:
            return false;  // ST_STENCIL flushes only when a stencil buffer exists
    }
}

// SV_LESS .. SV_NEVER as Direct3D comparisons.
constexpr D3DCMPFUNC kComparisons[] = {D3DCMP_LESS,      D3DCMP_GREATER,      D3DCMP_ALWAYS,
                                       D3DCMP_LESSEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_EQUAL,
                                       D3DCMP_NOTEQUAL,  D3DCMP_NEVER};

D3DCOLORVALUE Rgba(float r, float g, float b, float a) {
    return D3DCOLORVALUE{r, g, b, a};
}

DWORD FloatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void SetStageArguments(IDirect3DDevice9* device, DWORD stage, DWORD second) {
    dc::SetTextureStageState(device, stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dc::SetTextureStageState(device, stage, D3DTSS_COLORARG2, second);
    dc::SetTextureStageState(device, stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dc::SetTextureStageState(device, stage, D3DTSS_ALPHAARG2, second);
}

void SetFilters(IDirect3DDevice9* device, DWORD sampler, D3DTEXTUREFILTERTYPE filter) {
    dc::SetSamplerState(device, sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    dc::SetSamplerState(device, sampler, D3DSAMP_MAGFILTER, filter);
    dc::SetSamplerState(device, sampler, D3DSAMP_MINFILTER, filter);
}

}  // namespace

void EngineContext::SetState(std::int32_t category, std::int32_t value) {
    if (category < ST_DEPTH || category > ST_MIPMAPS) return;
    if (FlushesQuadBatch(category)) FlushQuadBatch();
    IDirect3DDevice9* dev = device;
    auto record = [this](const char* key, std::int32_t v) { *settings.GetRef(key) = v; };
    auto rs = [dev](D3DRENDERSTATETYPE state, DWORD v) { dc::SetRenderState(dev, state, v); };

    switch (category) {
        case ST_DEPTH:
            record("Q", value);
            if (value == 0 || value == SV_OFF) {
                rs(D3DRS_ZENABLE, FALSE);
                rs(D3DRS_ZWRITEENABLE, FALSE);
            } else if (value == 1 || value == SV_ON) {
                rs(D3DRS_ZENABLE, TRUE);
                rs(D3DRS_ZWRITEENABLE, TRUE);
            } else if (value == 0x11) {
                rs(D3DRS_ZWRITEENABLE, FALSE);
            } else if (value >= SV_LESS && value <= SV_NOTEQUAL) {
                rs(D3DRS_ZFUNC, kComparisons[value - SV_LESS]);
            } else if (value == SV_LESSEQUAL_ALT) {
                rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
            }
            return;
        case ST_CULL:
            if (value == CU_NONE) {
                rs(D3DRS_CULLMODE, D3DCULL_NONE);
            } else if (value == CU_CW) {
                record("P", 0);
                rs(D3DRS_CULLMODE, D3DCULL_CW);
            } else if (value == CU_CCW) {
                record("P", 1);
                rs(D3DRS_CULLMODE, D3DCULL_CCW);
            }
            return;
        case ST_STAGE0:
            if (value == SO_UNBIND) {
                boundTexture0 = boundTexture1 = kNoTextureBound;
                dc::SetTexture(dev, 0, nullptr);
                dc::SetTexture(dev, 1, nullptr);
                dc::SetTextureStageState(dev, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
                dc::SetTextureStageState(dev, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            } else if (value == SO_DEFAULT_ARGS) {
                SetStageArguments(dev, 0, D3DTA_DIFFUSE);
                dc::SetTextureStageState(dev, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
                dc::SetTextureStageState(dev, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            } else if (value == SO_MODULATE || value == SO_ADD) {
                stage0Op = value == SO_MODULATE ? D3DTOP_MODULATE : D3DTOP_ADD;
                dc::SetTextureStageState(dev, 0, D3DTSS_COLOROP, static_cast<DWORD>(stage0Op));
                SetStageArguments(dev, 0, D3DTA_DIFFUSE);
            } else if (value == SO_WRAP_UV || value == SO_NO_WRAP) {
                const DWORD wrap = value == SO_WRAP_UV ? (D3DWRAP_U | D3DWRAP_V) : 0;
                rs(D3DRS_WRAP0, wrap);
                rs(D3DRS_WRAP1, wrap);
            }
            return;
        case ST_BLEND:
            if (value == BL_OFF) {
                rs(D3DRS_ALPHABLENDENABLE, FALSE);
                record("N", 0);
                return;
            }
            {
                DWORD source, destination;
                switch (value) {
                    case BL_ALPHA:
                        source = D3DBLEND_SRCALPHA, destination = D3DBLEND_INVSRCALPHA;
                        break;
                    case BL_ADD:
                        source = D3DBLEND_SRCALPHA, destination = D3DBLEND_ONE;
                        break;
                    case BL_MODULATE:
                        source = D3DBLEND_DESTCOLOR, destination = D3DBLEND_ZERO;
                        break;
                    case BL_INV_ALPHA:
                        source = D3DBLEND_INVSRCALPHA, destination = D3DBLEND_SRCALPHA;
                        break;
                    default:
                        return;
                }
                rs(D3DRS_ALPHABLENDENABLE, TRUE);
                rs(D3DRS_SRCBLEND, source);
                rs(D3DRS_DESTBLEND, destination);
                if (value == BL_ALPHA) record("N", 0);
                if (value == BL_ADD) record("N", 1);
                if (value == BL_INV_ALPHA) record("N", 2);
            }
            return;
        case ST_TEXTURE_OPTIONS:
            switch (value) {
                case TO_FILTER_CLAMP_ON:
                    record("Y", 1);
                    break;
                case TO_FILTER_CLAMP_OFF:
                    record("Y", 0);
                    break;
                case TO_KEY_Z_ON:
                    record("Z", 1);
                    break;
                case TO_KEY_Z_OFF:
                    record("Z", 0);
                    break;
                case TO_MIPMAPS_ON:
                    record("X", 1);
                    break;
                case TO_MIPMAPS_OFF:
                    record("X", 0);
                    break;
                case TO_KEY_W_OFF:
                    record("W", 0);
                    break;
                case TO_KEY_W_ON:
                    record("W", 1);
                    break;
                default:
                    break;
            }
            return;
        case ST_SECONDARY:
            if (value == SS_OFF) {
                secondaryEnabled = 0;
            } else if (value == SS_ONE) {
                secondaryEnabled = 1;
                secondaryCount = 1;
            } else if (value == SS_KEEP_ASPECT) {
                record("M", 1);
            } else if (value == SS_SQUARE_ASPECT) {
                record("M", 0);
            } else if (value >= SS_COUNT_1 && value <= SS_COUNT_1 + 9) {
                secondaryCount = value - (SS_COUNT_1 - 1);
                secondaryEnabled = 1;
            }
            return;
        case ST_TARGET:
            SelectTarget(value);
            record("J", value);
            SetTargetPassMode(value);
            return;
        case ST_LIGHTING:
            if (value == 1) {
                rs(D3DRS_LIGHTING, TRUE);
                D3DMATERIAL9 material{};
                material.Diffuse = material.Ambient = material.Specular = Rgba(1, 1, 1, 1);
                material.Power = 20.0f;
                dc::SetMaterial(dev, material);
                rs(D3DRS_SPECULARENABLE, specularEnabled);
            } else {
                rs(D3DRS_LIGHTING, FALSE);
                rs(D3DRS_SPECULARENABLE, FALSE);
            }
            return;
        case ST_DEPTH_BIAS:
            rs(D3DRS_DEPTHBIAS, 0);
            rs(D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(static_cast<float>(value) * -0.5f));
            return;
        case ST_STENCIL:
            SetStencilState(value);
            return;
        case ST_DITHER:
            rs(D3DRS_DITHERENABLE, value == 1 ? TRUE : FALSE);
            return;
        case ST_STAGE1:
            if (value == SO_UNBIND) {
                dc::SetTexture(dev, 0, nullptr);
                dc::SetTexture(dev, 1, nullptr);
                boundTexture0 = boundTexture1 = kNoTextureBound;
                dc::SetTextureStageState(dev, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
                dc::SetTextureStageState(dev, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            } else if (value == SO_DEFAULT_ARGS) {
                dc::SetTextureStageState(dev, 1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
                dc::SetTextureStageState(dev, 1, D3DTSS_COLORARG2, D3DTA_CURRENT);
            } else if (value == SO_MODULATE || value == SO_ADD) {
                stage1Op = value == SO_MODULATE ? D3DTOP_MODULATE : D3DTOP_ADD;
                dc::SetTextureStageState(dev, 1, D3DTSS_COLOROP, static_cast<DWORD>(stage1Op));
            }
            return;
        case ST_SPECULAR:
            if (value == 1) {
                specularEnabled = 1;
                rs(D3DRS_SPECULARENABLE, TRUE);
                return;
            }
            specularEnabled = 0;
            rs(D3DRS_SPECULARENABLE, FALSE);
            if (value == 0x36) {
                rs(D3DRS_LIGHTING, TRUE);
                D3DMATERIAL9 material{};
                material.Specular = Rgba(1, 1, 1, 1);
                material.Power = 60.0f;
                dc::SetMaterial(dev, material);
                specularEnabled = 1;
                rs(D3DRS_SPECULARENABLE, TRUE);
            }
            return;
        case ST_ENV_LIGHTS:
            if (value == 0x33) record("K", 1);
            if (value == 0x32) record("K", 0);
            return;
        case ST_KEY_E:
            if (value == 0x34) record("E", 1);
            if (value == 0x35) record("E", 0);
            return;
        case ST_LAYERS:
            if (value == 0x34) record("d", 1);
            if (value == 0x35) record("d", 0);
            if (value == 0x36) record("d", 2);
            return;
        case ST_SECOND_TEXTURE:
            record("e", value == 0x37 ? 1 : 0);
            return;
        case ST_TEXTURE_OFFSET_C:
            textureIdOffsetC = value;
            return;
        case ST_ALPHA_TEST:
            if (value <= 0xFF) {
                rs(D3DRS_ALPHAREF, static_cast<DWORD>(value));
            } else if (value >= SV_LESS && value <= SV_NEVER) {
                rs(D3DRS_ALPHAFUNC, kComparisons[value - SV_LESS]);
            } else if (value == SV_ON || value == SV_OFF) {
                rs(D3DRS_ALPHATESTENABLE, value == SV_ON ? TRUE : FALSE);
            }
            return;
        case ST_HW_VERTEX:
            if (value == 1) record("R", 1);
            if (value == 0) record("R", 0);
            return;
        case ST_BUMP: {
            const std::int32_t low = value & 0x3FF;
            const std::int32_t high = value - low;
            bool lowHandled = true;
            switch (low) {
                case 0x3B:
                    record("b", 1);
                    break;
                case 0x3E:
                    record("b", 0);
                    break;
                case 0x3C:
                    record("a", 1);
                    break;
                case 0x46:
                    record("a", 2);
                    break;
                case 0x3D:
                    record("a", 0);
                    break;
                default:
                    lowHandled = false;
                    break;
            }
            if (!lowHandled) {
                if (high == 0x3C00 || high == 0x1C00) {
                    record("c", 0);
                    record("a", 0);
                } else if (high == 0xC00) {
                    record("c", 2);
                    record("a", 0);
                } else if (high == 0x400) {
                    record("c", 3);
                }
                if ((high & 0x4000) != 0) record("c", 3);
            }
            ChooseBumpTechniques();
            return;
        }
        case ST_SHADOW:
            switch (value) {
                case 0x3F:
                    record("F", 1);
                    break;
                case 0x40:
                    record("F", 2);
                    break;
                case 0x49:
                    record("F", 0);
                    break;
                case 0x4F:
                    record("H", 1);
                    break;
                case 0x50:
                    record("H", 0);
                    break;
                default:
                    break;
            }
            return;
        case ST_TEXTURE_OFFSET_D:
            textureIdOffsetD = value;
            return;
        case ST_TEXTURE_OFFSET_E:
            textureIdOffsetE = value;
            return;
        case ST_QUAD_BATCH:
            SetQuadBatch(value);
            return;
        case ST_PRESENT_INTERVAL:
            switch (value) {
                case 0x44:
                    record("L", 1);
                    break;
                case 0x45:
                    record("L", 0);
                    break;
                case 0x49:
                    record("L", 2);
                    break;
                case 0x4A:
                    record("L", 3);
                    break;
                default:
                    break;
            }
            return;
        case ST_KEY_V:
            if (value == 0x47) {
                record("V", 1);
            } else if (value == 0x48) {
                record("V", 0);
            } else {
                SetQuadBatch(value);
            }
            return;
        case ST_STENCIL_REPLACE_AT_END:
            if (value == 1) record("Stencil : Replace at End", 1);
            if (value == 0) record("Stencil : Replace at End", 0);
            return;
        case ST_CLIPPING:
            if (value == 1) rs(D3DRS_CLIPPING, TRUE);
            if (value == 0) rs(D3DRS_CLIPPING, FALSE);
            return;
        case ST_AA_LINES:
            if (value == 1) rs(D3DRS_ANTIALIASEDLINEENABLE, TRUE);
            if (value == 0) rs(D3DRS_ANTIALIASEDLINEENABLE, FALSE);
            return;
        case ST_KEY_I:
            if (value == 0x4D) record("I", 1);
            if (value == 0x4E) record("I", 0);
            return;
        case ST_FILTER:
            switch (value) {
                case 0x54:
                    SetFilters(dev, 0, D3DTEXF_LINEAR);
                    break;
                case 0x55:
                    SetFilters(dev, 1, D3DTEXF_LINEAR);
                    break;
                case 0x56:
                    SetFilters(dev, 0, D3DTEXF_NONE);
                    break;
                case 0x57:
                    SetFilters(dev, 1, D3DTEXF_NONE);
                    break;
                default:
                    break;
            }
            return;
        case ST_KEY_B:
            record("B", value >= 1 && value <= 15 ? value : 1);
            return;
        case ST_MIPMAPS:
            if (value == SV_ON) record("PC", 1);
            if (value == SV_OFF) record("PC", 0);
            return;
        default:
            return;  // the two reserved categories
    }
}

void EngineContext::SelectTarget(std::int32_t value) {
    if (value == TG_BACK_BUFFER) {
        if (renderTarget != TG_BACK_BUFFER) {
            renderTarget = TG_BACK_BUFFER;
            if (savedTarget != nullptr) dc::SetRenderTarget(device, savedTarget);
            dc::SetDepthStencilSurface(device, savedDepth);
            dc::SetViewport(device, savedViewport);
            dc::GetViewport(device, &viewport);
            dc::ReleaseAndClear(savedTarget);
            dc::ReleaseAndClear(savedDepth);
        } else {
            dc::SetViewport(device, viewport);
        }
        return;
    }
    const int n = SurfaceIndexOfTarget(value);
    if (n < 0) return;
    if (renderTarget == TG_BACK_BUFFER) {
        // Saved once, on the way out of the back buffer; a surface-to-surface
        // move keeps what was saved.
        dc::ReleaseAndClear(savedTarget);
        dc::ReleaseAndClear(savedDepth);
        savedTarget = dc::GetRenderTarget(device);
        savedDepth = dc::GetDepthStencilSurface(device);
        dc::GetViewport(device, &savedViewport);
    }
    renderTarget = value;
    // A surface that was never made is not selected: the device keeps its
    // target, and draws and clears skip while this id is current.
    if (secondarySurface[n] == nullptr) return;
    dc::SetRenderTarget(device, secondarySurface[n]);
    dc::SetDepthStencilSurface(device, secondaryDepth[n]);
    dc::SetViewport(device, secondaryViewport[n]);
}

bool EngineContext::TargetIsMissingSurface() const {
    const int n = SurfaceIndexOfTarget(renderTarget);
    return n >= 0 && secondarySurface[n] == nullptr;
}

void EngineContext::SetTargetPassMode(std::int32_t value) {
    IDirect3DDevice9* dev = device;
    auto rs = [dev](D3DRENDERSTATETYPE state, DWORD v) { dc::SetRenderState(dev, state, v); };
    const bool stencilMode = value == TG_SHADOW_ZPASS || value == TG_SHADOW_ZFAIL ||
                             value == TG_STENCIL_TESTED || value == TG_STENCIL_TESTED_ZWRITE;
    if (stencilMode && stencilEnabled == 0) return;
    switch (value) {
        case TG_SHADOW_ZPASS:
        case TG_SHADOW_ZFAIL:
            rs(D3DRS_ALPHABLENDENABLE, TRUE);
            rs(D3DRS_SRCBLEND, D3DBLEND_ZERO);
            rs(D3DRS_DESTBLEND, D3DBLEND_ONE);
            rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
            rs(D3DRS_STENCILZFAIL,
               value == TG_SHADOW_ZPASS ? D3DSTENCILOP_KEEP : D3DSTENCILOP_REPLACE);
            rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
            rs(D3DRS_ZENABLE, TRUE);
            rs(D3DRS_ZWRITEENABLE, FALSE);
            rs(D3DRS_STENCILENABLE, TRUE);
            rs(D3DRS_SHADEMODE, D3DSHADE_FLAT);
            *settings.GetRef("U") = value == TG_SHADOW_ZPASS ? 0 : 1;
            return;
        case TG_DEPTH_ONLY:
            rs(D3DRS_ALPHABLENDENABLE, TRUE);
            rs(D3DRS_SRCBLEND, D3DBLEND_ZERO);
            rs(D3DRS_DESTBLEND, D3DBLEND_ONE);
            rs(D3DRS_ZWRITEENABLE, TRUE);
            return;
        case TG_NORMAL:
            rs(D3DRS_SRCBLEND, D3DBLEND_ONE);
            rs(D3DRS_DESTBLEND, D3DBLEND_ZERO);
            rs(D3DRS_ZENABLE, TRUE);
            rs(D3DRS_ZWRITEENABLE, TRUE);
            rs(D3DRS_STENCILENABLE, FALSE);
            rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
            return;
        case TG_STENCIL_TESTED:
        case TG_STENCIL_TESTED_ZWRITE:
            rs(D3DRS_ZENABLE, TRUE);
            rs(D3DRS_ZWRITEENABLE, value == TG_STENCIL_TESTED ? FALSE : TRUE);
            rs(D3DRS_STENCILENABLE, TRUE);
            rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
            rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
            rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
            return;
        default:
            return;
    }
}

void EngineContext::SetStencilState(std::int32_t value) {
    if (stencilEnabled == 0) return;
    FlushQuadBatch();
    IDirect3DDevice9* dev = device;
    auto rs = [dev](D3DRENDERSTATETYPE state, DWORD v) { dc::SetRenderState(dev, state, v); };
    auto masks = [&rs]() {
        rs(D3DRS_STENCILMASK, 0xFFFFFFFFu);
        rs(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    };
    // STENCILREF, all masks, STENCILPASS op, STENCILFAIL KEEP.
    auto masked = [&](DWORD ref, DWORD pass) {
        rs(D3DRS_STENCILREF, ref);
        masks();
        rs(D3DRS_STENCILPASS, pass);
        rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    };
    // STENCILREF, STENCILFUNC, STENCILPASS op, STENCILFAIL KEEP.
    auto tested = [&](DWORD ref, D3DCMPFUNC func, DWORD pass) {
        rs(D3DRS_STENCILREF, ref);
        rs(D3DRS_STENCILFUNC, func);
        rs(D3DRS_STENCILPASS, pass);
        rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    };
    if (value > SF_EQUAL_BASE) {
        tested(static_cast<DWORD>(value - SF_EQUAL_BASE), D3DCMP_EQUAL, D3DSTENCILOP_REPLACE);
        return;
    }
    if (value >= SF_REPLACE_BASE) {
        masked(static_cast<DWORD>(value - SF_REPLACE_BASE), D3DSTENCILOP_REPLACE);
        return;
    }
    switch (value) {
        case SF_INCR:
        case SF_DECR: {
            const DWORD op = value == SF_INCR ? D3DSTENCILOP_INCR : D3DSTENCILOP_DECR;
            masked(1, op);
            if (settings.Get("U") == 1) rs(D3DRS_STENCILZFAIL, op);
            return;
        }
        case SF_REPLACE_REF1:
            masked(1, D3DSTENCILOP_REPLACE);
            return;
        case SF_EQUAL_REF0:
            tested(0, D3DCMP_EQUAL, D3DSTENCILOP_KEEP);
            return;
        case SF_EQUAL_REF1:
            tested(1, D3DCMP_EQUAL, D3DSTENCILOP_KEEP);
            return;
        case SF_NOTEQUAL_REF1:
            tested(1, D3DCMP_NOTEQUAL, D3DSTENCILOP_KEEP);
            return;
        case SF_NOTEQUAL_REF0:
            tested(0, D3DCMP_NOTEQUAL, D3DSTENCILOP_KEEP);
            return;
        case SF_LESSEQUAL_REF1:
            tested(1, D3DCMP_LESSEQUAL, D3DSTENCILOP_KEEP);
            return;
        case SF_GREATEREQUAL_REF1:
            tested(1, D3DCMP_GREATEREQUAL, D3DSTENCILOP_KEEP);
            return;
        case SF_INCRSAT:
            masked(1, D3DSTENCILOP_INCRSAT);
            return;
        case SF_DECRSAT:
            masked(1, D3DSTENCILOP_DECRSAT);
            return;
        case SF_REPLACE_REF0:
            masked(0, D3DSTENCILOP_REPLACE);
            return;
        case SF_NOTEQUAL_ZERO_INCR:
            rs(D3DRS_STENCILREF, 0);
            rs(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
            masks();
            rs(D3DRS_STENCILPASS, D3DSTENCILOP_ZERO);
            rs(D3DRS_STENCILFAIL, D3DSTENCILOP_INCR);
            rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCR);
            return;
        case SF_NOTEQUAL_REPLACE_REF0:
            tested(0, D3DCMP_NOTEQUAL, D3DSTENCILOP_REPLACE);
            return;
        case SF_EQUAL_REPLACE_REF0:
            tested(0, D3DCMP_EQUAL, D3DSTENCILOP_REPLACE);
            return;
        case SV_ALWAYS:
            tested(1, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP);
            return;
        default:
            return;
    }
}

void EngineContext::SetQuadBatch(std::int32_t value) {
    if (value != 0 && value != 1) return;
    // Quads still pending are drawn before the batch is reset or freed.
    FlushQuadBatch();
    if (value == 1) {
        if (quadBatch == nullptr)
            quadBatch = static_cast<QuadBatch*>(std::malloc(sizeof(QuadBatch)));
    } else {
        std::free(quadBatch);
        quadBatch = nullptr;
    }
    quadBatchCount = 0;
}
