// The slot table of image textures. A manager has 2048 numbered slots, each
// naming at most one texture object; the objects themselves live in the
// manager's list, in creation order. An object displaced from its slot by a
// new one stays in the list, without a texture, until DestroyAll.
#pragma once

#include <cstdint>

#include "engine/engine_list.h"
#include "image/texture_object.h"

class EngineContext;

inline constexpr int kTextureSlotCount = 2048;

inline bool IsTextureSlotId(std::int32_t slot) {
    return slot >= 0 && slot < kTextureSlotCount;
}

struct TextureManager {
    void SetEngine(EngineContext* newEngine) { engine = newEngine; }

    // A new object in the slot, with the engine's device; a texture already in
    // the slot is released. Null for a slot id outside 0 to 2047.
    TextureObject* AddSlot(std::int32_t slot);
    // AddSlot and the creation, on the path that the setting "T32" picks (the
    // 32-bit one unless the key is present with value 0).
    void CreateSlotTexture(std::int32_t slot, std::int32_t width, std::int32_t height,
                           const std::uint8_t* pixels, std::int32_t srcWidth,
                           std::int32_t srcHeight, std::uint32_t flags);
    bool IsSlotUsed(std::int32_t slot) const { return GetSlotTexture(slot) != nullptr; }
    TextureObject* GetSlotTexture(std::int32_t slot) const {
        return slots != nullptr && IsTextureSlotId(slot) ? slots[slot] : nullptr;
    }
    // Frees the slot's object and empties the slot; an empty slot is left alone.
    void RemoveSlot(std::int32_t slot);
    // Frees the object at the tail of the list (and empties its slot, should it
    // still name it).
    void RemoveLast();
    // RemoveSlot on every occupied slot, 0 to 2047.
    void RemoveGroup();
    // Frees everything: the manager is as after construction.
    void DestroyAll();

    EngineList<TextureObject> textures;  // every live object, in creation order
    // Heap table of kTextureSlotCount entries (new[], zero-filled), made by the
    // first slot added; null before that. An empty slot is null.
    TextureObject** slots = nullptr;
    EngineContext* engine = nullptr;  // gives the device and the settings
};
