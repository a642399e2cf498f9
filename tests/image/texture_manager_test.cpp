// Texture objects and the texture manager on the real software device: the
// texels written in each format, the mip chain, the format fallbacks under a
// device profile that refuses formats, a failed lock, and the slots' lives.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine_context.h"
#include "engine/engine_device.h"
#include "image/image_hooks.h"
#include "image/texture_manager.h"
#include "image/texture_pixels.h"
#include "platform/d3d9/device_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A pattern with distinct values in every channel.
Bytes Pattern(std::uint32_t w, std::uint32_t h) {
    // Four bytes per pixel. Values wrap modulo 256, and the i / 7 term keeps the steps from being
    // perfectly regular; the first pixel is 0, 37, 74, 111.
    Bytes pixels(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 37 + i / 7);
    return pixels;
}

// The raw texels of one level, row after row, as 32-bit values (16-bit formats
// widened).
std::vector<std::uint32_t> ReadLevel(IDirect3DTexture9* texture, UINT level) {
    D3DSURFACE_DESC desc{};
    // EXPECT rather than ASSERT, because gtest's fatal checks can only be used in functions that
    // return void.
    EXPECT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Anything but the two 32-bit formats is read as 16 bits per texel, so a format of another
    // size must not be passed in.
    const bool wide = desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8;
    std::vector<std::uint32_t> texels;
    for (UINT y = 0; y < desc.Height; ++y) {
        // Rows are found through Pitch, which may be larger than the width times the texel size.
        const auto* row =
            static_cast<const std::uint8_t*>(locked.pBits) + std::size_t(y) * locked.Pitch;
        for (UINT x = 0; x < desc.Width; ++x)
            texels.push_back(wide ? reinterpret_cast<const std::uint32_t*>(row)[x]
                                  : reinterpret_cast<const std::uint16_t*>(row)[x]);
    }
    texture->UnlockRect(level);
    return texels;
}

// desc starts zeroed, so a failed call returns D3DFMT_UNKNOWN, which matches none of the expected
// formats.
D3DFORMAT LevelFormat(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    return desc.Format;
}

// Each test gets its own engine context on the device that the base fixture creates. The tests
// fill slots through the manager and then check the texture object, the texels and the count of
// live device objects.
class TextureManagerTest : public d3d9_test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        RegisterImageHooks();
        engine = std::make_unique<EngineContext>();
        engine->device = device;
        manager = engine->textureManager;
    }

    // Swaps in a device that follows the given profile. The engine lets go of the old pointer
    // first and takes up the new one afterwards. The manager is kept, so callers destroy its
    // textures beforehand; otherwise they would belong to the device being replaced.
    void UseProfile(const device_testing::Profile& profile) {
        engine->device = nullptr;
        create(profile);
        engine->device = device;
    }

    // The order matters: textures are released while the device still exists, then the managers
    // are freed, then the context that held them, and the device goes last with the base fixture.
    void TearDown() override {
        manager->DestroyAll();
        engine->secondTextureManager->DestroyAll();
        FreeTextureManagers(*engine);
        engine.reset();
        DeviceTest::TearDown();
    }

    std::unique_ptr<EngineContext> engine;
    // Borrowed from the engine and not owned here; it is invalid once TearDown has freed the
    // managers.
    TextureManager* manager = nullptr;
};

TEST_F(TextureManagerTest, WritesResampledTexelsAsArgb) {
    const Bytes src = Pattern(3, 2);
    // The arguments are the slot, the texture's size, the source with its size, and the flags.
    // Going from 3 x 2 to 2 x 4 shrinks one side and stretches the other, so swapped sides would
    // show.
    manager->CreateSlotTexture(5, 2, 4, src.data(), 3, 2, 0);
    TextureObject* object = manager->GetSlotTexture(5);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->GetDeviceTexture(), nullptr);
    EXPECT_EQ(object->formatResult, kFormatX8R8G8B8);
    EXPECT_EQ(LevelFormat(object->texture), D3DFMT_X8R8G8B8);
    EXPECT_EQ(object->GetDeviceTexture()->GetLevelCount(), 1u);
    EXPECT_EQ(object->width, 2u);
    EXPECT_EQ(object->height, 4u);
    EXPECT_EQ(object->maxSide, 4u);
    EXPECT_EQ(object->slotId, 5);

    Bytes expected(2 * 4 * 4);
    // The expected texels come from the same resampling and packing helpers, so this checks how
    // the manager combines them and lays out the rows, not the helpers' own arithmetic. The unused
    // top byte of X8R8G8B8 is compared too.
    ResampleNearest(src.data(), 3, 2, expected.data(), 2, 4);
    std::vector<std::uint32_t> packed;
    for (std::size_t i = 0; i < expected.size(); i += 4) packed.push_back(PackArgb32(&expected[i]));
    EXPECT_EQ(ReadLevel(object->texture, 0), packed);
}

TEST_F(TextureManagerTest, MipChainHoldsLevelZeroHalvedAgainAndAgain) {
    const Bytes src = Pattern(256, 64);
    manager->CreateSlotTexture(0, 256, 64, src.data(), 256, 64, TEXFLAG_MIPMAPS | TEXFLAG_CLAMP);
    TextureObject* object = manager->GetSlotTexture(0);
    ASSERT_NE(object->texture, nullptr);
    EXPECT_EQ(object->mipChain, 1u);
    EXPECT_EQ(object->clamp, 1u);
    // The chain ends when the smaller side reaches 1: 256 x 64, 128 x 32, 64 x 16, 32 x 8, 16 x 4,
    // 8 x 2 and 4 x 1 make seven levels.
    ASSERT_EQ(object->texture->GetLevelCount(), 7u);
    D3DSURFACE_DESC last{};
    object->texture->GetLevelDesc(6, &last);
    EXPECT_EQ(last.Width, 4u);
    EXPECT_EQ(last.Height, 1u);

    // HalveImage returns an array the caller owns, so it goes into a unique_ptr for arrays.
    std::unique_ptr<std::uint8_t[]> image(HalveImage(src.data(), 256, 64, 4));
    std::uint32_t w = 128, h = 32;
    for (UINT level = 1; level < 7; ++level, w /= 2, h /= 2) {
        std::vector<std::uint32_t> packed;
        for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
            packed.push_back(PackArgb32(&image[i * 4]));
        EXPECT_EQ(ReadLevel(object->texture, level), packed) << "level " << level;
        // The next level is made from the one just checked, not from the source. The argument is
        // evaluated before reset frees the old array, so HalveImage still reads live memory.
        image.reset(HalveImage(image.get(), w, h, 4));
    }

    // A smaller side of 1 leaves no room for a chain.
    manager->CreateSlotTexture(1, 256, 1, src.data(), 256, 1, TEXFLAG_MIPMAPS);
    ASSERT_NE(manager->GetSlotTexture(1)->texture, nullptr);
    EXPECT_EQ(manager->GetSlotTexture(1)->texture->GetLevelCount(), 1u);
}

// The setting T32 chooses the path: 0 gives 16-bit textures and 1 gives 32-bit ones. It is read
// when a texture is created, so changing it between calls is enough.
TEST_F(TextureManagerTest, SixteenBitPathDithersAndPacks) {
    *engine->settings.GetRef("T32") = 0;
    const Bytes src(2 * 2 * 4, 1);  // red, green, blue 1: level 1 rounds up at even, even only
    manager->CreateSlotTexture(2, 2, 2, src.data(), 2, 2, TEXFLAG_DITHER);
    TextureObject* object = manager->GetSlotTexture(2);
    ASSERT_NE(object->texture, nullptr);
    EXPECT_EQ(object->formatResult, kFormatR5G6B5);
    // Only the texel at 0, 0 is raised to the lowest step of each channel, which gives 2048 + 32 +
    // 1 = 2081 in 5-6-5 layout; the other three stay 0.
    EXPECT_EQ(ReadLevel(object->texture, 0),
              (std::vector<std::uint32_t>{(1u << 11) | (1u << 5) | 1u, 0, 0, 0}));

    manager->CreateSlotTexture(2, 2, 2, src.data(), 2, 2, 0);  // no dither: the low bits drop
    EXPECT_EQ(ReadLevel(manager->GetSlotTexture(2)->texture, 0),
              (std::vector<std::uint32_t>{0, 0, 0, 0}));

    // The 32-bit path ignores the dither flag.
    *engine->settings.GetRef("T32") = 1;
    manager->CreateSlotTexture(3, 2, 2, src.data(), 2, 2, TEXFLAG_DITHER);
    // All four source bytes are 1, alpha included, so an undithered texel has 1 in each byte.
    EXPECT_EQ(ReadLevel(manager->GetSlotTexture(3)->texture, 0)[0], 0x01010101u);
}

// The table spells out the order of attempts. Opaque 32-bit textures try X8R8G8B8, then A8R8G8B8;
// opaque 16-bit ones try R5G6B5, X1R5G5B5, then A4R4G4B4. With TEXFLAG_ALPHA there is a single
// candidate on each path, because a format without alpha bits would lose the data.
TEST_F(TextureManagerTest, FallsBackThroughTheFormatsTheDeviceRefuses) {
    struct Case {
        bool sixteen;
        std::uint32_t flags;
        std::vector<D3DFORMAT> refused;
        std::int32_t result;
        D3DFORMAT format;  // D3DFMT_UNKNOWN: no texture
    };
    const Case cases[] = {
        {false, 0, {}, kFormatX8R8G8B8, D3DFMT_X8R8G8B8},
        {false, 0, {D3DFMT_X8R8G8B8}, kFormatA8R8G8B8, D3DFMT_A8R8G8B8},
        {false, TEXFLAG_ALPHA, {}, kFormatA8R8G8B8, D3DFMT_A8R8G8B8},
        {false, TEXFLAG_ALPHA, {D3DFMT_A8R8G8B8}, kFormatNone32, D3DFMT_UNKNOWN},  // never X8R8G8B8
        {false, 0, {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}, kFormatNone32, D3DFMT_UNKNOWN},
        {true, 0, {}, kFormatR5G6B5, D3DFMT_R5G6B5},
        {true, 0, {D3DFMT_R5G6B5}, kFormatX1R5G5B5, D3DFMT_X1R5G5B5},
        {true, 0, {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}, kFormatA4R4G4B4, D3DFMT_A4R4G4B4},
        {true, TEXFLAG_ALPHA, {}, kFormatA4R4G4B4, D3DFMT_A4R4G4B4},
        {true, TEXFLAG_ALPHA, {D3DFMT_A4R4G4B4}, kFormatNone16, D3DFMT_UNKNOWN},
        {true, 0, {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4}, kFormatNone16, D3DFMT_UNKNOWN},
    };
    const Bytes src = Pattern(4, 4);
    for (const Case& c : cases) {
        // Must come before UseProfile replaces the device, so that no texture from the previous
        // case outlives the device it was made on.
        manager->DestroyAll();
        device_testing::Profile profile;
        profile.refused_formats = c.refused;
        UseProfile(profile);
        *engine->settings.GetRef("T32") = c.sixteen ? 0 : 1;
        manager->CreateSlotTexture(9, 4, 4, src.data(), 4, 4, c.flags);
        TextureObject* object = manager->GetSlotTexture(9);
        ASSERT_NE(object, nullptr);  // the slot is occupied either way
        EXPECT_EQ(object->formatResult, c.result)
            << c.sixteen << " " << c.flags << " " << c.refused.size();
        if (c.format == D3DFMT_UNKNOWN) {
            EXPECT_EQ(object->texture, nullptr);
        } else {
            ASSERT_NE(object->texture, nullptr);
            EXPECT_EQ(LevelFormat(object->texture), c.format);
        }
    }
}

// A refused size or a failed lock still fills the slot with an object, but one without a texture.
// Its result is the "none" value of the current path, even when the device had accepted the format
// and only the lock failed.
TEST_F(TextureManagerTest, RefusedSizesAndAFailedLockLeaveNoTexture) {
    const Bytes src = Pattern(4, 4);
    struct Case {
        std::int32_t w, h, srcW, srcH;
        bool failLock;
    };
    const Case cases[] = {
        {0, 4, 4, 4, false}, {4, 0, 4, 4, false},  {4, 4, 0, 4, false},
        {4, 4, 4, 0, false}, {-4, 4, 4, 4, false}, {4, 4, 4, 4, true},
    };
    for (bool sixteen : {false, true}) {
        *engine->settings.GetRef("T32") = sixteen ? 0 : 1;
        for (const Case& c : cases) {
            // Armed just before the call it is meant for, as it affects the next texture lock; the
            // other cases are refused for their size.
            if (c.failLock) device_testing::fail_next_texture_lock();
            manager->CreateSlotTexture(1, c.w, c.h, src.data(), c.srcW, c.srcH, TEXFLAG_MIPMAPS);
            TextureObject* object = manager->GetSlotTexture(1);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->texture, nullptr)
                << c.w << " x " << c.h << " from " << c.srcW << " x " << c.srcH;
            EXPECT_EQ(object->formatResult, sixteen ? kFormatNone16 : kFormatNone32);
            // Zero also shows that a texture created before its lock failed was released again and
            // not left behind.
            EXPECT_EQ(device_testing::live_objects(D3DPOOL_MANAGED), 0u);
        }
    }
}

// Releasing the device texture and freeing the object are separate steps. Replacing a slot does
// the first at once, while the old object stays in the manager's list until DestroyAll.
TEST_F(TextureManagerTest, ReplacingASlotReleasesAtOnceAndFreesAtDestroyAll) {
    const Bytes src = Pattern(2, 2);
    manager->CreateSlotTexture(4, 2, 2, src.data(), 2, 2, 0);
    TextureObject* first = manager->GetSlotTexture(4);
    manager->CreateSlotTexture(4, 2, 2, src.data(), 2, 2, 0);
    TextureObject* second = manager->GetSlotTexture(4);
    EXPECT_NE(first, second);
    // Reading through the old pointer is valid here only because the replaced object is still in
    // the list.
    EXPECT_EQ(first->texture, nullptr);  // released, still listed
    EXPECT_EQ(manager->textures.count, 2);
    EXPECT_EQ(device_testing::live_objects(D3DPOOL_MANAGED), 1u);

    manager->RemoveGroup();  // the slot's object only
    EXPECT_FALSE(manager->IsSlotUsed(4));
    // The one left is the replaced object, which no slot refers to any more, so RemoveGroup does
    // not reach it.
    EXPECT_EQ(manager->textures.count, 1);
    EXPECT_EQ(device_testing::live_objects(D3DPOOL_MANAGED), 0u);

    manager->DestroyAll();
    EXPECT_EQ(manager->textures.count, 0);
    EXPECT_EQ(manager->textures.head, nullptr);
    // DestroyAll drops the slot table as well as the list, so the calls after it have to cope with
    // a null table, and the next CreateSlotTexture has to make a new one.
    EXPECT_EQ(manager->slots, nullptr);
    manager->RemoveGroup();  // no table: nothing to do
    EXPECT_FALSE(manager->IsSlotUsed(4));
    EXPECT_EQ(manager->GetSlotTexture(4), nullptr);

    // Filled again after DestroyAll, through the hook the engine's device code calls.
    manager->CreateSlotTexture(0, 2, 2, src.data(), 2, 2, 0);
    // 0 and 2047 are the first and last valid slots, so the rebuilt table must have its full size.
    manager->CreateSlotTexture(2047, 2, 2, src.data(), 2, 2, 0);
    EXPECT_TRUE(manager->IsSlotUsed(0));
    EXPECT_TRUE(manager->IsSlotUsed(2047));
    ASSERT_NE(EngineHooks().destroyAllTextures, nullptr);
    EngineHooks().destroyAllTextures(*manager);
    EXPECT_EQ(manager->slots, nullptr);
    EXPECT_EQ(manager->textures.count, 0);
    EXPECT_EQ(device_testing::live_objects(D3DPOOL_MANAGED), 0u);
}

// Valid slots run from 0 to 2047. The values just outside and the two extremes of a 32-bit integer
// must be turned away by each call that takes a slot, before the table is indexed.
TEST_F(TextureManagerTest, SlotIdsOutsideTheTableMakeNoObject) {
    const Bytes src = Pattern(2, 2);
    // The lowest value is written as a subtraction because 2147483648 does not fit in an int, so
    // negating that literal would not give an int.
    for (std::int32_t slot : {-1, 2048, -2147483647 - 1, 2147483647}) {
        EXPECT_EQ(manager->AddSlot(slot), nullptr);
        manager->CreateSlotTexture(slot, 2, 2, src.data(), 2, 2, 0);
        EXPECT_FALSE(manager->IsSlotUsed(slot));
        EXPECT_EQ(manager->GetSlotTexture(slot), nullptr);
        manager->RemoveSlot(slot);
    }
    // No object was added to the list either, so a refused slot leaves nothing for DestroyAll to
    // free.
    EXPECT_EQ(manager->textures.count, 0);
}

TEST_F(TextureManagerTest, RemovingFromTheListKeepsSlotsAndCursorSound) {
    const Bytes src = Pattern(2, 2);
    // Created in this order, slot 10 is at the head of the list, 11 in the middle and 12 at the
    // tail.
    for (std::int32_t slot : {10, 11, 12})
        manager->CreateSlotTexture(slot, 2, 2, src.data(), 2, 2, 0);

    manager->RemoveSlot(11);  // the middle: the cursor moves to its successor
    EXPECT_EQ(manager->textures.cursor, manager->textures.tail);
    EXPECT_EQ(manager->textures.count, 2);
    manager->RemoveSlot(10);  // the head
    EXPECT_EQ(manager->textures.cursor, manager->textures.head);
    // A list node holds its texture object by value and the slot points into the node, so removing
    // other nodes must not move it.
    EXPECT_EQ(&manager->textures.head->value, manager->GetSlotTexture(12));

    // Freeing the tail empties the slot that named it: no slot is left dangling.
    manager->RemoveLast();
    EXPECT_FALSE(manager->IsSlotUsed(12));
    EXPECT_EQ(manager->textures.count, 0);
    EXPECT_EQ(manager->textures.head, nullptr);
    EXPECT_EQ(manager->textures.tail, nullptr);
    EXPECT_EQ(device_testing::live_objects(D3DPOOL_MANAGED), 0u);
    manager->RemoveSlot(12);  // empty: nothing
}

}  // namespace
