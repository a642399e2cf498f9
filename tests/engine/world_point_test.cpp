// The engine's transforms on the software device: a point at a known world
// position, through SetupProjection, SetViewMatrix and SetWorldMatrix, lands on
// the pixel worked out by hand.
#include "engine_device_fixture.h"

namespace {

struct ColouredVertex {
    float x, y, z;
    D3DCOLOR diffuse;
};

class WorldPointTest : public EngineDeviceTest {
protected:
    void SetUp() override {
        ASSERT_EQ(Start(device_testing::Profile{}, true, SS_COUNT_1 + 1, 64, 48), 1);
    }

    // A square of half-side `half` (object space) about the origin, drawn white with
    // the given world and view matrices over a black frame.
    device_testing::Rgba8Image DrawMarker(const Matrix4& world, const Matrix4& view, float half) {
        EXPECT_TRUE(engine->BeginFrame());
        engine->ClearFrame();
        engine->SetupProjection();
        engine->SetViewMatrix(view);
        engine->SetWorldMatrix(world);
        IDirect3DDevice9* d = engine->device;
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetTexture(0, nullptr);
        const ColouredVertex square[4] = {{-half, -half, 0, 0xFFFFFFFF},
                                          {half, -half, 0, 0xFFFFFFFF},
                                          {-half, half, 0, 0xFFFFFFFF},
                                          {half, half, 0, 0xFFFFFFFF}};
        d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, square, sizeof(ColouredVertex));
        engine->EndFrame();
        return device_testing::read_rgba8(engine->backBuffer);
    }
};

TEST_F(WorldPointTest, PointLandsOnTheExpectedPixel) {
    ASSERT_EQ(engine->width, 64);
    ASSERT_EQ(engine->height, 48);
    ASSERT_EQ(engine->focalLength, 768.0f);
    // fovY = 2 atan(48 / 1536) and aspect 64 / 48, so a view-space point (x, y, z) lands
    // at (32 + 768 x / z, 24 + 768 y / z): the view matrix's negated y column turns
    // world +y downwards on the screen.
    const struct {
        float world[3];
        float view[3];  // the view matrix's translation
        int px, py;
    } cases[] = {
        {{0.5f, 0.25f, 48}, {0, 0, 0}, 40, 28},
        {{-0.75f, -0.5f, 24}, {0, 0, 0}, 8, 8},
        {{0, 0, 10}, {0.25f, -0.125f, 14}, 32 + 8, 24 - 4},  // view space (0.25, 0.125, 24)
    };
    for (const auto& c : cases) {
        Matrix4 world, view;
        world.Translate(c.world[0], c.world[1], c.world[2]);
        view.Translate(c.view[0], c.view[1], c.view[2]);
        // A marker of about 0.8 pixels covers only the centre of the pixel it lands on.
        const float z = c.world[2] + c.view[2];
        const device_testing::Rgba8Image frame = DrawMarker(world, view, 0.4f * z / 768.0f);
        EXPECT_EQ(frame.argb(c.px, c.py), 0xFFFFFFFFu) << c.px << "," << c.py;
        for (const int d : {-1, 1}) {
            EXPECT_EQ(frame.argb(c.px + d, c.py) & 0xFFFFFF, 0u) << c.px + d << "," << c.py;
            EXPECT_EQ(frame.argb(c.px, c.py + d) & 0xFFFFFF, 0u) << c.px << "," << c.py + d;
        }
    }
}

}  // namespace
