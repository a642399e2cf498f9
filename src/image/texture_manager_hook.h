// How the engine's device code empties a texture manager without linking the
// image library, which comes after it: the image library stores its
// TextureManager::DestroyAll here at static initialisation. The pointer is
// constant-initialised, so it reads null (nothing to destroy: no slot was
// ever added) in a program without the image library, and never reads an
// unset value during start-up.
#pragma once

struct TextureManager;

using TextureManagerDestroyAllHook = void (*)(TextureManager& manager);

inline constinit TextureManagerDestroyAllHook g_textureManagerDestroyAll = nullptr;

// DestroyAll on the manager through the hook; nothing without one or for null.
inline void DestroyAllTextures(TextureManager* manager) {
    if (manager != nullptr && g_textureManagerDestroyAll != nullptr) g_textureManagerDestroyAll(*manager);
}
