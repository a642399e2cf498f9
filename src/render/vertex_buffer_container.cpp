// Vertex buffer container: creation in the two pool modes, locking, the
// per-vertex setters and destruction.
#include "render/vertex_buffer_container.h"

#include <cstring>
#include <limits>
#include <new>

#include "engine/engine_context.h"
#include "engine/engine_device.h"
#include "fxscript/effect_compiler.h"
#include "platform/d3d9/d3d9_api.h"
#include "render/container_effect_calls.h"
#include "render/container_list.h"
#include "render/vertex_layouts.h"

namespace {

// With 65536 vertices the highest index is 65535, the last value a 16-bit index can hold, so the
// limit itself still counts as small enough.
constexpr std::uint32_t kLargestSixteenBitVertexCount = 65536;
// Direct3D 9 accepts a discarding lock only on a buffer made with D3DUSAGE_DYNAMIC. LockVertices
// therefore uses these flags only when a system copy exists and `dynamic` is set, the same pair of
// conditions that gave the buffer that usage.
constexpr DWORD kDiscardingLock = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK | D3DLOCK_NO_DIRTY_UPDATE;

// The base layout code the container's flags ask for; later flags override
// earlier ones.
std::uint32_t DeriveBaseCode(std::uint32_t flags) {
    std::uint32_t code = VF_PLAIN;
    if (flags & CF_DIFFUSE) code = VF_COLOR;
    // Adding one relies on each textured code directly following its untextured one, so VF_COLOR
    // must stay just before its textured form. CF_DIFFUSE with CF_TEX0 gives VF_COLOR + 1.
    if (flags & CF_TEX0) code = code + 1;
    if (flags & CF_TEX1) code = VF_TEX2;
    if (flags & CF_NORMAL) code = VF_NORMAL_TEX;
    if (flags & CF_TEX_SWAPPED) code = VF_TEX2_SWAPPED;
    // CF_TEX4 counts only together with both CF_TEX3 and CF_NORMAL. CF_TEX3 with CF_NORMAL alone
    // gives VF_TEX3, and the normal is dropped.
    if (flags & CF_TEX3)
        code = ((flags & CF_NORMAL) && (flags & CF_TEX4)) ? VF_NORMAL_COLOR_TEX4 : VF_TEX3;
    return code;
}

// One colour channel as a byte: truncated toward zero, saturated to 0..255.
std::uint32_t ChannelByte(float value) {
    // 0.5 scales to 127.5 and becomes 127, not 128.
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f)) return 0;  // also NaN
    // Converting a float beyond the integer's range is undefined in C++, so large values and
    // infinity must stop here, before the cast.
    if (scaled >= 255.0f) return 255;
    return static_cast<std::uint32_t>(scaled);
}

// Callers must widen to 64 bits before multiplying. 200,000,000 vertices of 32 bytes are
// 6,400,000,000 bytes, which is refused here but would wrap to 2,105,032,704 in 32-bit arithmetic.
bool FitsIn32Bits(std::uint64_t bytes) {
    return bytes <= std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

std::uint32_t GetVertexStride(std::uint32_t code) {
    return LayoutOfCode(code).stride;
}

std::uint32_t GetVertexFvf(std::uint32_t code) {
    return LayoutOfCode(code).fvf;
}

// `baseCode` comes without the skinned bit, which is added here from `skinned`. A request refused
// by the checks leaves `*out` untouched, so callers pass a pointer that is already null.
bool CreateVertexBufferForFormat(std::uint32_t vertexCount, IDirect3DDevice9* device,
                                 IDirect3DVertexBuffer9** out, std::uint32_t skinned,
                                 std::uint32_t baseCode, std::uint32_t defaultPool,
                                 std::uint32_t dynamic) {
    if (baseCode > VF_NORMAL_COLOR_TEX4 || device == nullptr || out == nullptr) return false;
    const VertexLayout layout = LayoutOfCode(baseCode + (skinned ? kSkinnedCodeBit : 0));
    const std::uint64_t length = std::uint64_t(vertexCount) * layout.stride;
    if (vertexCount == 0 || !FitsIn32Bits(length)) return false;
    DWORD usage = D3DUSAGE_WRITEONLY;
    // Direct3D 9 refuses D3DUSAGE_DYNAMIC in the managed pool, so `dynamic` has no effect unless
    // the default pool is chosen.
    if (defaultPool && dynamic) usage |= D3DUSAGE_DYNAMIC;
    const D3DPOOL pool = defaultPool ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    return SUCCEEDED(device->CreateVertexBuffer(static_cast<UINT>(length), usage, layout.fvf, pool,
                                                out, nullptr));
}

// Only the pointers change; existing buffers stay as they are. A null owner clears both, and the
// next creation then falls back to the global engine and device.
void VertexBufferContainer::AttachEngine(EngineContext* owner) {
    engine = owner;
    device = owner != nullptr ? owner->device : nullptr;
}

void VertexBufferContainer::Create(std::uint32_t newVertexCount, std::uint32_t newIndexCount) {
    CreateWithMorphTargets(newVertexCount, newIndexCount, 0);
}

// Nothing is returned: a failed device call shows only as a null buffer, with the counts still
// set. The flags must be in place beforehand, since layout, pool usage and morph targets are all
// derived from them here.
void VertexBufferContainer::CreateWithMorphTargets(std::uint32_t newVertexCount,
                                                   std::uint32_t newIndexCount,
                                                   std::int32_t newMorphCount) {
    if (engine == nullptr) engine = g_activeEngine;
    if (device == nullptr) device = g_activeDevice;

    // A second creation first gives back what the first one made, so that no
    // default-pool buffer is left behind to block a later Reset.
    ReleaseBuffersAndCopies();

    // Read once, so that the copies, the index width and the buffers of one creation agree on the
    // pool.
    const bool defaultPool = g_defaultPoolBuffers != 0;
    dynamic = (flags & CF_STATIC) ? 0 : 1;
    lockedVertices = nullptr;
    lockedIndices = nullptr;
    faceGrouped = 0;
    const std::uint32_t baseCode = DeriveBaseCode(flags);
    formatCode = baseCode + ((flags & CF_SKINNED) ? kSkinnedCodeBit : 0);
    stride = GetVertexStride(formatCode);
    // The vertex count decides the width, not the number of indices. Managed containers take
    // 4-byte indices at any size.
    indexSize = (defaultPool && newVertexCount <= kLargestSixteenBitVertexCount) ? 2 : 4;

    const std::uint64_t vertexBytes = std::uint64_t(newVertexCount) * stride;
    // Counted at 4 bytes even when indices take 2, so the later product `indexCount * indexSize`
    // cannot overflow. The largest count accepted is 1,073,741,823.
    const std::uint64_t indexBytes = std::uint64_t(newIndexCount) * 4;
    if (newVertexCount == 0 || newIndexCount == 0 || !FitsIn32Bits(vertexBytes) ||
        !FitsIn32Bits(indexBytes)) {
        // An empty or oversized request leaves a container with no buffers. One that an earlier
        // creation put in the list stays listed until Destroy.
        vertexCount = 0;
        indexCount = 0;
        morphCount = 0;
        return;
    }
    vertexCount = newVertexCount;
    indexCount = newIndexCount;
    morphCount = ((flags & CF_MORPH) && newMorphCount > 0) ? newMorphCount : 0;

    // The copies start zeroed, as the device's buffers do, so the two agree
    // even in bytes no setter has written.
    if (defaultPool) {
        systemVertices = new (std::nothrow) std::uint8_t[vertexBytes]();
        systemIndices = new (std::nothrow) std::uint8_t[std::uint64_t(indexCount) * indexSize]();
        if (systemVertices == nullptr || systemIndices == nullptr) {
            // One of the two allocations may have succeeded; this frees it.
            ReleaseBuffersAndCopies();
            vertexCount = indexCount = 0;
            morphCount = 0;
            return;
        }
    }

    // A repeated creation comes through here again without having left the list, because only
    // Destroy removes the container.
    g_containerList.AppendUnique(this);

    const std::uint32_t skinned = (flags & CF_SKINNED) ? 1 : 0;
    // The result is not tested: on failure `vertexBuffer` keeps the null set by the release above,
    // and LockVertices then does nothing.
    CreateVertexBufferForFormat(vertexCount, device, &vertexBuffer, skinned, baseCode,
                                defaultPool ? 1 : 0, dynamic);
    if (morphCount > 0) {
        // The trailing parentheses null each entry, so a target that could not be created is
        // skipped on release.
        morphTargets = new IDirect3DVertexBuffer9*[morphCount]();
        for (std::int32_t m = 0; m < morphCount; ++m)
            CreateVertexBufferForFormat(vertexCount, device, &morphTargets[m], skinned, baseCode,
                                        defaultPool ? 1 : 0, dynamic);
    }
    // The vertex buffer helper tests for a null device itself; this direct call needs its own
    // test.
    if (device != nullptr) {
        const D3DFORMAT format = indexSize == 2 ? D3DFMT_INDEX16 : D3DFMT_INDEX32;
        device->CreateIndexBuffer(indexCount * indexSize, 0, format,
                                  defaultPool ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &indexBuffer,
                                  nullptr);
    }
}

// Locks are not counted: a second call while locked does nothing, and one UnlockVertices ends the
// lock. After a failure `lockedVertices` stays null and the setters ignore their input.
void VertexBufferContainer::LockVertices() {
    if (vertexBuffer == nullptr || lockedVertices != nullptr) return;
    const bool refill = systemVertices != nullptr && dynamic;
    void* memory = nullptr;
    if (FAILED(vertexBuffer->Lock(0, 0, &memory, refill ? kDiscardingLock : D3DLOCK_NOSYSLOCK)) ||
        memory == nullptr)
        return;
    lockedVertices = static_cast<std::uint8_t*>(memory);
    // A discarding lock hands out undefined memory: present the current vertices.
    if (refill) std::memcpy(lockedVertices, systemVertices, std::size_t(stride) * vertexCount);
}

void VertexBufferContainer::UnlockVertices() {
    if (lockedVertices == nullptr) return;
    if (vertexBuffer != nullptr) vertexBuffer->Unlock();
    lockedVertices = nullptr;
}

// The index buffer is created without dynamic usage, so this lock keeps its contents and needs no
// refill from the copy.
void VertexBufferContainer::LockIndices() {
    if (indexBuffer == nullptr || lockedIndices != nullptr) return;
    void* memory = nullptr;
    if (FAILED(indexBuffer->Lock(0, 0, &memory, D3DLOCK_NOSYSLOCK))) return;
    lockedIndices = memory;
}

void VertexBufferContainer::UnlockIndices() {
    if (lockedIndices == nullptr) return;
    if (indexBuffer != nullptr) indexBuffer->Unlock();
    lockedIndices = nullptr;
}

// The vertex setters all end here, and a write without a lock, past the last vertex or to a field
// the layout lacks is silently dropped. With a stride of 32, offset 12 of vertex 3 is byte 108.
void VertexBufferContainer::WriteVertexBytes(std::uint32_t i, int offset, const void* bytes,
                                             std::uint32_t size) {
    if (lockedVertices == nullptr || i >= vertexCount || offset == kNoField) return;
    const std::size_t place = std::size_t(i) * stride + std::size_t(offset);
    std::memcpy(lockedVertices + place, bytes, size);
    // The copy must receive each write too, because the next discarding lock refills the whole
    // buffer from it.
    if (systemVertices != nullptr) std::memcpy(systemVertices + place, bytes, size);
}

void VertexBufferContainer::SetPosition(std::uint32_t i, const Vector3& p) {
    const float xyz[3] = {p.x, p.y, p.z};
    WriteVertexBytes(i, 0, xyz, sizeof xyz);
}

void VertexBufferContainer::SetNormal(std::uint32_t i, const Vector3& n) {
    const float xyz[3] = {n.x, n.y, n.z};
    WriteVertexBytes(i, LayoutOfCode(formatCode).normal, xyz, sizeof xyz);
}

void VertexBufferContainer::SetColor(std::uint32_t i, float r, float g, float b) {
    SetColorRgba(i, r, g, b, 1.0f);
}

void VertexBufferContainer::SetColorRgba(std::uint32_t i, float r, float g, float b, float a) {
    // Packed as Direct3D's ARGB colour: red 1, green 0.5, blue 0 and alpha 1 give 0xFFFF7F00.
    const std::uint32_t argb =
        (ChannelByte(a) << 24) | (ChannelByte(r) << 16) | (ChannelByte(g) << 8) | ChannelByte(b);
    WriteVertexBytes(i, LayoutOfCode(formatCode).color, &argb, sizeof argb);
}

void VertexBufferContainer::SetTexCoord0(std::uint32_t i, float u, float v) {
    const float uv[2] = {u, v};
    WriteVertexBytes(i, LayoutOfCode(formatCode).texCoord[0], uv, sizeof uv);
}

void VertexBufferContainer::SetTexCoord1(std::uint32_t i, float u, float v) {
    const float uv[2] = {u, v};
    WriteVertexBytes(i, LayoutOfCode(formatCode).texCoord[1], uv, sizeof uv);
}

void VertexBufferContainer::SetTexCoord2(std::uint32_t i, float u, float v) {
    const float uv[2] = {u, v};
    WriteVertexBytes(i, LayoutOfCode(formatCode).texCoord[2], uv, sizeof uv);
}

void VertexBufferContainer::SetTexCoord3(std::uint32_t i, float u, float v) {
    const float uv[2] = {u, v};
    WriteVertexBytes(i, LayoutOfCode(formatCode).texCoord[3], uv, sizeof uv);
}

// The offset is fixed rather than looked up, so without the layout test a weight would overwrite
// other fields of an unskinned vertex. Weight 2 lies 8 bytes past the first.
void VertexBufferContainer::SetBlendWeight(std::uint32_t i, std::uint32_t k, float w) {
    if (!LayoutOfCode(formatCode).skinned || k > 3) return;
    WriteVertexBytes(i, kBlendWeightOffset + 4 * int(k), &w, sizeof w);
}

void VertexBufferContainer::SetBlendIndex(std::uint32_t i, std::uint32_t k, std::uint8_t b) {
    if (!LayoutOfCode(formatCode).skinned || k > 3) return;
    WriteVertexBytes(i, kBlendIndexOffset + int(k), &b, sizeof b);
}

// Needs LockIndices first. Leftover indices form no triangle: 10 indices allow `t` from 0 to 2.
// The corners are not checked against the vertex count.
void VertexBufferContainer::SetTriangle(std::uint32_t t, std::uint32_t a, std::uint32_t b,
                                        std::uint32_t c) {
    if (lockedIndices == nullptr || t >= indexCount / 3) return;
    const std::size_t place = std::size_t(t) * 3 * indexSize;
    auto* locked = static_cast<std::uint8_t*>(lockedIndices) + place;
    auto* copy =
        systemIndices != nullptr ? static_cast<std::uint8_t*>(systemIndices) + place : nullptr;
    if (indexSize == 2) {
        // Values are cut to their low 16 bits, so 65536 would become 0; indices below the vertex
        // count always fit in this mode.
        const std::uint16_t narrow[3] = {std::uint16_t(a), std::uint16_t(b), std::uint16_t(c)};
        std::memcpy(locked, narrow, sizeof narrow);
        if (copy != nullptr) std::memcpy(copy, narrow, sizeof narrow);
    } else {
        const std::uint32_t wide[3] = {a, b, c};
        std::memcpy(locked, wide, sizeof wide);
        if (copy != nullptr) std::memcpy(copy, wide, sizeof wide);
    }
}

// Leaves every pointer null, so it can run repeatedly. The locks end first, while the buffers they
// belong to still exist.
void VertexBufferContainer::ReleaseBuffersAndCopies() {
    UnlockVertices();
    UnlockIndices();
    if (vertexBuffer != nullptr) vertexBuffer->Release();
    if (indexBuffer != nullptr) indexBuffer->Release();
    if (morphTargets != nullptr) {
        // `morphCount` must still be the count the array was made with, so creation calls this
        // before storing a new one.
        for (std::int32_t m = 0; m < morphCount; ++m)
            if (morphTargets[m] != nullptr) morphTargets[m]->Release();
        delete[] morphTargets;
    }
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    morphTargets = nullptr;
    morphCount = 0;
    delete[] systemVertices;
    // The array was allocated as bytes, and deleting it through a void pointer would be undefined.
    delete[] static_cast<std::uint8_t*>(systemIndices);
    systemVertices = nullptr;
    systemIndices = nullptr;
}

// Frees what the container holds but not the object itself, which can be created again afterwards.
void VertexBufferContainer::Destroy() {
    // Whatever exists goes, whether or not the effect compiled.
    ReleaseContainerEffect(effect);
    effect = nullptr;
    if (compiler != nullptr) {
        compiler->Clear();
        delete compiler;
        compiler = nullptr;
    }
    compileFailure = nullptr;
    ReleaseHeldTextures();

    ReleaseBuffersAndCopies();
    g_containerList.Remove(this);
    drawRanges.Clear();

    delete[] newToOld;
    newToOld = nullptr;
    // The link goes first, so that companions that point at each other stop.
    VertexBufferContainer* partner = companion;
    // If A and B are companions of each other, A clears its link and destroys B, B clears its own
    // and destroys A again, and that second pass finds no link and ends.
    companion = nullptr;
    if (partner != nullptr) partner->Destroy();
}
