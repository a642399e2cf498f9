/*
 * Implements surfaces, textures and buffers, and the public interface methods that forward to
 * them. Each resource with a life of its own has a ResourceLife, which counts it, holds the device
 * and registers it there when it is in the default pool; texture levels rely on their texture for
 * all that. The static create functions return null on failure, and the public methods cast the
 * interface to its implementation class and turn missing levels or null outputs into
 * D3DERR_INVALIDCALL.
 */
#include "platform/d3d9/resources.h"

#include <algorithm>
#include <new>

#include "platform/d3d9/device.h"
#include "platform/d3d9/formats.h"

namespace d3d9 {

// One instance serves the whole process, built on first use. The code that hits an armed fault has
// to clear it, as lock_rect does.
Faults& faults() {
    static Faults f;
    return f;
}

// ---------------------------------------------------------------------------
// Life shared by every resource
// ---------------------------------------------------------------------------
ResourceLife::ResourceLife(Device* device, D3DPOOL pool, IUnknown* self)
    : device_(device), pool_(pool), self_(self) {
    count_created(live_kind_of_pool(pool_));
    // The hold comes before the registration, so the device is kept alive for as long as it lists
    // this resource. The owner is still being constructed here, so self_ is good only as an
    // address.
    hold(device_);
    if (pool_ == D3DPOOL_DEFAULT) device_->add_default_resource(self_);
}

// Runs the constructor's steps backwards. The device must still exist for the removal, so the hold
// on it goes last.
ResourceLife::~ResourceLife() {
    if (pool_ == D3DPOOL_DEFAULT) device_->remove_default_resource(self_);
    count_destroyed(live_kind_of_pool(pool_));
    drop(device_);  // may free the device: nothing touches it afterwards
}

// ---------------------------------------------------------------------------
// Surfaces
// ---------------------------------------------------------------------------
Surface::Surface(Device* device, raster::SurfacePtr storage, const Desc& desc, bool device_owned)
    : IDirect3DSurface9(device, D3DRTYPE_SURFACE, device_owned ? 0 : 1),
      device_(device),
      storage_(std::move(storage)),
      desc_(desc),
      life_(std::make_unique<ResourceLife>(device, desc.pool, this)) {}

// A texture level starts with no public reference and has no ResourceLife: it is not counted as a
// live object, and its texture's hold on the device serves for it.
Surface::Surface(Device* device, Texture* texture, raster::SurfacePtr storage, const Desc& desc)
    : IDirect3DSurface9(device, D3DRTYPE_SURFACE, 0),
      device_(device),
      texture_(texture),
      storage_(std::move(storage)),
      desc_(desc) {
    share_count_with(texture);
}

Surface::~Surface() = default;

// The size comes from the storage, so a mip level reports its own width and height, not those of
// the top level.
HRESULT Surface::get_desc(D3DSURFACE_DESC* out) const {
    if (!out) return D3DERR_INVALIDCALL;
    out->Format = desc_.format;
    out->Type = D3DRTYPE_SURFACE;
    out->Usage = desc_.usage;
    out->Pool = desc_.pool;
    out->MultiSampleType = D3DMULTISAMPLE_NONE;
    out->MultiSampleQuality = 0;
    out->Width = storage_->width();
    out->Height = storage_->height();
    return D3D_OK;
}

// Fails without a side effect if the surface is not lockable or is already locked; a second lock
// needs an unlock first, even for another rectangle. The flags are ignored.
HRESULT Surface::lock_rect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
    if (!locked || !desc_.lockable || locked_) return D3DERR_INVALIDCALL;
    LONG left = 0, top = 0;
    if (rect) {
        const LONG w = LONG(storage_->width()), h = LONG(storage_->height());
        // Right and bottom are exclusive. On a 64 by 64 surface 0 to 64 is accepted, while 60 to
        // 65 and the empty 10 to 10 are refused.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
            rect->top >= rect->bottom || rect->right > w || rect->bottom > h)
            return D3DERR_INVALIDCALL;
        left = rect->left;
        top = rect->top;
    }
    // Comes after the argument checks, so an invalid call does not use up the armed fault, and
    // before locked_ is set, so the failed lock needs no unlock. Surfaces outside a texture never
    // trigger it.
    if (texture_ && faults().fail_next_texture_lock) {
        faults().fail_next_texture_lock = false;
        return D3DERR_INVALIDCALL;
    }
    // Pending clears and draws into this surface land before the caller sees it.
    device_->pipeline().wait_for(storage_.get());
    locked->Pitch = INT(storage_->pitch());
    // Points at the rectangle's first pixel, while the pitch stays that of the whole surface. With
    // left 3, top 2 and 4 bytes per pixel this is 12 bytes into row 2.
    locked->pBits = storage_->row(UINT(top)) + size_t(left) * storage_->bytes_per_pixel();
    locked_ = true;
    return D3D_OK;
}

HRESULT Surface::unlock_rect() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------
Texture::Texture(Device* device, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : IDirect3DTexture9(device, D3DRTYPE_TEXTURE),
      device_(device),
      usage_(usage),
      format_(format),
      pool_(pool),
      life_(device, pool, this) {}

Texture::~Texture() = default;

// Expects a level count already worked out by the caller: 0 gives a texture without levels, and
// the shifts below need every level index to be under 32.
Texture* Texture::create(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                         D3DFORMAT format, D3DPOOL pool) {
    // Until release() the unique_ptr owns the texture, so a level that cannot be allocated
    // destroys it with the levels made so far, and ResourceLife undoes the count, the registration
    // and the device hold.
    std::unique_ptr<Texture> texture(new (std::nothrow) Texture(device, usage, format, pool));
    if (!texture) return nullptr;
    // The levels report only these two usage bits. They can be locked unless the texture is a
    // render target or sits in the default pool without D3DUSAGE_DYNAMIC: a managed texture can, a
    // plain default one cannot.
    const Surface::Desc desc{format, usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC), pool,
                             !(usage & D3DUSAGE_RENDERTARGET) &&
                                 (pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC))};
    // Each side halves on its own and stops at 1: for 256 by 64, level 7 is 2 by 1, since 64 >> 7
    // is 0.
    for (UINT i = 0; i < levels; ++i) {
        auto storage = raster::Surface::create(to_raster(format), std::max(1u, width >> i),
                                               std::max(1u, height >> i));
        if (!storage) return nullptr;
        texture->levels_.push_back(
            std::make_unique<Surface>(device, texture.get(), std::move(storage), desc));
    }
    return texture.release();
}

// Fills the binding with the storage of each level, up to kMaxMipLevels. Slots past the count are
// cleared, so a binding used before for a texture with more levels keeps none of its surfaces.
void Texture::bind(raster::TextureBinding& binding) const {
    binding.level_count = std::min<uint32_t>(uint32_t(levels_.size()), raster::kMaxMipLevels);
    for (uint32_t i = 0; i < raster::kMaxMipLevels; ++i) {
        if (i < binding.level_count)
            binding.levels[i] = levels_[i]->storage();
        else if (binding.levels[i])
            binding.levels[i].reset();
    }
}

// ---------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------
namespace {

// A discarding lock hands out other storage only for a dynamic buffer; any other
// lock keeps the contents.
bool discards(DWORD flags, DWORD usage) {
    return (flags & D3DLOCK_DISCARD) && (usage & D3DUSAGE_DYNAMIC);
}

}  // namespace

VertexBuffer::VertexBuffer(Device* device, DWORD usage, DWORD fvf, D3DPOOL pool)
    : IDirect3DVertexBuffer9(device, D3DRTYPE_VERTEXBUFFER),
      usage_(usage),
      fvf_(fvf),
      pool_(pool),
      life_(device, pool, this) {}

VertexBuffer* VertexBuffer::create(Device* device, UINT length, DWORD usage, DWORD fvf,
                                   D3DPOOL pool) {
    std::unique_ptr<VertexBuffer> buffer(new (std::nothrow) VertexBuffer(device, usage, fvf, pool));
    // The buffer object exists before its memory does; if the allocation fails, the unique_ptr
    // destroys it and its ResourceLife unwinds.
    if (!buffer || !buffer->storage_.allocate(length)) return nullptr;
    return buffer.release();
}

// The cast holds because the constructor takes a Device and passes it to the base, which keeps it
// as the interface type.
Device* VertexBuffer::owner() const {
    return static_cast<Device*>(device());
}
Device* IndexBuffer::owner() const {
    return static_cast<Device*>(device());
}

// Of the flags only the discard decision reaches the storage, and only for a dynamic buffer.
HRESULT VertexBuffer::lock(UINT offset, UINT size, DWORD flags, void** data) {
    return storage_.lock(offset, size, discards(flags, usage_), owner()->pipeline(), data);
}
HRESULT IndexBuffer::lock(UINT offset, UINT size, DWORD flags, void** data) {
    return storage_.lock(offset, size, discards(flags, usage_), owner()->pipeline(), data);
}

D3DVERTEXBUFFER_DESC VertexBuffer::desc() const {
    return D3DVERTEXBUFFER_DESC{
        D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, storage_.length(), fvf_};
}

IndexBuffer::IndexBuffer(Device* device, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : IDirect3DIndexBuffer9(device, D3DRTYPE_INDEXBUFFER),
      usage_(usage),
      format_(format),
      pool_(pool),
      life_(device, pool, this) {}

IndexBuffer* IndexBuffer::create(Device* device, UINT length, DWORD usage, D3DFORMAT format,
                                 D3DPOOL pool) {
    std::unique_ptr<IndexBuffer> buffer(new (std::nothrow)
                                            IndexBuffer(device, usage, format, pool));
    // As for vertex buffers, a failed allocation destroys the half-made object and gives null.
    if (!buffer || !buffer->storage_.allocate(length)) return nullptr;
    return buffer.release();
}

D3DINDEXBUFFER_DESC IndexBuffer::desc() const {
    return D3DINDEXBUFFER_DESC{format_, D3DRTYPE_INDEXBUFFER, usage_, pool_, storage_.length()};
}

}  // namespace d3d9

// ---------------------------------------------------------------------------
// Public entry points
// ---------------------------------------------------------------------------
using d3d9::Device;

HRESULT IDirect3DResource9::GetDevice(IDirect3DDevice9** ppDevice) {
    if (!ppDevice) return D3DERR_INVALIDCALL;
    // The caller receives a public reference and has to release it; this is separate from the hold
    // the resource itself keeps.
    device_->AddRef();
    *ppDevice = device_;
    return D3D_OK;
}
D3DRESOURCETYPE IDirect3DResource9::GetType() {
    return type_;
}

HRESULT IDirect3DSurface9::GetDesc(D3DSURFACE_DESC* pDesc) {
    // Valid only because surfaces are created as d3d9::Surface; the unchecked casts in the methods
    // below depend on the same rule for textures and buffers.
    return static_cast<d3d9::Surface*>(this)->get_desc(pDesc);
}
HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
    return static_cast<d3d9::Surface*>(this)->lock_rect(pLockedRect, pRect, Flags);
}
HRESULT IDirect3DSurface9::UnlockRect() {
    return static_cast<d3d9::Surface*>(this)->unlock_rect();
}

DWORD IDirect3DBaseTexture9::GetLevelCount() {
    return static_cast<d3d9::Texture*>(this)->level_count();
}

HRESULT IDirect3DTexture9::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
    d3d9::Surface* level = static_cast<d3d9::Texture*>(this)->level(Level);
    return level ? level->get_desc(pDesc) : D3DERR_INVALIDCALL;
}
HRESULT IDirect3DTexture9::GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) {
    if (!ppSurfaceLevel) return D3DERR_INVALIDCALL;
    *ppSurfaceLevel = nullptr;
    // The output is already null at this point, so a caller that ignores the error finds no stale
    // pointer.
    d3d9::Surface* level = static_cast<d3d9::Texture*>(this)->level(Level);
    if (!level) return D3DERR_INVALIDCALL;
    // The reference lands on the texture, the level's container, so a caller holding just the
    // level keeps the whole texture alive.
    level->AddRef();
    *ppSurfaceLevel = level;
    return D3D_OK;
}
HRESULT IDirect3DTexture9::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                                    DWORD Flags) {
    d3d9::Surface* level = static_cast<d3d9::Texture*>(this)->level(Level);
    // The locked state belongs to the level's surface, so different levels can be locked at the
    // same time.
    return level ? level->lock_rect(pLockedRect, pRect, Flags) : D3DERR_INVALIDCALL;
}
HRESULT IDirect3DTexture9::UnlockRect(UINT Level) {
    d3d9::Surface* level = static_cast<d3d9::Texture*>(this)->level(Level);
    return level ? level->unlock_rect() : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DVertexBuffer9::Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData,
                                     DWORD Flags) {
    return static_cast<d3d9::VertexBuffer*>(this)->lock(OffsetToLock, SizeToLock, Flags, ppbData);
}
HRESULT IDirect3DVertexBuffer9::Unlock() {
    return static_cast<d3d9::VertexBuffer*>(this)->storage().unlock();
}
HRESULT IDirect3DVertexBuffer9::GetDesc(D3DVERTEXBUFFER_DESC* pDesc) {
    if (!pDesc) return D3DERR_INVALIDCALL;
    *pDesc = static_cast<d3d9::VertexBuffer*>(this)->desc();
    return D3D_OK;
}

HRESULT IDirect3DIndexBuffer9::Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData,
                                    DWORD Flags) {
    return static_cast<d3d9::IndexBuffer*>(this)->lock(OffsetToLock, SizeToLock, Flags, ppbData);
}
HRESULT IDirect3DIndexBuffer9::Unlock() {
    return static_cast<d3d9::IndexBuffer*>(this)->storage().unlock();
}
HRESULT IDirect3DIndexBuffer9::GetDesc(D3DINDEXBUFFER_DESC* pDesc) {
    if (!pDesc) return D3DERR_INVALIDCALL;
    *pDesc = static_cast<d3d9::IndexBuffer*>(this)->desc();
    return D3D_OK;
}
