// The device's resources: surfaces (standalone or texture levels), textures,
// vertex and index buffers and vertex declarations. Texels live in
// raster::Surface storage, shared with draws still waiting in the pipeline, so a
// released resource stays readable until its draws are done.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/buffer_storage.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/raster/draw_state.h"
#include "platform/raster/surface.h"

namespace d3d9 {

class Device;
class Texture;

// What a resource does for every kind: counts itself live, holds its device and,
// in the default pool, registers with it so Reset can tell whether any is held.
class ResourceLife {
public:
    ResourceLife(Device* device, D3DPOOL pool, IUnknown* self);
    ~ResourceLife();
    ResourceLife(const ResourceLife&) = delete;
    ResourceLife& operator=(const ResourceLife&) = delete;

private:
    Device* device_;
    D3DPOOL pool_;
    IUnknown* self_;
};

class Surface final : public IDirect3DSurface9 {
public:
    struct Desc {
        D3DFORMAT format;
        DWORD usage;
        D3DPOOL pool;
        bool lockable;
    };
    // A standalone surface. Device-owned surfaces (the implicit back buffer and
    // depth buffer) start with no public reference and one hold by the device.
    Surface(Device* device, raster::SurfacePtr storage, const Desc& desc, bool device_owned);
    // Level `level` of `texture`: shares the texture's count and life.
    Surface(Device* device, Texture* texture, raster::SurfacePtr storage, const Desc& desc);
    ~Surface() override;

    HRESULT get_desc(D3DSURFACE_DESC* desc) const;
    HRESULT lock_rect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT unlock_rect();

    const raster::SurfacePtr& storage() const { return storage_; }
    const Desc& desc() const { return desc_; }
    Texture* texture() const { return texture_; }
    Device* owner() const { return device_; }
    bool is_locked() const { return locked_; }

private:
    Device* device_;
    Texture* texture_ = nullptr;
    raster::SurfacePtr storage_;
    Desc desc_;
    bool locked_ = false;
    std::unique_ptr<ResourceLife> life_;  // standalone surfaces only
};

class Texture final : public IDirect3DTexture9 {
public:
    // Null when a level's storage cannot be allocated.
    static Texture* create(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                           D3DFORMAT format, D3DPOOL pool);
    ~Texture() override;

    DWORD level_count() const { return DWORD(levels_.size()); }
    Surface* level(UINT index) const {
        return index < levels_.size() ? levels_[index].get() : nullptr;
    }
    D3DPOOL pool() const { return pool_; }
    Device* owner() const { return device_; }
    // Puts the levels, as the pipeline samples them, into `binding`.
    void bind(raster::TextureBinding& binding) const;

private:
    Texture(Device* device, DWORD usage, D3DFORMAT format, D3DPOOL pool);

    Device* device_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    ResourceLife life_;
    std::vector<std::unique_ptr<Surface>> levels_;
};

class VertexBuffer final : public IDirect3DVertexBuffer9 {
public:
    static VertexBuffer* create(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    HRESULT lock(UINT offset, UINT size, DWORD flags, void** data);
    BufferStorage& storage() { return storage_; }
    const BufferStorage& storage() const { return storage_; }
    D3DVERTEXBUFFER_DESC desc() const;
    Device* owner() const;

private:
    VertexBuffer(Device* device, DWORD usage, DWORD fvf, D3DPOOL pool);
    DWORD usage_, fvf_;
    D3DPOOL pool_;
    ResourceLife life_;
    BufferStorage storage_;
};

class IndexBuffer final : public IDirect3DIndexBuffer9 {
public:
    static IndexBuffer* create(Device* device, UINT length, DWORD usage, D3DFORMAT format,
                               D3DPOOL pool);
    HRESULT lock(UINT offset, UINT size, DWORD flags, void** data);
    BufferStorage& storage() { return storage_; }
    const BufferStorage& storage() const { return storage_; }
    // The smallest and largest of `count` indices from `first`.
    void index_range(UINT first, uint64_t count, uint32_t* lowest, uint32_t* highest) {
        ranges_.find(storage_, index_size(), first, count, lowest, highest);
    }
    D3DINDEXBUFFER_DESC desc() const;
    Device* owner() const;
    UINT index_size() const { return format_ == D3DFMT_INDEX32 ? 4 : 2; }

private:
    IndexBuffer(Device* device, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    ResourceLife life_;
    BufferStorage storage_;
    IndexRanges ranges_;
};

// A vertex layout: the elements as given (end marker excluded) and, per stream,
// the bytes one vertex occupies from its start.
class VertexDeclaration final : public IDirect3DVertexDeclaration9 {
public:
    // Checks the elements; null for an invalid declaration.
    static VertexDeclaration* create(Device* device, const D3DVERTEXELEMENT9* elements, DWORD fvf,
                                     bool device_owned);
    ~VertexDeclaration() override;

    const std::vector<D3DVERTEXELEMENT9>& elements() const { return elements_; }
    DWORD fvf() const { return fvf_; }
    Device* owner() const { return device_; }
    // Bytes from a vertex's start to the end of its last element in `stream`; 0
    // when the declaration reads nothing from it.
    UINT stream_extent(UINT stream) const { return stream < 16 ? extents_[stream] : 0; }
    bool pretransformed() const { return pretransformed_; }

private:
    VertexDeclaration(Device* device, std::vector<D3DVERTEXELEMENT9> elements, DWORD fvf,
                      bool device_owned);
    Device* device_;
    std::vector<D3DVERTEXELEMENT9> elements_;
    DWORD fvf_;
    UINT extents_[16] = {};
    bool pretransformed_ = false;
};

// Size in bytes of a D3DDECLTYPE, 0 for an unknown type.
UINT decl_type_size(BYTE type);

// The elements Direct3D derives from an FVF code (end marker included), or an
// empty list for an invalid code.
std::vector<D3DVERTEXELEMENT9> fvf_elements(DWORD fvf);
// Bytes per vertex of an FVF code, 0 for an invalid one.
UINT fvf_stride(DWORD fvf);

}  // namespace d3d9
