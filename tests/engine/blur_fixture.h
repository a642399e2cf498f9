// The blur quad's fixture: an engine on a 64 x 64 back buffer, a 64 x 64 grey
// source texture made to order, one blur drawn over a cleared target and read
// back, and a switch to the four-quad path.
#pragma once

#include <cstdint>

#include "engine_device_fixture.h"

class BlurQuadTest : public EngineDeviceTest {
protected:
    void SetUp() override {
        ASSERT_EQ(Start(device_testing::Profile{}, true, SS_COUNT_1 + 1, 64, 64), 1);
    }
    void TearDown() override {
        if (source) source->Release();
        EngineDeviceTest::TearDown();
    }

    // A 64 x 64 opaque source, grey level `inside` where the predicate holds
    // and `outside` elsewhere.
    template <class Inside>
    void MakeSource(std::uint8_t inside, std::uint8_t outside, Inside isInside) {
        if (source) source->Release();
        source = nullptr;
        ASSERT_EQ(engine->device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                &source, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(source->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 64; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.pBits) +
                                                         y * locked.Pitch);
            for (int x = 0; x < 64; ++x) {
                const std::uint32_t g = isInside(x, y) ? inside : outside;
                row[x] = 0xFF000000u | g << 16 | g << 8 | g;
            }
        }
        source->UnlockRect(0);
    }

    // Clears the target, draws one blur over it and reads it back.
    device_testing::Rgba8Image Blur(float offset, float color, std::int32_t blend = BL_ADD) {
        EXPECT_TRUE(engine->BeginFrame());
        engine->ClearFrame();
        engine->SetState(ST_DEPTH, 0);
        engine->SetState(ST_BLEND, blend);
        engine->device->SetTexture(0, source);
        engine->DrawBlurQuad(0, 0, 64, 64, offset, color, color, color, 1.0f);
        engine->device->SetTexture(0, nullptr);
        engine->EndFrame();
        return device_testing::read_rgba8(engine->backBuffer);
    }

    static int Green(const device_testing::Rgba8Image& image, int x, int y) {
        return static_cast<int>((image.argb(x, y) >> 8) & 0xFF);
    }

    void UseFourQuadPath() {
        if (engine->blurPixelShader) engine->blurPixelShader->Release();
        engine->blurPixelShader = nullptr;
        engine->blurShaderFailed = 1;
    }

    IDirect3DTexture9* source = nullptr;
};
