/*
 * Keeps two structures in step: a list that holds the texture objects and a table, made on first
 * use, of slot pointers into it. Adding appends an object and points the slot at it; creation then
 * fills that object. Removal clears the slot as well as the list node, since a pointer left behind
 * would name a freed object.
 */
#include "image/texture_manager.h"

#include "engine/engine_context.h"

TextureObject* TextureManager::AddSlot(std::int32_t slot) {
    if (!IsTextureSlotId(slot)) return nullptr;
    if (slots == nullptr) slots = new TextureObject*[kTextureSlotCount]();
    // A displaced object keeps its place in the list, without its texture.
    if (slots[slot] != nullptr) slots[slot]->Release();
    TextureObject* object = &textures.Emplace()->value;
    slots[slot] = object;
    object->slotId = slot;
    object->SetDevice(engine != nullptr ? engine->device : nullptr);
    return object;
}

void TextureManager::CreateSlotTexture(std::int32_t slot, std::int32_t width, std::int32_t height,
                                       const std::uint8_t* pixels, std::int32_t srcWidth,
                                       std::int32_t srcHeight, std::uint32_t flags) {
    TextureObject* object = AddSlot(slot);
    if (object == nullptr) return;
    const std::uint32_t alpha = flags & TEXFLAG_ALPHA;
    // Dividing the masked value by its flag gives 1 or 0, which the creation code needs: it
    // compares mip and dither with 1. Alpha stays as masked, being tested only against 0.
    const std::uint32_t clamp = (flags & TEXFLAG_CLAMP) / TEXFLAG_CLAMP;
    const std::uint32_t mip = (flags & TEXFLAG_MIPMAPS) / TEXFLAG_MIPMAPS;
    const std::uint32_t dither = (flags & TEXFLAG_DITHER) / TEXFLAG_DITHER;
    // "T32" is no default setting: it reads absent, and so non-zero, unless
    // someone has stored 0 under it.
    const bool thirtyTwoBits = engine == nullptr || engine->settings.Get("T32") != 0;
    if (thirtyTwoBits) {
        object->Create32(width, height, pixels, srcWidth, srcHeight, alpha, clamp, mip, dither);
    } else {
        object->Create16(width, height, pixels, srcWidth, srcHeight, alpha, clamp, mip, dither);
    }
}

void TextureManager::RemoveSlot(std::int32_t slot) {
    TextureObject* object = GetSlotTexture(slot);
    if (object == nullptr) return;
    object->Release();
    textures.cachedIndex = -1;
    // The search is by address, so a displaced object with the same slotId is not taken instead.
    auto* node =
        textures.FindIf([object](const TextureObject& candidate) { return &candidate == object; });
    if (node != nullptr) textures.RemoveNode(node);
    slots[slot] = nullptr;
}

void TextureManager::RemoveLast() {
    if (textures.tail != nullptr) {
        TextureObject* object = &textures.tail->value;
        // A displaced object still carries its old slotId. Comparing pointers keeps its removal
        // from emptying a slot that now names a newer object.
        if (slots != nullptr && IsTextureSlotId(object->slotId) && slots[object->slotId] == object)
            slots[object->slotId] = nullptr;
    }
    textures.RemoveLast();
}

void TextureManager::RemoveGroup() {
    if (slots == nullptr) return;
    for (std::int32_t slot = 0; slot < kTextureSlotCount; ++slot) {
        if (slots[slot] != nullptr) RemoveSlot(slot);
    }
}

void TextureManager::DestroyAll() {
    // Must run before the table is deleted, because RemoveSlot looks up and clears entries in it.
    RemoveGroup();
    delete[] slots;
    slots = nullptr;
    textures.Clear();  // the displaced objects, head to tail
}
