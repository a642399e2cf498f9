/*
 * Turns a vertex layout code into the stride, FVF and byte offset of each field. A lookup copies
 * the base code's row from a constant table and returns it as it is, or, for a skinned code,
 * rewrites the copy: the position format changes, and the stride and every field present after the
 * position grow by kSkinBytes.
 */
#include "render/vertex_layouts.h"

#include "platform/d3d9/d3d9_types.h"

namespace {

// Twelve position bytes, then a four-byte colour: in rows built on this, what follows the colour
// starts at 16.
constexpr DWORD kXyzDiffuse = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr DWORD kXyzNormal = D3DFVF_XYZ | D3DFVF_NORMAL;

// The ten base layouts; position always at 0.
constexpr VertexLayout kBaseLayouts[10] = {
    {true, false, kXyzDiffuse | D3DFVF_TEX1, 24, 12, kNoField, {16, kNoField, kNoField, kNoField}},
    {true, false, kXyzDiffuse | D3DFVF_TEX1, 24, 12, kNoField, {16, kNoField, kNoField, kNoField}},
    {true, false, kXyzDiffuse, 16, 12, kNoField, {kNoField, kNoField, kNoField, kNoField}},
    {true, false, kXyzDiffuse | D3DFVF_TEX1, 24, 12, kNoField, {16, kNoField, kNoField, kNoField}},
    {true, false, kXyzDiffuse | D3DFVF_TEX2, 32, 12, kNoField, {16, 24, kNoField, kNoField}},
    {true, false, kXyzNormal | D3DFVF_TEX1, 32, kNoField, 12, {24, kNoField, kNoField, kNoField}},
    {true, false, kXyzDiffuse | D3DFVF_TEX2, 32, 12, kNoField, {16, 24, kNoField, kNoField}},
    {true, false, kXyzDiffuse | D3DFVF_TEX3, 40, 12, kNoField, {16, 24, 32, kNoField}},
    {true,
     false,
     kXyzNormal | D3DFVF_DIFFUSE | D3DFVF_TEX2,
     44,
     24,
     12,
     {28, 36, kNoField, kNoField}},
    {true, false, kXyzNormal | D3DFVF_DIFFUSE | D3DFVF_TEX4, 60, 24, 12, {28, 36, 44, 52}},
};

// An absent field must stay kNoField: -1 + 20 would give 19, which looks like a real offset.
int Shifted(int offset) {
    return offset == kNoField ? kNoField : offset + kSkinBytes;
}

}  // namespace

VertexLayout LayoutOfCode(std::uint32_t code) {
    const bool skinned = (code & kSkinnedCodeBit) != 0;
    const std::uint32_t base = code & ~kSkinnedCodeBit;
    // Codes 10, 42 and 64 all end here, since only bit 32 was cleared; the default layout has
    // valid false and stride 0.
    if (base >= 10) return {};
    VertexLayout layout = kBaseLayouts[base];
    if (!skinned) return layout;
    layout.skinned = true;
    // Five position slots (three coordinates, then weights), the last one
    // holding the four bone bytes.
    layout.fvf = (layout.fvf & ~D3DFVF_POSITION_MASK) | D3DFVF_XYZB5 | D3DFVF_LASTBETA_UBYTE4;
    layout.stride += kSkinBytes;
    // Code 37, for example, is base 5 skinned: stride 32 becomes 52, the normal moves from 12 to
    // 32, and the absent colour stays absent.
    layout.color = Shifted(layout.color);
    layout.normal = Shifted(layout.normal);
    for (int& offset : layout.texCoord) offset = Shifted(offset);
    return layout;
}
