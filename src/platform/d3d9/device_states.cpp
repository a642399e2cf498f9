// Render, stage and sampler states, textures, transforms, material and lights,
// and the vertex input bindings: each with its getter.
#include "platform/d3d9/device.h"

namespace d3d9 {

HRESULT Device::set_render_state(D3DRENDERSTATETYPE state, DWORD value) {
    // The range test keeps the index inside the 256-entry array. Numbers in gaps between named
    // states are accepted and read back, and the value itself is not examined.
    if (state < D3DRS_FIRST_STATE || state > D3DRS_LAST_STATE) return D3DERR_INVALIDCALL;
    state_.render[state] = value;
    return D3D_OK;
}

HRESULT Device::get_render_state(D3DRENDERSTATETYPE state, DWORD* value) const {
    // On failure the caller's value is not written; the stage and sampler getters behave the same
    // way.
    if (!value || state < D3DRS_FIRST_STATE || state > D3DRS_LAST_STATE) return D3DERR_INVALIDCALL;
    *value = state_.render[state];
    return D3D_OK;
}

HRESULT Device::set_texture_stage_state(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    // State types number from 1, so entry 0 of each array stays out of reach. The counts are one
    // past the last type: stage 7 with type 32 is the highest pair accepted.
    if (stage >= kStageCount || type == 0 || type >= kStageStateCount) return D3DERR_INVALIDCALL;
    state_.stage[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::get_texture_stage_state(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                        DWORD* value) const {
    if (!value || stage >= kStageCount || type == 0 || type >= kStageStateCount)
        return D3DERR_INVALIDCALL;
    *value = state_.stage[stage][type];
    return D3D_OK;
}

HRESULT Device::set_sampler_state(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    const int slot = sampler_slot(sampler);
    // The slot can be -1, so it must be tested before it is used as an index. Sampler 257, for
    // example, is stored in slot 17.
    if (slot < 0 || type == 0 || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
    state_.sampler[slot][type] = value;
    return D3D_OK;
}

HRESULT Device::get_sampler_state(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) const {
    const int slot = sampler_slot(sampler);
    if (!value || slot < 0 || type == 0 || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
    *value = state_.sampler[slot][type];
    return D3D_OK;
}

HRESULT Device::set_texture(DWORD stage, IDirect3DBaseTexture9* texture) {
    const int slot = sampler_slot(stage);
    if (slot < 0) return D3DERR_INVALIDCALL;
    // Textures are the only kind of base texture this device makes.
    auto* t = static_cast<Texture*>(texture);
    // Null skips the test and unbinds. A texture from another device is refused before the slot
    // changes, so the old one stays bound.
    if (t && t->owner() != this) return D3DERR_INVALIDCALL;
    state_.textures[slot].reset(t);
    return D3D_OK;
}

HRESULT Device::get_texture(DWORD stage, IDirect3DBaseTexture9** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // The out pointer is already null here, so a bad stage number and an empty slot both give
    // null; only the return code tells them apart.
    const int slot = sampler_slot(stage);
    if (slot < 0) return D3DERR_INVALIDCALL;
    if (Texture* t = state_.textures[slot].get()) {
        // The caller receives a reference of its own and must release it, independently of the
        // binding.
        t->AddRef();
        *texture = t;
    }
    return D3D_OK;
}

HRESULT Device::set_transform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
    D3DMATRIX* slot = transform_slot(state_, type);
    // A null slot means the transform state does not exist. Both pointers are tested before the
    // copy, so a failed call changes no matrix.
    if (!slot || !matrix) return D3DERR_INVALIDCALL;
    *slot = *matrix;
    return D3D_OK;
}

HRESULT Device::get_transform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) const {
    // In this const method the lookup resolves to the const overload, giving a read-only view of
    // the same matrix that set_transform writes.
    const D3DMATRIX* slot = transform_slot(state_, type);
    if (!slot || !matrix) return D3DERR_INVALIDCALL;
    *matrix = *slot;
    return D3D_OK;
}

HRESULT Device::set_material(const D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    state_.material = *material;
    return D3D_OK;
}

HRESULT Device::get_material(D3DMATERIAL9* material) const {
    if (!material) return D3DERR_INVALIDCALL;
    *material = state_.material;
    return D3D_OK;
}

HRESULT Device::set_light(DWORD index, const D3DLIGHT9* light) {
    // The type must be point, spot or directional; the light's other fields are stored unexamined.
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    // Indexing the map creates a missing slot, switched off. For an existing slot only the
    // description is replaced, so a light that was enabled stays enabled.
    state_.lights[index].light = *light;
    return D3D_OK;
}

HRESULT Device::get_light(DWORD index, D3DLIGHT9* light) const {
    // A light exists once set_light or light_enable has named its index. Asking for any other
    // index is an error and, because find is used, does not create one.
    auto it = state_.lights.find(index);
    if (!light || it == state_.lights.end()) return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT Device::light_enable(DWORD index, BOOL enable) {
    auto it = state_.lights.find(index);
    // This also runs when a light never set is being disabled: the default light is stored,
    // switched off, and get_light then finds it.
    if (it == state_.lights.end()) {
        // Enabling a light never set gives Direct3D's default light: white,
        // directional, shining along +z.
        LightSlot slot{};
        // The slot starts zeroed, so the fields not assigned here, such as ambient and specular,
        // stay 0.
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
        slot.light.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
        it = state_.lights.emplace(index, slot).first;
    }
    // Any nonzero BOOL counts as on, and get_light_enable later returns exactly TRUE or FALSE.
    it->second.enabled = enable != FALSE;
    return D3D_OK;
}

HRESULT Device::get_light_enable(DWORD index, BOOL* enable) const {
    auto it = state_.lights.find(index);
    if (!enable || it == state_.lights.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Vertex input
// ---------------------------------------------------------------------------
HRESULT Device::set_fvf(DWORD fvf) {
    // Code 0 unbinds the declaration, even one set through set_vertex_declaration. It is handled
    // first because there is no layout to look up for it.
    if (fvf == 0) {
        state_.declaration.reset();
        state_.fvf = 0;
        return D3D_OK;
    }
    // The declaration is obtained before the state is touched, so an FVF that cannot be translated
    // leaves the previous binding in force.
    VertexDeclaration* decl = fvf_declaration(fvf);
    if (!decl) return D3DERR_INVALIDCALL;
    state_.declaration.reset(decl);
    state_.fvf = fvf;
    return D3D_OK;
}

HRESULT Device::get_fvf(DWORD* fvf) const {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = state_.fvf;
    return D3D_OK;
}

HRESULT Device::set_vertex_declaration(IDirect3DVertexDeclaration9* decl) {
    auto* d = static_cast<VertexDeclaration*>(decl);
    if (d && d->owner() != this) return D3DERR_INVALIDCALL;
    state_.declaration.reset(d);
    // Keeps get_fvf in step with the bound declaration. One built by create_vertex_declaration is
    // made with code 0, one from fvf_declaration with the code it came from.
    state_.fvf = d ? d->fvf() : 0;
    return D3D_OK;
}

HRESULT Device::get_vertex_declaration(IDirect3DVertexDeclaration9** decl) {
    if (!decl) return D3DERR_INVALIDCALL;
    *decl = state_.declaration.get();
    if (*decl) (*decl)->AddRef();
    return D3D_OK;
}

HRESULT Device::set_stream_source(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                  UINT stride) {
    // Streams 0 to 15 exist. The stride is bounded by the reported caps but is not compared with
    // the buffer or the declaration here.
    if (stream >= kStreams || stride > caps_.MaxStreamStride) return D3DERR_INVALIDCALL;
    auto* b = static_cast<VertexBuffer*>(buffer);
    if (b && b->owner() != this) return D3DERR_INVALIDCALL;
    StreamBinding& binding = state_.streams[stream];
    binding.buffer.reset(b);
    // Unbinding clears the offset but keeps the stride: a null buffer with offset 32 and stride 24
    // reads back as offset 0 and stride 24.
    binding.offset = b ? offset : 0;
    binding.stride = stride;
    return D3D_OK;
}

HRESULT Device::get_stream_source(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                  UINT* stride) {
    // All three out pointers are required, and they are tested before the reference is added, so a
    // failed call leaves no reference to release.
    if (stream >= kStreams || !buffer || !offset || !stride) return D3DERR_INVALIDCALL;
    const StreamBinding& binding = state_.streams[stream];
    *buffer = binding.buffer.get();
    if (*buffer) (*buffer)->AddRef();
    *offset = binding.offset;
    *stride = binding.stride;
    return D3D_OK;
}

HRESULT Device::set_indices(IDirect3DIndexBuffer9* buffer) {
    auto* b = static_cast<IndexBuffer*>(buffer);
    // As with streams, null unbinds and a buffer of another device leaves the current indices
    // bound.
    if (b && b->owner() != this) return D3DERR_INVALIDCALL;
    state_.indices.reset(b);
    return D3D_OK;
}

HRESULT Device::get_indices(IDirect3DIndexBuffer9** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = state_.indices.get();
    if (*buffer) (*buffer)->AddRef();
    return D3D_OK;
}

}  // namespace d3d9
