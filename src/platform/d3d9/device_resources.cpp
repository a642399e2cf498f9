// Resource creation: textures, depth-stencil surfaces, buffers, declarations.
#include "platform/d3d9/device.h"
#include "platform/d3d9/formats.h"
#include "platform/d3d9/profile.h"

namespace d3d9 {

namespace {

// The count follows the longer side until it reaches 1, so the shorter side never matters: 256x64
// halves 256 eight times and gives 9 levels. Odd sizes round down, so a side of 5 goes 5, 2, 1 and
// gives 3, and 1x1 gives 1.
UINT full_chain_levels(UINT width, UINT height) {
    UINT levels = 1;
    for (UINT side = width > height ? width : height; side > 1; side >>= 1) ++levels;
    return levels;
}

// Default-pool resources report exhausted video memory. The managed, system-memory and scratch
// pools report ordinary memory exhaustion.
HRESULT allocation_failure(D3DPOOL pool) {
    return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
}

}  // namespace

HRESULT Device::create_texture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                               D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) {
    // The out pointer is tested first and then cleared, so each later failure leaves the caller
    // with null rather than a stale pointer.
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // D3DPOOL_SCRATCH is the highest pool number, so this passes all four pools. Buffers stop one
    // lower, in check_buffer.
    if (shared || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    if (width == 0 || height == 0 || width > caps_.MaxTextureWidth ||
        height > caps_.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    const DWORD known = D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP |
                        D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_WRITEONLY;
    if (usage & ~known) return D3DERR_INVALIDCALL;  // depth textures among them
    // A dynamic resource cannot be managed; check_buffer applies the same rule to buffers.
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    // Two separate tests: the format must be a texture format at all, and the active profile must
    // not refuse it.
    if (!is_texture_format(format) || profile().refuses(format)) return D3DERR_INVALIDCALL;
    if (usage & D3DUSAGE_RENDERTARGET) {
        if (pool != D3DPOOL_DEFAULT || profile().no_render_target_textures)
            return D3DERR_INVALIDCALL;
        if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
    }
    // Computed only after the size checks, so both sides are at least 1 here.
    const UINT full = full_chain_levels(width, height);
    if (usage & D3DUSAGE_AUTOGENMIPMAP) {
        // Mip levels are not generated: such a texture has its top level only.
        if (levels > 1) return D3DERR_INVALIDCALL;
        // Must come before the zero test below. Otherwise a request for 0 levels with automatic
        // mipmaps would be expanded to a full chain.
        levels = 1;
    }
    // Zero asks for the whole chain. For a 256x256 texture, 0 becomes 9, 1 to 9 are kept, and 10
    // is refused.
    if (levels == 0) levels = full;
    if (levels > full) return D3DERR_INVALIDCALL;
    Texture* created = Texture::create(this, width, height, levels, usage, format, pool);
    // Arguments have been checked by now, so a null from create is reported as lack of memory, not
    // as an invalid call.
    if (!created) return allocation_failure(pool);
    *texture = created;
    return D3D_OK;
}

HRESULT Device::create_depth_stencil_surface(UINT width, UINT height, D3DFORMAT format,
                                             D3DMULTISAMPLE_TYPE multisample,
                                             IDirect3DSurface9** surface, HANDLE* shared) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The accepted depth formats depend on the profile, so the same call may succeed under one
    // profile and fail under another.
    if (shared || multisample != D3DMULTISAMPLE_NONE || !is_depth_format(profile(), format))
        return D3DERR_INVALIDCALL;
    // The bound is the rasterizer's own surface limit, not the texture size limits in caps_ that
    // create_texture uses.
    if (width == 0 || height == 0 || width > raster::Surface::kMaxSize ||
        height > raster::Surface::kMaxSize)
        return D3DERR_INVALIDCALL;
    // The pixel storage is allocated before the surface object that takes it over, so a failure
    // here leaves nothing to undo and the caller's pointer null.
    auto storage = raster::Surface::create(to_raster(format), width, height);
    if (!storage) return D3DERR_OUTOFVIDEOMEMORY;
    *surface =
        new Surface(this, std::move(storage),
                    Surface::Desc{format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, false}, false);
    return D3D_OK;
}

namespace {
constexpr DWORD kBufferUsages = D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING |
                                D3DUSAGE_DONOTCLIP | D3DUSAGE_POINTS | D3DUSAGE_RTPATCHES |
                                D3DUSAGE_NPATCHES | D3DUSAGE_DYNAMIC;

// Rules common to vertex and index buffers. Scratch is refused here although textures may use it,
// and one usage bit outside kBufferUsages fails the whole call.
HRESULT check_buffer(UINT length, DWORD usage, D3DPOOL pool) {
    if (length == 0 || (usage & ~kBufferUsages) || pool > D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// The one-shot fault the test interface arms, consumed by the buffer creation it hits.
bool take_buffer_creation_fault() {
    if (!faults().fail_next_buffer_creation) return false;
    faults().fail_next_buffer_creation = false;
    return true;
}
}  // namespace

HRESULT Device::create_vertex_buffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, HANDLE* shared) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (shared) return D3DERR_INVALIDCALL;
    if (HRESULT hr = check_buffer(length, usage, pool); FAILED(hr)) return hr;
    // An FVF of 0 says nothing about the layout, so no length is tested. Otherwise the buffer must
    // hold at least one whole vertex: position plus diffuse colour takes 16 bytes, so a length of
    // 12 fails.
    if (fvf != 0) {
        const UINT stride = fvf_stride(fvf);
        if (stride == 0 || length < stride) return D3DERR_INVALIDCALL;
    }
    // Tested after validation, so a call with bad arguments does not use up the armed fault.
    if (take_buffer_creation_fault()) return allocation_failure(pool);
    VertexBuffer* created = VertexBuffer::create(this, length, usage, fvf, pool);
    if (!created) return allocation_failure(pool);
    *buffer = created;
    return D3D_OK;
}

HRESULT Device::create_index_buffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, HANDLE* shared) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (shared || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
    if (HRESULT hr = check_buffer(length, usage, pool); FAILED(hr)) return hr;
    if (take_buffer_creation_fault()) return allocation_failure(pool);
    IndexBuffer* created = IndexBuffer::create(this, length, usage, format, pool);
    if (!created) return allocation_failure(pool);
    *buffer = created;
    return D3D_OK;
}

HRESULT Device::create_vertex_declaration(const D3DVERTEXELEMENT9* elements,
                                          IDirect3DVertexDeclaration9** decl) {
    if (!decl) return D3DERR_INVALIDCALL;
    *decl = VertexDeclaration::create(this, elements, 0, false);
    return *decl ? D3D_OK : D3DERR_INVALIDCALL;
}

// Keeps one declaration per FVF code in fvf_declarations_, so repeated set_fvf calls with the same
// code get the same object. No reference is added for the caller here.
VertexDeclaration* Device::fvf_declaration(DWORD fvf) {
    auto it = fvf_declarations_.find(fvf);
    if (it != fvf_declarations_.end()) return it->second.get();
    std::vector<D3DVERTEXELEMENT9> elements = fvf_elements(fvf);
    // Nothing is cached on failure, so a code that yields no elements is tried afresh at the next
    // call.
    if (elements.empty()) return nullptr;
    VertexDeclaration* decl = VertexDeclaration::create(this, elements.data(), fvf, true);
    if (!decl) return nullptr;
    // The map entry is made only once the declaration exists. Indexing the map earlier would leave
    // a null entry that the lookup above would then return as a hit.
    fvf_declarations_[fvf].reset(decl);
    return decl;
}

}  // namespace d3d9
