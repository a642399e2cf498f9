/*
 * Checks what an EngineContext holds straight after construction and what freeing its texture
 * managers does, without a window or a device. Each test gets its own engine from NewEngine, whose
 * pointer type frees the managers and then the object. The construction tests read the settings
 * list, plain fields, light slots, dynamic containers and manager links, so a changed default in
 * the engine has to be changed here too. The last test fills the managers by hand and frees them
 * twice.
 */
#include "engine/engine_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The engine object is large (1024 lights among its members): keep it on the
// heap, and free its texture managers as the process teardown would.
struct EngineDeleter {
    void operator()(EngineContext* engine) const {
        // This has to run while the engine still exists, because it works on the engine's own
        // pointers and sets them to null.
        FreeTextureManagers(*engine);
        delete engine;
    }
};
using EnginePtr = std::unique_ptr<EngineContext, EngineDeleter>;

EnginePtr NewEngine() {
    return EnginePtr(new EngineContext);
}

TEST(EngineContext, SettingsStartWithTheDefaultKeysInOrder) {
    // The list is compared as a sequence, so the order counts as well as the values. Keys differ
    // by case: "D" is 256 while "d" is 1.
    const std::vector<std::pair<std::string, int>> expected = {
        {"PC", 1},  {"B", 1}, {"H", 1}, {"I", 0},
        {"J", 20},  {"K", 1}, {"L", 1}, {"Q", 1},
        {"M", 1},   {"N", 0}, {"O", 0}, {"P", 0},
        {"R", 1},   {"T", 0}, {"S", 0}, {"U", 0},
        {"W", 0},   {"X", 0}, {"Y", 0}, {"Z", 0},
        {"D", 256}, {"a", 0}, {"c", 0}, {"b", 0},
        {"E", 1},   {"G", 0}, {"F", 0}, {"d", 1},
        {"e", 1},   {"V", 1}, {"A", 0}, {"Pixel Shaders 2.0", 0},
    };
    EnginePtr engine = NewEngine();
    std::vector<std::pair<std::string, int>> actual;
    for (auto* node = engine->settings.head; node != nullptr; node = node->next) {
        // A key renamed without its stored hash would show up here.
        EXPECT_EQ(node->value.hash, HashKey(node->value.name));
        actual.emplace_back(node->value.name, node->value.value);
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(engine->settings.count, 32);
    EXPECT_EQ(engine->settings.Get("J"), 20);
    EXPECT_EQ(engine->settings.Get("D"), 256);
    // A missing key reads as -666. "T" exists and "T32" does not, so a lookup that matched only
    // the first letter would fail here.
    EXPECT_EQ(engine->settings.Get("T32"), -666);
    EXPECT_EQ(engine->settings.Get("Stencil : Replace at End"), -666);
}

TEST(EngineContext, ConstructsWithItsStartingValues) {
    EnginePtr engine = NewEngine();
    const EngineContext& e = *engine;
    EXPECT_EQ(e.boundTexture0, -555);
    EXPECT_EQ(e.boundTexture1, -555);
    EXPECT_EQ(e.adapter, -1);
    // Surface 0 starts at half the base side of 256, the others at the whole of it.
    EXPECT_EQ(e.secondarySize[0], 128);
    for (int i = 1; i < kSecondarySurfaceCount; ++i) EXPECT_EQ(e.secondarySize[i], 256) << i;
    EXPECT_EQ(e.secondarySizesSet, 0);
    EXPECT_EQ(e.secondaryBaseSize, 256);
    EXPECT_EQ(e.textureIdOffsetC, 1);
    EXPECT_EQ(e.textureIdOffsetA, 0);
    EXPECT_EQ(e.specularEnabled, 1);
    EXPECT_EQ(e.stencilEnabled, 0);
    EXPECT_EQ(e.stage0Op, 4);
    EXPECT_EQ(e.stage1Op, 4);
    EXPECT_EQ(e.width, 1024);
    EXPECT_EQ(e.height, 768);
    EXPECT_EQ(e.aspectScale, 1.0f);
    EXPECT_EQ(e.focalLength, 768.0f);
    EXPECT_EQ(e.nearPlane, 0.1f);
    EXPECT_EQ(e.farPlane, 3000.0f);
    EXPECT_EQ(e.device, nullptr);
    EXPECT_EQ(e.d3d, nullptr);
    EXPECT_EQ(e.quadBatch, nullptr);
    EXPECT_EQ(e.quadBatchCount, 0);
    for (ID3DXEffect* effect : e.builtinEffects) EXPECT_EQ(effect, nullptr);
    // In a flat 4 by 4 matrix the diagonal sits at 0, 5, 10 and 15, the multiples of 5, so this
    // expects the identity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(e.baseMatrix.m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(e.ambient.x, 0.0f);
    EXPECT_EQ(e.batchKeyList.count, 0);
    EXPECT_EQ(e.batchKeyList.cachedIndex, -1);
    EXPECT_EQ(engine->batchKeyList.GetAt(0), nullptr);
    for (int i = 0; i < kLightSlotCount; ++i) {
        // ASSERT stops at the first bad slot, where EXPECT could print a failure for each of the
        // many slots.
        ASSERT_EQ(e.lightDefined[i], 0) << i;
        ASSERT_EQ(e.lights[i].enabled, 0) << i;
        ASSERT_EQ(e.lights[i].falloff, 0.0f) << i;
    }
}

TEST(EngineContext, DynamicContainersStartEmpty) {
    EnginePtr engine = NewEngine();
    for (const VertexBufferContainer& container : engine->dynamicContainers) {
        EXPECT_EQ(container.flags, 0u);
        EXPECT_EQ(container.shadowLightIndex, -1);
        EXPECT_EQ(container.drawRanges.count, 0);
        EXPECT_EQ(container.drawRanges.cachedIndex, -1);
        for (const char* name : container.textureParamNames) EXPECT_EQ(name, nullptr);
        EXPECT_EQ(container.engine, nullptr);
        EXPECT_EQ(container.device, nullptr);
        EXPECT_EQ(container.vertexBuffer, nullptr);
        EXPECT_EQ(container.effect, nullptr);
    }
    EXPECT_EQ(engine->currentContainer, nullptr);
}

TEST(EngineContext, OwnsTwoEmptyTextureManagersBoundToIt) {
    EnginePtr engine = NewEngine();
    ASSERT_NE(engine->textureManager, nullptr);
    ASSERT_NE(engine->secondTextureManager, nullptr);
    EXPECT_NE(engine->textureManager, engine->secondTextureManager);
    // These arrays hold further copies of the two manager addresses, so freeing a manager has to
    // clear its copies too.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(engine->textureManagerRefs[i], engine->textureManager);
        EXPECT_EQ(engine->secondTextureManagerRefs[i], engine->secondTextureManager);
    }
    for (const TextureManager* manager : {engine->textureManager, engine->secondTextureManager}) {
        EXPECT_EQ(manager->engine, engine.get());
        EXPECT_EQ(manager->slots, nullptr);
        EXPECT_EQ(manager->textures.count, 0);
    }
}

TEST(EngineContext, FreeingTheManagersLeavesTheirTexturesUntouched) {
    EnginePtr engine = NewEngine();
    // Filled as the texture code fills a manager: a slot table and objects in
    // the list, one of them displaced from its slot. The texture pointers are
    // fake: freeing must forget them, never call into them.
    static unsigned char notATexture[64];
    // The static bytes are zero, so a virtual call through this pointer would fetch a null
    // function table and most likely crash the test.
    auto* fake = reinterpret_cast<IDirect3DTexture9*>(notATexture);
    TextureManager& manager = *engine->textureManager;
    // The trailing parentheses set the whole table to null, so only slots 3 and 7 end up filled.
    manager.slots = new TextureObject*[kTextureSlotCount]();
    // Slot 3 comes twice: the second object takes over the table entry, which leaves the first
    // reachable only through the list. Freeing by way of the slots would miss it.
    for (int slot : {3, 3, 7}) {
        TextureObject& object = manager.textures.Emplace()->value;
        object.slotId = slot;
        object.texture = fake;
        manager.slots[slot] = &object;
    }
    // This manager holds a texture but has no slot table, so freeing must also cope with null
    // slots.
    engine->secondTextureManager->textures.Emplace()->value.texture = fake;

    FreeTextureManagers(*engine);
    EXPECT_EQ(engine->textureManager, nullptr);
    EXPECT_EQ(engine->secondTextureManager, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(engine->textureManagerRefs[i], nullptr);
        EXPECT_EQ(engine->secondTextureManagerRefs[i], nullptr);
    }
    FreeTextureManagers(*engine);  // a second run finds nothing to free
}

}  // namespace
