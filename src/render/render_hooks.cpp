/*
 * Assigns the container list's suspend, release, restore and resume functions, plus a local
 * adapter for creation, to the engine's hook table.
 */
#include "render/render_hooks.h"

#include <cstdint>

#include "engine/engine_device.h"
#include "render/container_list.h"
#include "render/vertex_buffer_container.h"

namespace {

void CreateEngineContainer(VertexBufferContainer& container, int vertexCount, int indexCount) {
    // The casts below would turn -1 into 4294967295, so a negative count returns with the
    // container untouched; zero still reaches Create.
    if (vertexCount < 0 || indexCount < 0) return;
    container.Create(std::uint32_t(vertexCount), std::uint32_t(indexCount));
}

}  // namespace

void RegisterRenderHooks() {
    EngineSystemHooks& hooks = EngineHooks();
    hooks.suspendContainerEffects = SuspendContainerEffects;
    hooks.releaseAllContainers = ReleaseAllContainers;
    hooks.restoreAllContainers = RestoreAllContainers;
    hooks.resumeContainerEffects = ResumeContainerEffects;
    hooks.createContainer = CreateEngineContainer;
}
