// Texture objects and the slot table that owns them: the data that the engine
// object holds. A manager has 2048 numbered slots, each naming at most one
// texture object; the objects themselves live in the manager's list.
#pragma once

#include <cstdint>

#include "engine/engine_list.h"
#include "platform/d3d9/d3d9_types.h"

class EngineContext;

inline constexpr int kTextureSlotCount = 2048;

struct TextureObject {
    std::int32_t slotId = 0;
    std::uint32_t clamp = 0;        // 1: clamped addressing, 0: wrapped
    std::int32_t formatResult = 0;  // which texture format the creation used
    std::uint32_t maxSide = 0;      // the larger of width and height
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipChain = 0;  // 1 when a mip chain was asked for
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* texture = nullptr;  // null until created, after failure and after release
};

struct TextureManager {
    void SetEngine(EngineContext* newEngine) { engine = newEngine; }

    EngineList<TextureObject> textures;  // every live object, in creation order
    // Heap table of kTextureSlotCount entries (new[], zero-filled), made by the
    // first slot added; null before that. An empty slot is null.
    TextureObject** slots = nullptr;
    EngineContext* engine = nullptr;  // gives the device and the settings
};
