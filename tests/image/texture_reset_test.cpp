// The engine's first set-up starts from an empty texture manager: the device
// code empties it through the hook that RegisterImageHooks fills.
#include "../engine/engine_device_fixture.h"

#include "image/image_hooks.h"
#include "image/texture_manager.h"

namespace {

TEST_F(EngineDeviceTest, FirstInitEmptiesTheTextureManager) {
    RegisterImageHooks();                        // as the program's start-up does
    ASSERT_NE(engine->textureManager, nullptr);  // the engine makes its managers at construction
    ASSERT_NE(engine->textureManager->AddSlot(5), nullptr);
    ASSERT_NE(engine->textureManager->AddSlot(5), nullptr);  // the displaced object stays listed
    ASSERT_EQ(engine->textureManager->textures.count, 2);

    ASSERT_EQ(Start(), 1);

    EXPECT_FALSE(engine->textureManager->IsSlotUsed(5));
    EXPECT_EQ(engine->textureManager->textures.count, 0);
    EXPECT_EQ(engine->textureManager->slots, nullptr);
}

}  // namespace
