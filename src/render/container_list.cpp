// The lost-device walkers of the container list.
#include "render/container_list.h"

#include <cstring>

#include "engine/engine_log.h"
#include "platform/d3d9/d3d9_api.h"
#include "render/container_effect_calls.h"
#include "render/vertex_buffer_container.h"

namespace {

// Takes containers through a device reset by walking one global list four times: effects are told
// of the loss, buffers are released, buffers are made again, effects are told of the reset. A
// released buffer's pointer becomes null, and that null is what tells the restore step to create
// the buffer anew; vertices and indices are then refilled from their system copies. The walks
// share the list's single cursor, so nothing called inside a loop may start another walk of the
// list.
bool HasOwnEffect(const VertexBufferContainer& container) {
    return (container.flags & CF_OWN_EFFECT) != 0 && container.effect != nullptr;
}

void ReleaseBuffer(auto*& buffer) {
    if (buffer != nullptr) buffer->Release();
    buffer = nullptr;
}

}  // namespace

void SuspendContainerEffects(IDirect3DDevice9* device) {
    for (auto* node = g_containerList.First(); node != nullptr; node = g_containerList.Next()) {
        VertexBufferContainer& container = *node->value;
        if (container.device == device && HasOwnEffect(container))
            ContainerEffectLost(container.effect);
    }
}

void ReleaseAllContainers(IDirect3DDevice9* device) {
    if (g_logEnabled) WriteLog("vertex buffer container release");
    for (auto* node = g_containerList.First(); node != nullptr; node = g_containerList.Next()) {
        VertexBufferContainer& container = *node->value;
        if (container.device != device) continue;
        // Unlocking comes first, while the buffers still exist. Direct3D 9 refuses a reset as long
        // as default-pool resources are alive, so each buffer has to go.
        container.UnlockVertices();
        container.UnlockIndices();
        ReleaseBuffer(container.indexBuffer);
        ReleaseBuffer(container.vertexBuffer);
        // Only the entries are released; the array stays, so that the restore step can fill it
        // again.
        for (std::int32_t m = 0; m < container.morphCount && container.morphTargets; ++m)
            ReleaseBuffer(container.morphTargets[m]);
    }
}

void RestoreAllContainers(IDirect3DDevice9* device) {
    for (auto* node = g_containerList.First(); node != nullptr; node = g_containerList.Next()) {
        VertexBufferContainer& container = *node->value;
        if (container.device != device || device == nullptr) continue;
        // Bit 32 gives the skinned argument and the low four bits the base code: format code 39
        // gives skinned 1 and baseCode 7.
        const std::uint32_t skinned = (container.formatCode & 32) ? 1 : 0;
        const std::uint32_t baseCode = container.formatCode & 15;
        if (container.vertexBuffer == nullptr &&
            CreateVertexBufferForFormat(container.vertexCount, device, &container.vertexBuffer,
                                        skinned, baseCode, 1, container.dynamic)) {
            container.LockVertices();
            // Either pointer may be null, when the lock failed or no system copy is kept; the new
            // buffer then stays unfilled.
            if (container.lockedVertices != nullptr && container.systemVertices != nullptr)
                std::memcpy(container.lockedVertices, container.systemVertices,
                            std::size_t(container.stride) * container.vertexCount);
            container.UnlockVertices();
        }
        const D3DFORMAT format = container.indexSize == 2 ? D3DFMT_INDEX16 : D3DFMT_INDEX32;
        // An empty index list gets no buffer. With 300 indices of 2 bytes the buffer is 600 bytes
        // of D3DFMT_INDEX16. After a failed creation the pointer is still null, so a later restore
        // tries again.
        if (container.indexBuffer == nullptr && container.indexCount != 0 &&
            SUCCEEDED(device->CreateIndexBuffer(container.indexCount * container.indexSize, 0,
                                                format, D3DPOOL_DEFAULT, &container.indexBuffer,
                                                nullptr))) {
            container.LockIndices();
            if (container.lockedIndices != nullptr && container.systemIndices != nullptr)
                std::memcpy(container.lockedIndices, container.systemIndices,
                            std::size_t(container.indexCount) * container.indexSize);
            container.UnlockIndices();
        }
        // Morph targets have no system copy: they come back empty.
        for (std::int32_t m = 0; m < container.morphCount && container.morphTargets; ++m)
            if (container.morphTargets[m] == nullptr)
                CreateVertexBufferForFormat(container.vertexCount, device,
                                            &container.morphTargets[m], skinned, baseCode, 1,
                                            container.dynamic);
    }
}

// Picks containers by the same test as SuspendContainerEffects, so an effect told of the loss is
// also told of the reset, as long as its flag and device stay unchanged in between.
void ResumeContainerEffects(IDirect3DDevice9* device) {
    for (auto* node = g_containerList.First(); node != nullptr; node = g_containerList.Next()) {
        VertexBufferContainer& container = *node->value;
        if (container.device == device && HasOwnEffect(container))
            ContainerEffectReset(container.effect);
    }
}
