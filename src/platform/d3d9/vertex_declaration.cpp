/*
 * Builds and checks vertex layouts. An FVF code runs through build_fvf, which appends elements to
 * an FvfLayout in a fixed order; fvf_elements and fvf_stride each make that run and take a
 * different result from it. A list of elements closed by an end marker goes through
 * VertexDeclaration::create, which refuses bad entries so that the constructor can index by stream
 * and add up sizes without checks. Both paths get their sizes from decl_type_size.
 */
#include <algorithm>
#include <new>

#include "platform/d3d9/device.h"
#include "platform/d3d9/resources.h"

namespace d3d9 {

// The 0 for an unknown type doubles as create's test for a valid one, so a type added here also
// becomes acceptable in declarations.
UINT decl_type_size(BYTE type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1:
            return 4;
        case D3DDECLTYPE_FLOAT2:
            return 8;
        case D3DDECLTYPE_FLOAT3:
            return 12;
        case D3DDECLTYPE_FLOAT4:
            return 16;
        case D3DDECLTYPE_D3DCOLOR:
        case D3DDECLTYPE_UBYTE4:
        case D3DDECLTYPE_SHORT2:
        case D3DDECLTYPE_UBYTE4N:
        case D3DDECLTYPE_SHORT2N:
        case D3DDECLTYPE_USHORT2N:
        case D3DDECLTYPE_UDEC3:
        case D3DDECLTYPE_DEC3N:
        case D3DDECLTYPE_FLOAT16_2:
            return 4;
        case D3DDECLTYPE_SHORT4:
        case D3DDECLTYPE_SHORT4N:
        case D3DDECLTYPE_USHORT4N:
        case D3DDECLTYPE_FLOAT16_4:
            return 8;
        default:
            return 0;
    }
}

namespace {

constexpr D3DVERTEXELEMENT9 kEnd = D3DDECL_END();

// Packs elements into stream 0 with no padding: offset_ is the sum of the sizes so far, hence the
// next element's offset and, at the end, the stride. finish moves the list out, so call it once
// and last.
class FvfLayout {
public:
    void add(BYTE type, BYTE usage, BYTE usage_index = 0) {
        elements_.push_back(
            D3DVERTEXELEMENT9{0, WORD(offset_), type, D3DDECLMETHOD_DEFAULT, usage, usage_index});
        offset_ += decl_type_size(type);
    }
    std::vector<D3DVERTEXELEMENT9> finish() {
        elements_.push_back(kEnd);
        return std::move(elements_);
    }
    UINT stride() const { return offset_; }

private:
    std::vector<D3DVERTEXELEMENT9> elements_;
    UINT offset_ = 0;
};

// Relies on FLOAT1 to FLOAT4 having consecutive values; count must be 1 to 4, as 5 would land on
// D3DCOLOR.
BYTE float_type(UINT count) {
    return BYTE(D3DDECLTYPE_FLOAT1 + (count - 1));
}

// Builds the layout of an FVF code; false for an invalid code.
bool build_fvf(DWORD fvf, FvfLayout& layout) {
    if (fvf & (D3DFVF_RESERVED0 | 0x2000)) return false;
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    switch (position) {
        case 0:
            break;
        case D3DFVF_XYZ:
            layout.add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
            break;
        case D3DFVF_XYZW:
            layout.add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION);
            break;
        case D3DFVF_XYZRHW:
            layout.add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT);
            break;
        case D3DFVF_XYZB1:
        case D3DFVF_XYZB2:
        case D3DFVF_XYZB3:
        case D3DFVF_XYZB4:
        case D3DFVF_XYZB5: {
            layout.add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
            // The XYZBn codes are two apart, so XYZB3 (0x00A) gives (10 - 6) / 2 + 1 = 3.
            const UINT betas = (position - D3DFVF_XYZB1) / 2 + 1;
            BYTE index_type = D3DDECLTYPE_UNUSED;
            if (fvf & D3DFVF_LASTBETA_UBYTE4)
                index_type = D3DDECLTYPE_UBYTE4;
            else if (fvf & D3DFVF_LASTBETA_D3DCOLOR)
                index_type = D3DDECLTYPE_D3DCOLOR;
            else if (betas == 5)
                index_type = D3DDECLTYPE_FLOAT1;  // there is no five-float weight type
            // Indices take the place of the last beta. XYZB4 with LASTBETA_UBYTE4 gives FLOAT3
            // weights at offset 12 and the indices at 24; XYZB1 with that flag has no weights
            // left.
            const UINT weights = index_type == D3DDECLTYPE_UNUSED ? betas : betas - 1;
            if (weights > 0) layout.add(float_type(weights), D3DDECLUSAGE_BLENDWEIGHT);
            if (index_type != D3DDECLTYPE_UNUSED) layout.add(index_type, D3DDECLUSAGE_BLENDINDICES);
            break;
        }
        default:
            return false;
    }
    if (fvf & D3DFVF_NORMAL) layout.add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL);
    if (fvf & D3DFVF_PSIZE) layout.add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE);
    if (fvf & D3DFVF_DIFFUSE) layout.add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR) layout.add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    const UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (sets > D3DDP_MAXTEXCOORD) return false;
    for (UINT i = 0; i < sets; ++i) {
        static constexpr UINT kFloats[4] = {2, 3, 4, 1};  // D3DFVF_TEXTUREFORMAT2, 3, 4, 1
        // Each set has two bits from bit 16 up, so set 1 uses bits 18 and 19; clear bits mean two
        // floats.
        layout.add(float_type(kFloats[(fvf >> (16 + 2 * i)) & 3]), D3DDECLUSAGE_TEXCOORD, BYTE(i));
    }
    return true;
}

}  // namespace

std::vector<D3DVERTEXELEMENT9> fvf_elements(DWORD fvf) {
    FvfLayout layout;
    if (!build_fvf(fvf, layout)) return {};
    return layout.finish();
}

UINT fvf_stride(DWORD fvf) {
    FvfLayout layout;
    return build_fvf(fvf, layout) ? layout.stride() : 0;
}

VertexDeclaration::VertexDeclaration(Device* device, std::vector<D3DVERTEXELEMENT9> elements,
                                     DWORD fvf, bool device_owned)
    : IDirect3DVertexDeclaration9(device_owned ? 0 : 1),
      device_(device),
      elements_(std::move(elements)),
      fvf_(fvf) {
    for (const D3DVERTEXELEMENT9& e : elements_) {
        // Elements may come in any order, so the furthest end counts: a FLOAT3 at 0 and a D3DCOLOR
        // at 12 give 16.
        extents_[e.Stream] = std::max<UINT>(extents_[e.Stream], e.Offset + decl_type_size(e.Type));
        if (e.Usage == D3DDECLUSAGE_POSITIONT) pretransformed_ = true;
    }
    count_created(LiveKind::NoPool);
    hold(device_);
}

VertexDeclaration::~VertexDeclaration() {
    count_destroyed(LiveKind::NoPool);
    drop(device_);
}

VertexDeclaration* VertexDeclaration::create(Device* device, const D3DVERTEXELEMENT9* given,
                                             DWORD fvf, bool device_owned) {
    if (!given) return nullptr;
    std::vector<D3DVERTEXELEMENT9> elements;
    for (UINT i = 0;; ++i) {
        // The extra step leaves room for the end marker after a list of exactly MAXD3DDECLLENGTH
        // elements.
        if (i >= MAXD3DDECLLENGTH + 1) return nullptr;  // no end marker within the limit
        const D3DVERTEXELEMENT9& e = given[i];
        if (e.Stream == 0xFF) break;
        if (e.Stream >= kStreams || decl_type_size(e.Type) == 0 ||
            e.Method > D3DDECLMETHOD_LOOKUPPRESAMPLED || e.Usage > D3DDECLUSAGE_SAMPLE ||
            e.UsageIndex > MAXD3DDECLUSAGEINDEX || e.Offset % 4 != 0)
            return nullptr;
        // The stream is not compared, so the same usage and index in two different streams is
        // refused too.
        for (const D3DVERTEXELEMENT9& other : elements)
            if (other.Usage == e.Usage && other.UsageIndex == e.UsageIndex) return nullptr;
        elements.push_back(e);
    }
    return new (std::nothrow) VertexDeclaration(device, std::move(elements), fvf, device_owned);
}

}  // namespace d3d9

HRESULT IDirect3DVertexDeclaration9::GetDevice(IDirect3DDevice9** ppDevice) {
    if (!ppDevice) return D3DERR_INVALIDCALL;
    auto* self = static_cast<d3d9::VertexDeclaration*>(this);
    // The caller gets a reference of its own and must release it.
    self->owner()->AddRef();
    *ppDevice = self->owner();
    return D3D_OK;
}

HRESULT IDirect3DVertexDeclaration9::GetDeclaration(D3DVERTEXELEMENT9* pDecl, UINT* pNumElements) {
    if (!pNumElements) return D3DERR_INVALIDCALL;
    const auto& elements = static_cast<d3d9::VertexDeclaration*>(this)->elements();
    *pNumElements = UINT(elements.size() + 1);
    // The count includes the end marker, so pDecl needs room for one entry more than elements()
    // holds; a first call with a null pDecl tells the caller how many.
    if (pDecl) {
        std::copy(elements.begin(), elements.end(), pDecl);
        pDecl[elements.size()] = d3d9::kEnd;
    }
    return D3D_OK;
}
