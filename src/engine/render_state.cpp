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

// The codes that do nothing but record a setting, in the categories that
// change nothing on the device. A category's other codes, where it has a rule
// for them, are handled by its code below.
struct SettingRow {
    // Category and value together form the lookup key; the first row that matches both is used.
    std::int32_t category;
    std::int32_t value;
    const char* key;
    // The number stored under the key, which need not resemble the code: ST_SHADOW with 0x40
    // stores 2 under "F".
    std::int32_t setting;
};

// clang-format off
constexpr SettingRow kSettingRows[] = {
    {ST_TEXTURE_OPTIONS,        TO_FILTER_CLAMP_ON,  "Y", 1},
    {ST_TEXTURE_OPTIONS,        TO_FILTER_CLAMP_OFF, "Y", 0},
    {ST_TEXTURE_OPTIONS,        TO_KEY_Z_ON,         "Z", 1},
    {ST_TEXTURE_OPTIONS,        TO_KEY_Z_OFF,        "Z", 0},
    {ST_TEXTURE_OPTIONS,        TO_MIPMAPS_ON,       "X", 1},
    {ST_TEXTURE_OPTIONS,        TO_MIPMAPS_OFF,      "X", 0},
    {ST_TEXTURE_OPTIONS,        TO_KEY_W_OFF,        "W", 0},
    {ST_TEXTURE_OPTIONS,        TO_KEY_W_ON,         "W", 1},
    {ST_ENV_LIGHTS,             0x33,                "K", 1},
    {ST_ENV_LIGHTS,             0x32,                "K", 0},
    {ST_KEY_E,                  0x34,                "E", 1},
    {ST_KEY_E,                  0x35,                "E", 0},
    {ST_LAYERS,                 0x34,                "d", 1},
    {ST_LAYERS,                 0x35,                "d", 0},
    {ST_LAYERS,                 0x36,                "d", 2},
    {ST_SECOND_TEXTURE,         0x37,                "e", 1},  // any other value: 0
    {ST_HW_VERTEX,              1,                   "R", 1},
    {ST_HW_VERTEX,              0,                   "R", 0},
    {ST_SHADOW,                 0x3F,                "F", 1},
    {ST_SHADOW,                 0x40,                "F", 2},
    {ST_SHADOW,                 0x49,                "F", 0},
    {ST_SHADOW,                 0x4F,                "H", 1},
    {ST_SHADOW,                 0x50,                "H", 0},
    {ST_PRESENT_INTERVAL,       0x44,                "L", 1},
    {ST_PRESENT_INTERVAL,       0x45,                "L", 0},
    {ST_PRESENT_INTERVAL,       0x49,                "L", 2},
    {ST_PRESENT_INTERVAL,       0x4A,                "L", 3},
    {ST_KEY_V,                  0x47,                "V", 1},  // any other value: the quad batch
    {ST_KEY_V,                  0x48,                "V", 0},
    {ST_STENCIL_REPLACE_AT_END, 1,                   "Stencil : Replace at End", 1},
    {ST_STENCIL_REPLACE_AT_END, 0,                   "Stencil : Replace at End", 0},
    {ST_KEY_I,                  0x4D,                "I", 1},
    {ST_KEY_I,                  0x4E,                "I", 0},
    {ST_MIPMAPS,                SV_ON,               "PC", 1},
    {ST_MIPMAPS,                SV_OFF,              "PC", 0},
};
// clang-format on

const SettingRow* FindSettingRow(std::int32_t category, std::int32_t value) {
    // A linear scan is made on each SetState call that passes the range check. The pointer
    // returned refers to the constant table, so it stays valid and must not be freed.
    for (const SettingRow& row : kSettingRows)
        if (row.category == category && row.value == value) return &row;
    // Null is an ordinary result: it sends SetState on to the category's own code.
    return nullptr;
}

D3DCOLORVALUE Rgba(float r, float g, float b, float a) {
    return D3DCOLORVALUE{r, g, b, a};
}

// SetRenderState takes a DWORD, and float-valued states expect the float's bit pattern in it. A
// cast would convert the number instead: 1.0f must arrive as 0x3F800000, not as 1. Copying the
// bytes also avoids breaking the aliasing rules.
DWORD FloatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void Record(EngineContext& engine, const char* key, std::int32_t setting) {
    *engine.settings.GetRef(key) = setting;
}

// Sets only the sources of the stage, never its operation, so callers may set the operation before
// or after this call.
void SetStageArguments(IDirect3DDevice9* device, DWORD stage, DWORD second) {
    dc::SetTextureStageState(device, stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dc::SetTextureStageState(device, stage, D3DTSS_COLORARG2, second);
    dc::SetTextureStageState(device, stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dc::SetTextureStageState(device, stage, D3DTSS_ALPHAARG2, second);
}

void SetFilters(IDirect3DDevice9* device, DWORD sampler, D3DTEXTUREFILTERTYPE filter) {
    // Mip filtering goes to NONE whichever filter is asked for, so each SetFilter code also stops
    // the sampler from using lower mip levels.
    dc::SetSamplerState(device, sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    dc::SetSamplerState(device, sampler, D3DSAMP_MAGFILTER, filter);
    dc::SetSamplerState(device, sampler, D3DSAMP_MINFILTER, filter);
}

void UnbindTextures(EngineContext& engine) {
    // Both stages are cleared together, also when only one of them is being unbound. The engine's
    // two ids change along with the device, so they do not name a texture that is no longer set.
    engine.boundTexture0 = engine.boundTexture1 = kNoTextureBound;
    dc::SetTexture(engine.device, 0, nullptr);
    dc::SetTexture(engine.device, 1, nullptr);
}

void SetDepth(EngineContext& engine, std::int32_t value) {
    IDirect3DDevice9* dev = engine.device;
    // The raw code is stored, whatever it is, so after a comparison code "Q" holds that code and
    // no longer the last on or off.
    Record(engine, "Q", value);
    if (value == 0 || value == SV_OFF) {
        dc::SetRenderState(dev, D3DRS_ZENABLE, FALSE);
        dc::SetRenderState(dev, D3DRS_ZWRITEENABLE, FALSE);
    } else if (value == 1 || value == SV_ON) {
        dc::SetRenderState(dev, D3DRS_ZENABLE, TRUE);
        dc::SetRenderState(dev, D3DRS_ZWRITEENABLE, TRUE);
    } else if (value == 0x11) {
        // Only writing stops; ZENABLE keeps its value, so a depth test that was on goes on hiding
        // pixels.
        dc::SetRenderState(dev, D3DRS_ZWRITEENABLE, FALSE);
    } else if (value >= SV_LESS && value <= SV_NOTEQUAL) {
        // The subtraction relies on the SV codes being consecutive and in the order of
        // kComparisons: SV_LESS gives index 0, D3DCMP_LESS. The range ends at SV_NOTEQUAL, so
        // SV_NEVER has no effect on depth, though SetAlphaTest accepts it.
        dc::SetRenderState(dev, D3DRS_ZFUNC, kComparisons[value - SV_LESS]);
    } else if (value == SV_LESSEQUAL_ALT) {
        dc::SetRenderState(dev, D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    }
}

void SetCull(EngineContext& engine, std::int32_t value) {
    IDirect3DDevice9* dev = engine.device;
    // Nothing is recorded here, so "P" still tells which winding was culled last while culling is
    // off.
    if (value == CU_NONE) {
        dc::SetRenderState(dev, D3DRS_CULLMODE, D3DCULL_NONE);
    } else if (value == CU_CW) {
        Record(engine, "P", 0);
        dc::SetRenderState(dev, D3DRS_CULLMODE, D3DCULL_CW);
    } else if (value == CU_CCW) {
        Record(engine, "P", 1);
        dc::SetRenderState(dev, D3DRS_CULLMODE, D3DCULL_CCW);
    }
}

void SetStage0(EngineContext& engine, std::int32_t value) {
    IDirect3DDevice9* dev = engine.device;
    if (value == SO_UNBIND) {
        UnbindTextures(engine);
        dc::SetTextureStageState(dev, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dc::SetTextureStageState(dev, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    } else if (value == SO_DEFAULT_ARGS) {
        SetStageArguments(dev, 0, D3DTA_DIFFUSE);
        dc::SetTextureStageState(dev, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dc::SetTextureStageState(dev, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    } else if (value == SO_MODULATE || value == SO_ADD) {
        // The choice is kept in stage0Op as well as sent to the device; the other codes of this
        // method leave that member alone. Only the colour operation changes, and the alpha
        // operation stays as it was.
        engine.stage0Op = value == SO_MODULATE ? D3DTOP_MODULATE : D3DTOP_ADD;
        dc::SetTextureStageState(dev, 0, D3DTSS_COLOROP, static_cast<DWORD>(engine.stage0Op));
        SetStageArguments(dev, 0, D3DTA_DIFFUSE);
    } else if (value == SO_WRAP_UV || value == SO_NO_WRAP) {
        // With wrapping on, Direct3D interpolates a coordinate the short way round: from 0.9 to
        // 0.1 it passes through 1.0, a distance of 0.2, instead of running back over 0.8.
        // Coordinate sets 0 and 1 get the same setting.
        const DWORD wrap = value == SO_WRAP_UV ? (D3DWRAP_U | D3DWRAP_V) : 0;
        dc::SetRenderState(dev, D3DRS_WRAP0, wrap);
        dc::SetRenderState(dev, D3DRS_WRAP1, wrap);
    }
}

void SetStage1(EngineContext& engine, std::int32_t value) {
    IDirect3DDevice9* dev = engine.device;
    if (value == SO_UNBIND) {
        // This clears the texture of stage 0 too, since UnbindTextures does not tell the stages
        // apart.
        UnbindTextures(engine);
        // A disabled colour operation ends the texture cascade at this stage, so the result of
        // stage 0 is the final colour.
        dc::SetTextureStageState(dev, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        dc::SetTextureStageState(dev, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    } else if (value == SO_DEFAULT_ARGS) {
        dc::SetTextureStageState(dev, 1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // D3DTA_CURRENT is the output of stage 0, so the second texture is combined with the
        // result of the first and not with the plain vertex colour.
        dc::SetTextureStageState(dev, 1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    } else if (value == SO_MODULATE || value == SO_ADD) {
        engine.stage1Op = value == SO_MODULATE ? D3DTOP_MODULATE : D3DTOP_ADD;
        dc::SetTextureStageState(dev, 1, D3DTSS_COLOROP, static_cast<DWORD>(engine.stage1Op));
    }
}

void SetBlend(EngineContext& engine, std::int32_t value) {
    IDirect3DDevice9* dev = engine.device;
    if (value == BL_OFF) {
        dc::SetRenderState(dev, D3DRS_ALPHABLENDENABLE, FALSE);
        Record(engine, "N", 0);
        return;
    }
    // These have no value until the switch gives them one. The default case returns, so the calls
    // after the switch always see both set, and an unknown code leaves the device untouched.
    DWORD source, destination;
    switch (value) {
        case BL_ALPHA:
            // For a source alpha of 0.25 the result is 0.25 of the source plus 0.75 of what is
            // already there.
            source = D3DBLEND_SRCALPHA, destination = D3DBLEND_INVSRCALPHA;
            break;
        case BL_ADD:
            // The destination is kept whole and the source is added to it, scaled by its alpha.
            source = D3DBLEND_SRCALPHA, destination = D3DBLEND_ONE;
            break;
        case BL_MODULATE:
            // The source is multiplied by the destination and nothing is added: 0.5 drawn over 0.8
            // gives 0.4.
            source = D3DBLEND_DESTCOLOR, destination = D3DBLEND_ZERO;
            break;
        case BL_INV_ALPHA:
            // The mirror image of BL_ALPHA: a source alpha of 0.25 keeps 0.75 of the source and
            // 0.25 of the destination.
            source = D3DBLEND_INVSRCALPHA, destination = D3DBLEND_SRCALPHA;
            break;
        default:
            return;
    }
    dc::SetRenderState(dev, D3DRS_ALPHABLENDENABLE, TRUE);
    dc::SetRenderState(dev, D3DRS_SRCBLEND, source);
    dc::SetRenderState(dev, D3DRS_DESTBLEND, destination);
    // "N" cannot tell BL_ALPHA from BL_OFF, as both store 0, and BL_MODULATE leaves the earlier
    // number in place.
    if (value == BL_ALPHA) Record(engine, "N", 0);
    if (value == BL_ADD) Record(engine, "N", 1);
    if (value == BL_INV_ALPHA) Record(engine, "N", 2);
}

void SetSecondary(EngineContext& engine, std::int32_t value) {
    if (value == SS_OFF) {
        // The count is kept, but the codes that switch the feature on again each set a count of
        // their own.
        engine.secondaryEnabled = 0;
    } else if (value == SS_ONE) {
        engine.secondaryEnabled = 1;
        engine.secondaryCount = 1;
    } else if (value == SS_KEEP_ASPECT) {
        Record(engine, "M", 1);
    } else if (value == SS_SQUARE_ASPECT) {
        Record(engine, "M", 0);
    } else if (value >= SS_COUNT_1 && value <= SS_COUNT_1 + 9) {
        // Ten consecutive codes give counts from 1 to 10: SS_COUNT_1 itself gives 1 and SS_COUNT_1
        // + 9 gives 10.
        engine.secondaryCount = value - (SS_COUNT_1 - 1);
        engine.secondaryEnabled = 1;
    }
}

void SetLighting(EngineContext& engine, std::int32_t value) {
    IDirect3DDevice9* dev = engine.device;
    if (value == 1) {
        dc::SetRenderState(dev, D3DRS_LIGHTING, TRUE);
        D3DMATERIAL9 material{};
        material.Diffuse = material.Ambient = material.Specular = Rgba(1, 1, 1, 1);
        material.Power = 20.0f;
        dc::SetMaterial(dev, material);
        // Specular follows what SetSpecular last chose. Switching lighting off clears only the
        // device state and not specularEnabled, so the choice comes back with the lighting.
        dc::SetRenderState(dev, D3DRS_SPECULARENABLE, engine.specularEnabled);
    } else {
        dc::SetRenderState(dev, D3DRS_LIGHTING, FALSE);
        dc::SetRenderState(dev, D3DRS_SPECULARENABLE, FALSE);
    }
}

void SetSpecular(EngineContext& engine, std::int32_t value) {
    IDirect3DDevice9* dev = engine.device;
    if (value == 1) {
        engine.specularEnabled = 1;
        dc::SetRenderState(dev, D3DRS_SPECULARENABLE, TRUE);
        return;
    }
    // Each value other than 1 passes through this off state first. Code 0x36 then switches
    // specular on again below, so it ends with the member and the device both on.
    engine.specularEnabled = 0;
    dc::SetRenderState(dev, D3DRS_SPECULARENABLE, FALSE);
    if (value == 0x36) {
        dc::SetRenderState(dev, D3DRS_LIGHTING, TRUE);
        // Value-initialisation leaves diffuse, ambient and emissive at zero, so this material
        // carries only a specular colour. Its power of 60 gives a tighter highlight than the 20
        // used by SetLighting, and it replaces the material set there.
        D3DMATERIAL9 material{};
        material.Specular = Rgba(1, 1, 1, 1);
        material.Power = 60.0f;
        dc::SetMaterial(dev, material);
        engine.specularEnabled = 1;
        dc::SetRenderState(dev, D3DRS_SPECULARENABLE, TRUE);
    }
}

void SetAlphaTest(EngineContext& engine, std::int32_t value) {
    IDirect3DDevice9* dev = engine.device;
    // One value carries three kinds of request. Numbers up to 0xFF are the reference itself, so
    // 0x80 sets it to 128; comparison and on/off codes are recognised only above that range.
    if (value <= 0xFF) {
        dc::SetRenderState(dev, D3DRS_ALPHAREF, static_cast<DWORD>(value));
    } else if (value >= SV_LESS && value <= SV_NEVER) {
        dc::SetRenderState(dev, D3DRS_ALPHAFUNC, kComparisons[value - SV_LESS]);
    } else if (value == SV_ON || value == SV_OFF) {
        dc::SetRenderState(dev, D3DRS_ALPHATESTENABLE, value == SV_ON ? TRUE : FALSE);
    }
}

// The low ten bits choose "a" or "b"; without one of those codes the high
// part chooses "c" (and "a"). Every call ends with the bump technique choice.
void SetBump(EngineContext& engine, std::int32_t value) {
    // The value is split without loss: 0x403C gives low 0x3C and high 0x4000. Its low code is
    // known, so "a" becomes 1 and the high part is not looked at.
    const std::int32_t low = value & 0x3FF;
    const std::int32_t high = value - low;
    switch (low) {
        case 0x3B:
            Record(engine, "b", 1);
            break;
        case 0x3E:
            Record(engine, "b", 0);
            break;
        case 0x3C:
            Record(engine, "a", 1);
            break;
        case 0x46:
            Record(engine, "a", 2);
            break;
        case 0x3D:
            Record(engine, "a", 0);
            break;
        default:
            // Reached with an unlisted low code, for instance 0 in the value 0x1C00, which sets
            // "c" and "a" to 0. The high part must match exactly in this chain, and 0x400 is the
            // one match that leaves "a" alone.
            if (high == 0x3C00 || high == 0x1C00) {
                Record(engine, "c", 0);
                Record(engine, "a", 0);
            } else if (high == 0xC00) {
                Record(engine, "c", 2);
                Record(engine, "a", 0);
            } else if (high == 0x400) {
                Record(engine, "c", 3);
            }
            // This is a bit test, not an exact match: 0x4400 fits none of the cases above but
            // still sets "c" to 3. None of those four numbers contains bit 0x4000, so this never
            // overwrites what they recorded.
            if ((high & 0x4000) != 0) Record(engine, "c", 3);
            break;
    }
    engine.ChooseBumpTechniques();
}

void SetFilter(EngineContext& engine, std::int32_t value) {
    switch (value) {
        case 0x54:
            SetFilters(engine.device, 0, D3DTEXF_LINEAR);
            break;
        case 0x55:
            SetFilters(engine.device, 1, D3DTEXF_LINEAR);
            break;
        case 0x56:
            SetFilters(engine.device, 0, D3DTEXF_NONE);
            break;
        case 0x57:
            SetFilters(engine.device, 1, D3DTEXF_NONE);
            break;
        default:
            break;
    }
}

void SetOnOff(IDirect3DDevice9* device, D3DRENDERSTATETYPE state, std::int32_t value) {
    // Values other than 0 and 1 leave the state as it is, whereas ST_DITHER takes everything but 1
    // as off.
    if (value == 1) dc::SetRenderState(device, state, TRUE);
    if (value == 0) dc::SetRenderState(device, state, FALSE);
}

}  // namespace

void EngineContext::SetState(std::int32_t category, std::int32_t value) {
    if (category < ST_DEPTH || category > ST_MIPMAPS) return;
    // This has to come before any state changes, or the waiting quads would be drawn under the new
    // state. It depends on the category alone, so an unknown value or one already in force flushes
    // as well.
    if (FlushesQuadBatch(category)) FlushQuadBatch();
    // A match ends the call with only the setting changed. ST_KEY_V shows the split: 0x47 stops
    // here, while 1 has no row and reaches SetQuadBatch through the switch.
    if (const SettingRow* row = FindSettingRow(category, value)) {
        Record(*this, row->key, row->setting);
        return;
    }
    switch (category) {
        case ST_DEPTH:
            SetDepth(*this, value);
            break;
        case ST_CULL:
            SetCull(*this, value);
            break;
        case ST_STAGE0:
            SetStage0(*this, value);
            break;
        case ST_BLEND:
            SetBlend(*this, value);
            break;
        case ST_SECONDARY:
            SetSecondary(*this, value);
            break;
        case ST_TARGET:
            // The value is offered to both methods: SelectTarget ignores codes that name no
            // target, and SetTargetPassMode ignores codes that are no pass mode. "J" keeps the
            // last code of either kind, even one that had no effect.
            SelectTarget(value);
            Record(*this, "J", value);
            SetTargetPassMode(value);
            break;
        case ST_LIGHTING:
            SetLighting(*this, value);
            break;
        case ST_DEPTH_BIAS:
            // Clears the constant bias so that only the slope-scaled one acts. Zero has the same
            // bits as 0.0f, so it needs no conversion.
            dc::SetRenderState(device, D3DRS_DEPTHBIAS, 0);
            // A value of 4 becomes -2.0f, sent as 0xC0000000. A negative bias lowers the depth, so
            // larger values pull sloped surfaces nearer to the viewer.
            dc::SetRenderState(device, D3DRS_SLOPESCALEDEPTHBIAS,
                               FloatBits(static_cast<float>(value) * -0.5f));
            break;
        case ST_STENCIL:
            SetStencilState(value);
            break;
        case ST_DITHER:
            dc::SetRenderState(device, D3DRS_DITHERENABLE, value == 1 ? TRUE : FALSE);
            break;
        case ST_STAGE1:
            SetStage1(*this, value);
            break;
        case ST_SPECULAR:
            SetSpecular(*this, value);
            break;
        case ST_SECOND_TEXTURE:
            Record(*this, "e", 0);  // 0x37 is in the table
            break;
        case ST_TEXTURE_OFFSET_C:
            textureIdOffsetC = value;
            break;
        case ST_ALPHA_TEST:
            SetAlphaTest(*this, value);
            break;
        case ST_BUMP:
            SetBump(*this, value);
            break;
        case ST_TEXTURE_OFFSET_D:
            textureIdOffsetD = value;
            break;
        case ST_TEXTURE_OFFSET_E:
            textureIdOffsetE = value;
            break;
        case ST_QUAD_BATCH:
        case ST_KEY_V:  // the codes that are not in the table
            SetQuadBatch(value);
            break;
        case ST_CLIPPING:
            SetOnOff(device, D3DRS_CLIPPING, value);
            break;
        case ST_AA_LINES:
            SetOnOff(device, D3DRS_ANTIALIASEDLINEENABLE, value);
            break;
        case ST_FILTER:
            SetFilter(*this, value);
            break;
        case ST_KEY_B:
            // Numbers outside 1 to 15 are stored as 1, so both 0 and 16 end up as 1.
            Record(*this, "B", value >= 1 && value <= 15 ? value : 1);
            break;
        default:
            break;  // the reserved categories, and codes of the table's categories it lacks
    }
}

void EngineContext::SelectTarget(std::int32_t value) {
    if (value == TG_BACK_BUFFER) {
        if (renderTarget != TG_BACK_BUFFER) {
            renderTarget = TG_BACK_BUFFER;
            // Direct3D needs a colour target at index 0, so a null one is skipped. A null depth
            // surface is valid and means that no depth buffer is attached, so the next call needs
            // no such test.
            if (savedTarget != nullptr) dc::SetRenderTarget(device, savedTarget);
            dc::SetDepthStencilSurface(device, savedDepth);
            // The viewport has to follow the target, because SetRenderTarget resets it to cover
            // the whole new surface. Reading it back then brings the engine's own viewport into
            // line with the device.
            dc::SetViewport(device, savedViewport);
            dc::GetViewport(device, &viewport);
            // The getters that filled these took a reference on each surface. It is given up once
            // the back buffer is current again, as surfaces still held would make a device reset
            // fail.
            dc::ReleaseAndClear(savedTarget);
            dc::ReleaseAndClear(savedDepth);
        } else {
            // Already on the back buffer: no surface is changed, but the engine's viewport is
            // applied again.
            dc::SetViewport(device, viewport);
        }
        return;
    }
    const int n = SurfaceIndexOfTarget(value);
    // The value names no secondary surface, for example a pass mode, so the current target stays.
    if (n < 0) return;
    if (renderTarget == TG_BACK_BUFFER) {
        // Saved once, on the way out of the back buffer; a surface-to-surface
        // move keeps what was saved.
        dc::ReleaseAndClear(savedTarget);
        // Any older references are dropped before the members are overwritten; otherwise they
        // would leak.
        dc::ReleaseAndClear(savedDepth);
        savedTarget = dc::GetRenderTarget(device);
        savedDepth = dc::GetDepthStencilSurface(device);
        dc::GetViewport(device, &savedViewport);
    }
    // Set before the surface is checked, so that TargetIsMissingSurface can report the gap and a
    // later TG_BACK_BUFFER takes the restoring path.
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
    // The index is tested first, so a target without a secondary surface answers false and never
    // reaches the array with a negative index.
    return n >= 0 && secondarySurface[n] == nullptr;
}

void EngineContext::SetTargetPassMode(std::int32_t value) {
    IDirect3DDevice9* dev = device;
    auto rs = [dev](D3DRENDERSTATETYPE state, DWORD v) { dc::SetRenderState(dev, state, v); };
    const bool stencilMode = value == TG_SHADOW_ZPASS || value == TG_SHADOW_ZFAIL ||
                             value == TG_STENCIL_TESTED || value == TG_STENCIL_TESTED_ZWRITE;
    // Without a stencil buffer these modes are dropped before the first state is set, so none of
    // them is applied by halves. The other modes work either way.
    if (stencilMode && stencilEnabled == 0) return;
    switch (value) {
        case TG_SHADOW_ZPASS:
        case TG_SHADOW_ZFAIL:
            // Zero times the source plus one times the destination leaves the colours on screen
            // unchanged, so the pass acts only on the stencil. Depth is tested but not written.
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
            // Colours are preserved as in the shadow modes, but depth is written. ZENABLE is not
            // set here, and Direct3D writes depth only while it is on.
            rs(D3DRS_ALPHABLENDENABLE, TRUE);
            rs(D3DRS_SRCBLEND, D3DBLEND_ZERO);
            rs(D3DRS_DESTBLEND, D3DBLEND_ONE);
            rs(D3DRS_ZWRITEENABLE, TRUE);
            return;
        case TG_NORMAL:
            // ONE and ZERO make the result the plain source colour even if blending is enabled;
            // the enable state itself is not changed.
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
            // The two tested modes differ only in whether depth is written. Comparison and
            // reference are not set here and remain those last chosen, as by SetStencilState.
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
    // Returns before the flush, so without a stencil buffer a stencil code costs nothing and the
    // batch goes on filling.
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
        // STENCILFUNC is not part of this group, so the comparison in force stays, such as the
        // ALWAYS set by the shadow modes.
        rs(D3DRS_STENCILREF, ref);
        masks();
        rs(D3DRS_STENCILPASS, pass);
        rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    };
    // STENCILREF, STENCILFUNC, STENCILPASS op, STENCILFAIL KEEP.
    auto tested = [&](DWORD ref, D3DCMPFUNC func, DWORD pass) {
        // The masks and the depth-fail operation are not part of this group and keep their earlier
        // values.
        rs(D3DRS_STENCILREF, ref);
        rs(D3DRS_STENCILFUNC, func);
        rs(D3DRS_STENCILPASS, pass);
        rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    };
    // The distance above the base is the reference: SF_EQUAL_BASE + 3 tests for 3. The comparison
    // is strict, so a reference of 0 cannot be asked for this way.
    if (value > SF_EQUAL_BASE) {
        tested(static_cast<DWORD>(value - SF_EQUAL_BASE), D3DCMP_EQUAL, D3DSTENCILOP_REPLACE);
        return;
    }
    // Here the base itself counts: SF_REPLACE_BASE writes 0 and SF_REPLACE_BASE + 5 writes 5. Both
    // ranges are open upwards and tested before the switch, so the single codes must lie below
    // them.
    if (value >= SF_REPLACE_BASE) {
        masked(static_cast<DWORD>(value - SF_REPLACE_BASE), D3DSTENCILOP_REPLACE);
        return;
    }
    switch (value) {
        case SF_INCR:
        case SF_DECR: {
            // These operations wrap round: in an 8-bit stencil 255 goes to 0 and 0 goes to 255.
            // SF_INCRSAT and SF_DECRSAT stop at the limits instead.
            const DWORD op = value == SF_INCR ? D3DSTENCILOP_INCR : D3DSTENCILOP_DECR;
            masked(1, op);
            // "U" is written by SetTargetPassMode, so the shadow mode has to be chosen before
            // these codes are sent.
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
            // Direct3D puts the reference on the left: 1 <= stored passes for 1, 2 and up, and
            // fails for 0.
            tested(1, D3DCMP_LESSEQUAL, D3DSTENCILOP_KEEP);
            return;
        case SF_GREATEREQUAL_REF1:
            // Again with the reference on the left: 1 >= stored passes only for 0 and 1.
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
            // A stored 0 fails the test and becomes 1. A stored 3 passes and is reset to 0 where
            // the depth test passes too, or goes to 4 where depth fails.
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
    // Other values are turned away before the flush, so they disturb neither the pending quads nor
    // the batch.
    if (value != 0 && value != 1) return;
    // Quads still pending are drawn before the batch is reset or freed.
    FlushQuadBatch();
    // Switching on twice keeps the existing memory and merely starts it empty again.
    if (value == 1) {
        if (quadBatch == nullptr)
            quadBatch = static_cast<QuadBatch*>(std::malloc(sizeof(QuadBatch)));
    } else {
        // Freeing a null pointer does nothing, so switching off twice is harmless. Clearing the
        // pointer makes the next switch-on allocate anew.
        std::free(quadBatch);
        quadBatch = nullptr;
    }
    // malloc does not initialise its memory, so the count must say that no quad in it is in use
    // yet.
    quadBatchCount = 0;
}
