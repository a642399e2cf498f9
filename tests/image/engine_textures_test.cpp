// The engine's texture operations on the real software device: normal maps,
// texture creation under the texture settings, and the binding rules of
// stages 0 and 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/engine_context.h"
#include "engine/engine_device.h"
#include "image/normal_map.h"
#include "image/texture_manager.h"
#include "platform/d3d9/device_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns the four bytes NormalTexel writes, so an expectation can compare a whole RGBA texel with
// one EXPECT_EQ.
Bytes Texel(std::uint8_t here, std::uint8_t right, std::uint8_t below, float scale) {
    Bytes rgba(4);
    NormalTexel(here, right, below, scale, rgba.data());
    return rgba;
}

TEST(NormalMap, TexelsFromTheHeightSteps) {
    EXPECT_EQ(Texel(90, 90, 90, 4.0f), (Bytes{128, 128, 255, 255}));  // flat
    // The step from here to the right is 255, a full height of 1, and scale 4 makes it x = 4.
    // Divided by the length sqrt(17), x is about 0.970 and z about 0.243, stored as 251 and 158,
    // with 128 standing for zero.
    EXPECT_EQ(Texel(0, 255, 0, 4.0f), (Bytes{251, 128, 158, 255}));   // (4, 0, 1) normalised
    EXPECT_EQ(Texel(255, 0, 255, 4.0f), (Bytes{4, 128, 158, 255}));   // (-4, 0, 1)
    // A higher neighbour below raises green just as a higher one to the right raises red.
    EXPECT_EQ(Texel(0, 0, 255, 4.0f), (Bytes{128, 251, 158, 255}));
    EXPECT_EQ(Texel(0, 255, 255, 0.0f), (Bytes{128, 128, 255, 255}));  // no relief at scale 0
    const float infinity = std::numeric_limits<float>::infinity();
    // A zero step times infinity is NaN in IEEE arithmetic, so this input can produce both
    // infinity and NaN; only alpha has a fixed expected value.
    Bytes wild = Texel(0, 255, 0, infinity);  // a non-finite scale still yields bytes
    EXPECT_EQ(wild[3], 255);
}

TEST(NormalMap, WrapsAtTheRightAndLowerEdges) {
    // Heights 0 everywhere but the first column of the first row.
    const Bytes heights = {255, 0, 0,  //
                           0,   0, 0};
    Bytes rgba(3 * 2 * 4);
    BuildNormalMap(heights.data(), 3, 2, 4.0f, rgba.data());
    // Cuts out one texel, four bytes in rows of three: (1, 1) starts at byte (1 * 3 + 1) * 4 = 16.
    auto at = [&](int x, int y) {
        return Bytes(rgba.begin() + (y * 3 + x) * 4, rgba.begin() + (y * 3 + x) * 4 + 4);
    };
    EXPECT_EQ(at(2, 0), Texel(0, 255, 0, 4.0f));  // the last column's right neighbour is the first
    EXPECT_EQ(at(0, 1), Texel(0, 0, 255, 4.0f));  // the last row's lower neighbour is the first
    EXPECT_EQ(at(0, 0), Texel(255, 0, 0, 4.0f));
    // Here the lower neighbour wraps to (1, 0), which is also 0, so the texel is flat.
    EXPECT_EQ(at(1, 1), (Bytes{128, 128, 255, 255}));
}

// Gives each test a fresh EngineContext on the device of the base fixture. The helpers read state
// back from the device itself, so the tests compare what was really bound with what the engine
// recorded.
class EngineTexturesTest : public d3d9_test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        engine = std::make_unique<EngineContext>();
        // The pointer comes from the base fixture, so its SetUp has to run first.
        engine->device = device;
    }

    void TearDown() override {
        // A stage holds a reference to its bound texture, so both are unbound first; otherwise the
        // textures would outlive the releases below.
        for (DWORD stage : {0u, 1u}) device->SetTexture(stage, nullptr);
        // Non-null only if a test created the surface; that reference is given up here.
        if (engine->secondaryTexture[0] != nullptr) engine->secondaryTexture[0]->Release();
        engine->textureManager->DestroyAll();
        FreeTextureManagers(*engine);
        // The engine goes before the base TearDown because it still holds the device pointer.
        engine.reset();
        DeviceTest::TearDown();
    }

    DWORD Sampler(DWORD stage, D3DSAMPLERSTATETYPE type) {
        DWORD value = 0;
        device->GetSamplerState(stage, type, &value);
        return value;
    }

    // GetTexture adds a reference, which is dropped at once. The result is borrowed, fit for
    // comparing while the texture stays bound or has another owner.
    IDirect3DBaseTexture9* Bound(DWORD stage) {
        IDirect3DBaseTexture9* texture = nullptr;
        device->GetTexture(stage, &texture);
        if (texture != nullptr) texture->Release();  // the stage keeps it
        return texture;
    }

    // Null for a slot without a texture object, so callers that use the result assert on it first.
    IDirect3DTexture9* SlotTexture(std::int32_t slot) {
        TextureObject* object = engine->textureManager->GetSlotTexture(slot);
        return object != nullptr ? object->GetDeviceTexture() : nullptr;
    }

    // Fills a square RGBA image with the byte 200. The cast makes the size product a size_t rather
    // than an int.
    void Make(std::int32_t slot, std::int32_t side, std::uint32_t flags = 0) {
        const Bytes pixels(std::size_t(side) * side * 4, 200);
        engine->MakeTexture(slot, side, side, pixels.data(), side, side, flags);
    }

    std::unique_ptr<EngineContext> engine;
};

TEST_F(EngineTexturesTest, NormalMapBecomesTheSlotsTexture) {
    const Bytes flat(4 * 2, 17);
    engine->MakeNormalMap(3, flat.data(), 4, 2, 4.0f);
    IDirect3DTexture9* texture = SlotTexture(3);
    ASSERT_NE(texture, nullptr);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The 32-bit value reads as ARGB, so red and blue must have been swapped on the way in: the
    // RGBA bytes 80 80 FF FF copied unchanged would read 0xFFFF8080.
    EXPECT_EQ(static_cast<const std::uint32_t*>(locked.pBits)[0],
              0xFF8080FFu);  // A 255, R 128, G 128, B 255
    texture->UnlockRect(0);

    // With "X" set the normal map gets a mip chain like every other texture.
    *engine->settings.GetRef("X") = 1;
    engine->MakeNormalMap(4, flat.data(), 4, 2, 4.0f);
    EXPECT_EQ(engine->textureManager->GetSlotTexture(4)->mipChain, 1u);
    // The levels are 4x2 and 2x1; the chain ends when the shorter side reaches 1, without a 1x1
    // level.
    EXPECT_EQ(SlotTexture(4)->GetLevelCount(), 2u);

    // A zero or negative side must leave the slot empty.
    for (auto [w, h] : {std::pair{0, 2}, std::pair{4, 0}, std::pair{-1, 2}}) {
        engine->MakeNormalMap(5, flat.data(), w, h, 4.0f);
        EXPECT_FALSE(engine->HasTexture(5));
    }
}

TEST_F(EngineTexturesTest, SettingsAddMipsAndClampAndCapTheSize) {
    Make(0, 16);
    TextureObject* plain = engine->textureManager->GetSlotTexture(0);
    EXPECT_EQ(plain->mipChain, 0u);
    EXPECT_EQ(plain->clamp, 0u);

    *engine->settings.GetRef("X") = 1;
    *engine->settings.GetRef("Y") = 1;
    Make(1, 16);
    EXPECT_EQ(engine->textureManager->GetSlotTexture(1)->mipChain, 1u);
    EXPECT_EQ(engine->textureManager->GetSlotTexture(1)->clamp, 1u);
    // 16, 8, 4, 2 and 1: five levels, although Make passed no flags.
    EXPECT_EQ(SlotTexture(1)->GetLevelCount(), 5u);

    struct Case {
        std::int32_t largest;
        std::uint32_t side;
    };
    // 256 halves the 512 side and 512 leaves it alone; zero and negative values set no cap. Each
    // round replaces the texture in slot 2.
    for (Case c : {Case{256, 256}, Case{512, 512}, Case{0, 512}, Case{-5, 512}}) {
        *engine->settings.GetRef("D") = c.largest;
        Make(2, 512);
        D3DSURFACE_DESC desc{};
        ASSERT_NE(SlotTexture(2), nullptr);
        SlotTexture(2)->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, c.side) << "D " << c.largest;
        EXPECT_EQ(desc.Height, c.side);
    }

    EXPECT_TRUE(engine->HasTexture(2));
    engine->ReleaseTextures();
    for (std::int32_t id : {0, 1, 2}) EXPECT_FALSE(engine->HasTexture(id));
    // The count also covers the textures replaced in slot 2, so a replacement that kept the old
    // one alive would show here.
    EXPECT_EQ(device_testing::live_objects(D3DPOOL_MANAGED), 0u);
}

TEST_F(EngineTexturesTest, BindingSetsTheTexturesSamplerStates) {
    // Clamping and mips come from the flags here, with the settings left at their defaults.
    Make(0, 8, TEXFLAG_CLAMP | TEXFLAG_MIPMAPS);
    Make(1, 8);
    engine->BindTexture(0);
    EXPECT_EQ(Bound(0), SlotTexture(0));
    EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(Sampler(0, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_LINEAR));  // "PC" is 1 by default
    EXPECT_EQ(engine->boundTexture0, 0);

    engine->BindTextureStage1(1);
    EXPECT_EQ(Bound(1), SlotTexture(1));
    EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(Sampler(1, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_NONE));  // no chain asked for
    EXPECT_EQ(engine->boundTexture1, 1);

    *engine->settings.GetRef("PC") = 0;
    // Slot 0 has a mip chain and got linear mip filtering on stage 0 above; with "PC" at 0 the
    // same texture gets none.
    engine->BindTextureStage1(0);
    EXPECT_EQ(Sampler(1, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_NONE));

    // Off-screen surface 0: clamped, no mip filtering, linear filtering.
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                    D3DPOOL_DEFAULT, &engine->secondaryTexture[0], nullptr),
              D3D_OK);
    // Point filtering is set beforehand so that the linear filters read below can only come from
    // the bind.
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    engine->BindTexture(-1);
    EXPECT_EQ(Bound(0), engine->secondaryTexture[0]);
    EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(Sampler(0, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_NONE));
    EXPECT_EQ(Sampler(0, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(Sampler(0, D3DSAMP_MINFILTER), DWORD(D3DTEXF_LINEAR));
    // Id -1 can be bound, but it names a surface and not a slot, so HasTexture denies it.
    EXPECT_FALSE(engine->HasTexture(-1));
}

TEST_F(EngineTexturesTest, IdsNamingNoTextureBindNoneAndAreRecorded) {
    Make(0, 8);
    for (std::int32_t id : {5, 2047, 2048, -11, -2147483647 - 1, 2147483647}) {
        // A real texture is bound to both stages first, so the nulls below show that the bad id
        // unbound it.
        engine->BindTexture(0);
        engine->BindTextureStage1(0);
        engine->BindTexture(id);
        engine->BindTextureStage1(id);
        EXPECT_EQ(Bound(0), nullptr) << id;
        EXPECT_EQ(Bound(1), nullptr) << id;
        EXPECT_EQ(engine->boundTexture0, id);
        EXPECT_EQ(engine->boundTexture1, id);
        EXPECT_FALSE(engine->HasTexture(id));
    }
    // The failed binds left the texture in slot 0 alone.
    EXPECT_TRUE(engine->HasTexture(0));
}

TEST_F(EngineTexturesTest, ChangingTheStageZeroIdFlushesTheQuadBatch) {
    Make(0, 8);
    Make(1, 8);
    // Two pending screen-space triangles in the engine's own quad batch.
    auto batch = std::make_unique<QuadBatch>();
    const ScreenVertex corners[6] = {
        {0, 0, 0.01f, 1, 0xFFFFFFFF, 0, 0}, {8, 0, 0.01f, 1, 0xFFFFFFFF, 1, 0},
        {8, 8, 0.01f, 1, 0xFFFFFFFF, 1, 1}, {0, 0, 0.01f, 1, 0xFFFFFFFF, 0, 0},
        {8, 8, 0.01f, 1, 0xFFFFFFFF, 1, 1}, {0, 8, 0.01f, 1, 0xFFFFFFFF, 0, 1},
    };
    std::copy(std::begin(corners), std::end(corners), batch->vertices);
    // The engine gets a plain pointer; the test keeps ownership of the batch.
    engine->quadBatch = batch.get();
    // A flush issues a draw call, which Direct3D 9 allows only between BeginScene and EndScene.
    ASSERT_EQ(device->BeginScene(), D3D_OK);

    struct Step {
        bool stage1;
        std::int32_t id;
        std::uint64_t draws;  // drawn by this bind, with two triangles pending
    };
    // The order matters, since a flush depends on the stage 0 id left by the step before: 0, 0, 1,
    // -1, 2048. Even 2048, which names no texture, flushes, because the change of id decides and
    // not the texture found.
    const Step steps[] = {
        {false, 0, 1},  // -555 to 0
        {false, 0, 0},  // the same id: no flush
        {true, 1, 0},   // stage 1 never flushes
        {false, 1, 1}, {false, -1, 1}, {false, 2048, 1},
    };
    for (const Step& step : steps) {
        // Refilled for each step, because a flush empties the count. It counts triangles, so 2
        // stands for the six vertices above.
        engine->quadBatchCount = 2;
        device_testing::mark(device);
        if (step.stage1) {
            engine->BindTextureStage1(step.id);
        } else {
            engine->BindTexture(step.id);
        }
        // Both pending triangles go out in a single draw call, so a flush counts as 1.
        EXPECT_EQ(device_testing::draws_since_mark(device), step.draws) << step.id;
        EXPECT_EQ(engine->quadBatchCount, step.draws != 0 ? 0 : 2);
    }
    ASSERT_EQ(device->EndScene(), D3D_OK);
    engine->quadBatchCount = 0;
    // The batch is freed when the test body ends, before TearDown runs, so the engine must not
    // keep pointing at it.
    engine->quadBatch = nullptr;
}

}  // namespace
