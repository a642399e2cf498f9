/*
 * Hands the engine's hook table a function that empties the texture manager passed to it.
 */
#include "image/image_hooks.h"

#include "engine/engine_device.h"
#include "image/texture_manager.h"

namespace {

void DestroyAllTextures(TextureManager& manager) {
    manager.DestroyAll();
}

}  // namespace

void RegisterImageHooks() {
    EngineHooks().destroyAllTextures = DestroyAllTextures;
}
