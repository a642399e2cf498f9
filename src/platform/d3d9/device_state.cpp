/*
 * Gives a DeviceState its starting values and translates sparse API numbers into positions in its
 * arrays. set_default_states overwrites every group of the struct, so it suits a state already in
 * use as well as a new one, and it drops the objects that state held. sampler_slot and
 * transform_slot are the lookups that setters and getters share; they answer -1 or null for a
 * number with no place, which the caller must test before indexing or dereferencing.
 */
#include "platform/d3d9/device_state.h"

#include <cstring>

namespace d3d9 {

namespace {

// Render states are stored as DWORDs, so float-valued ones keep the bit pattern, not a converted
// number: 1.0f is stored as 0x3F800000, not 1. Copying the bytes avoids reading a float through a
// DWORD pointer.
DWORD float_bits(float f) {
    DWORD bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

D3DMATRIX identity() {
    D3DMATRIX m;
    std::memset(&m, 0, sizeof m);
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

void set_default_render_states(std::array<DWORD, kRenderStateCount>& r, bool auto_depth_stencil) {
    // States not named below start at 0, which turns off switches such as alpha blending.
    // Comparison, blend and stencil operations number from 1, so they need explicit values.
    r.fill(0);
    // Depth testing starts enabled only when the device has an automatic depth buffer to test
    // against.
    r[D3DRS_ZENABLE] = auto_depth_stencil ? D3DZB_TRUE : D3DZB_FALSE;
    r[D3DRS_FILLMODE] = D3DFILL_SOLID;
    r[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    r[D3DRS_ZWRITEENABLE] = TRUE;
    r[D3DRS_LASTPIXEL] = TRUE;
    r[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    r[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    r[D3DRS_CULLMODE] = D3DCULL_CCW;
    r[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    r[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    r[D3DRS_FOGEND] = float_bits(1.0f);
    r[D3DRS_FOGDENSITY] = float_bits(1.0f);
    r[D3DRS_STENCILFAIL] = r[D3DRS_STENCILZFAIL] = r[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    r[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    r[D3DRS_STENCILMASK] = r[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    r[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    r[D3DRS_CLIPPING] = TRUE;
    r[D3DRS_LIGHTING] = TRUE;
    r[D3DRS_COLORVERTEX] = TRUE;
    r[D3DRS_LOCALVIEWER] = TRUE;
    r[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    r[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    r[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    r[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    r[D3DRS_POINTSIZE] = r[D3DRS_POINTSIZE_MIN] = float_bits(1.0f);
    r[D3DRS_POINTSCALE_A] = float_bits(1.0f);
    r[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    r[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    r[D3DRS_PATCHEDGESTYLE] = D3DPATCHEDGE_DISCRETE;
    r[D3DRS_DEBUGMONITORTOKEN] = 0xBAADCAFE;
    r[D3DRS_POINTSIZE_MAX] = float_bits(64.0f);
    // The four low bits enable red, green, blue and alpha, so all channels are written on all four
    // targets.
    r[D3DRS_COLORWRITEENABLE] = r[D3DRS_COLORWRITEENABLE1] = r[D3DRS_COLORWRITEENABLE2] =
        r[D3DRS_COLORWRITEENABLE3] = 0x0F;
    r[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    r[D3DRS_POSITIONDEGREE] = D3DDEGREE_CUBIC;
    r[D3DRS_NORMALDEGREE] = D3DDEGREE_LINEAR;
    r[D3DRS_MINTESSELLATIONLEVEL] = r[D3DRS_MAXTESSELLATIONLEVEL] = float_bits(1.0f);
    r[D3DRS_ADAPTIVETESS_Z] = float_bits(1.0f);
    r[D3DRS_CCW_STENCILFAIL] = r[D3DRS_CCW_STENCILZFAIL] = r[D3DRS_CCW_STENCILPASS] =
        D3DSTENCILOP_KEEP;
    r[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    r[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
    r[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    r[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    r[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
}

}  // namespace

int sampler_slot(DWORD sampler) {
    if (sampler < kPixelSamplers) return int(sampler);
    // The displacement-map sampler and the vertex samplers, 256 to 260, follow the 16 pixel
    // samplers: 256 becomes slot 16 and 260 becomes slot 20, the last of kSamplerSlots. Numbers 16
    // to 255 fall through to -1.
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3)
        return int(kPixelSamplers + (sampler - D3DDMAPSAMPLER));
    return -1;
}

void set_default_states(DeviceState& s, bool auto_depth_stencil) {
    set_default_render_states(s.render, auto_depth_stencil);
    for (DWORD i = 0; i < kStageCount; ++i) {
        auto& t = s.stage[i];
        t.fill(0);
        // Only stage 0 is active at first. The disabled stage 1 ends the chain, so later stages
        // have no effect until an application enables them.
        t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage starts with the texture coordinate set of its own number.
        t[D3DTSS_TEXCOORDINDEX] = i;
        t[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        t[D3DTSS_CONSTANT] = 0xFFFFFFFF;
    }
    for (auto& p : s.sampler) {
        p.fill(0);
        p[D3DSAMP_ADDRESSU] = p[D3DSAMP_ADDRESSV] = p[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        p[D3DSAMP_MAGFILTER] = p[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        p[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        p[D3DSAMP_MAXANISOTROPY] = 1;
    }
    // Emptying the slots lets go of the bound objects, which a held binding would otherwise keep
    // alive.
    for (auto& t : s.textures) t.reset();

    s.world.fill(identity());
    s.view = s.projection = identity();
    s.texture_transform.fill(identity());
    std::memset(&s.material, 0, sizeof s.material);
    s.lights.clear();

    // Zero width and height, but already the full depth range from 0 to 1.
    s.viewport = D3DVIEWPORT9{0, 0, 0, 0, 0.0f, 1.0f};
    s.scissor = RECT{0, 0, 0, 0};
    s.render_target.reset();
    s.depth_stencil.reset();

    // The declaration and the FVF code describe one binding and must be cleared together.
    s.declaration.reset();
    s.fvf = 0;
    // Assigning a fresh binding drops the buffer and zeroes offset and stride in one step.
    for (auto& stream : s.streams) stream = StreamBinding{};
    s.indices.reset();

    s.vertex_shader.reset();
    s.pixel_shader.reset();
    for (auto& c : s.vs_constants) c.fill(0.0f);
    for (auto& c : s.ps_constants) c.fill(0.0f);
}

// World matrices start at 256, so state 259 gives world[3] and 511 the last one, while 512 gives
// null. Texture states 16 to 23 give the eight texture matrices. The pointer leads into s itself
// and is valid only as long as s.
const D3DMATRIX* transform_slot(const DeviceState& s, D3DTRANSFORMSTATETYPE type) {
    DWORD t = type;
    if (t == D3DTS_VIEW) return &s.view;
    if (t == D3DTS_PROJECTION) return &s.projection;
    if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) return &s.texture_transform[t - D3DTS_TEXTURE0];
    if (t >= D3DTS_WORLD && t < D3DTS_WORLD + kWorldMatrices) return &s.world[t - D3DTS_WORLD];
    return nullptr;
}

D3DMATRIX* transform_slot(DeviceState& s, D3DTRANSFORMSTATETYPE type) {
    // The cast to const selects the overload above; without it this function would call itself
    // forever. Removing const from the result is sound because s came in as non-const.
    return const_cast<D3DMATRIX*>(transform_slot(static_cast<const DeviceState&>(s), type));
}

}  // namespace d3d9
