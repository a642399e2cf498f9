// A box's shadow on a floor through the shadow-volume path: the volume's
// passes leave colour and depth alone and mark exactly the floor pixels in
// the box's shadow, whatever the method and technique, and a stencil-tested
// screen quad then darkens those pixels only. The frame is written as a PNG
// under the build folder for a person to look at.
#include <string>

#include "render/shadow_fixture.h"

namespace {

const std::vector<Box> kBoxes = {{{0.3f, 1.6f, 0.2f}, {0.6f, 0.4f, 0.6f}}};
// Long enough to take the volume through the floor, short enough to keep
// it inside the far plane.
constexpr float kLength = 10.0f;

std::int32_t ShadowCode(std::int32_t method) {
    return method == 1 ? 0x3F : method == 2 ? 0x40 : 0x49;
}

struct Variant {
    std::int32_t method;    // "F"
    const char* technique;  // forced on the z-pass effect, or null for the chosen one
};

// true: the full device (z-pass T0); false: no two-sided stencil (T1).
class ShadowVolumeSceneTest : public ShadowSceneTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ShadowVolumeSceneTest, VolumeMarksAndDarkensTheBoxShadow) {
    const bool twoSided = GetParam();
    device_testing::Profile profile;
    profile.no_two_sided_stencil = !twoSided;
    StartScene(profile);
    DefineLight({1.5f, 5.0f, -1.0f});
    DrawReceivers(kBoxes);
    const device_testing::Rgba8Image before = Frame();
    const std::vector<float> depthBefore = Depth();
    const auto sure = SureFloorPixels(kBoxes);
    ASSERT_GT(std::count_if(sure.begin(), sure.end(),
                            [](const FloorPixel& p) { return p.shadowOf >= 0; }),
              50);

    VertexBufferContainer& volume = MakeVolume(kBoxes[0].half, kLength);
    std::vector<Variant> variants = {{0, nullptr}, {1, nullptr}, {2, nullptr}};
    // Techniques stay as chosen once all ten effects exist, so T1 can be
    // forced where T0 was chosen.
    if (twoSided) variants.insert(variants.end(), {{0, "T1"}, {2, "T1"}});
    std::vector<bool> firstMask;
    std::uint8_t byMethod0[2] = {};  // a shadow pixel's value: chosen technique, then T1
    for (const Variant& variant : variants) {
        SCOPED_TRACE("F " + std::to_string(variant.method) + " " +
                     (variant.technique ? variant.technique : "chosen"));
        device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
        engine->SetState(ST_SHADOW, ShadowCode(variant.method));
        if (variant.technique != nullptr) {
            const BuiltinEffect slot =
                variant.method == 0 ? FX_SHADOW_ZPASS_NEAR_W : FX_SHADOW_ZPASS_W;
            ASSERT_EQ(Effect(slot)->SetTechnique(variant.technique), D3D_OK);
        }
        device_testing::mark(device);
        DrawAt(volume, kBoxes[0].center);
        EXPECT_GT(device_testing::draws_since_mark(device), 0u);
        EXPECT_EQ(Frame().pixels, before.pixels);
        EXPECT_EQ(Depth(), depthBefore);

        const std::vector<std::uint8_t> stencil = Stencil();
        int wrong = 0;
        for (const FloorPixel& p : sure)
            if ((stencil[p.index] != 0) != (p.shadowOf >= 0)) ++wrong;
        EXPECT_EQ(wrong, 0);
        const std::vector<bool> mask = FloorShadowMask(stencil, kBoxes);
        if (firstMask.empty())
            firstMask = mask;
        else
            EXPECT_TRUE(mask == firstMask) << "the floor's marked pixels differ";

        if (variant.method == 0) {
            for (const FloorPixel& p : sure)
                if (p.shadowOf >= 0) {
                    byMethod0[variant.technique ? 1 : 0] = stencil[p.index];
                    break;
                }
        }
    }
    // Two-sided T0 and one-sided T1 count with opposite signs.
    if (twoSided) {
        EXPECT_EQ(byMethod0[0] + byMethod0[1], 256);
    }

    // The stencil of the last variant is the z-pass volume's: darken the
    // marked pixels to half.
    engine->SetState(ST_TARGET, TG_STENCIL_TESTED);
    engine->SetState(ST_STENCIL, SF_NOTEQUAL_REF0);
    engine->SetState(ST_BLEND, BL_MODULATE);
    engine->SetState(ST_STAGE0, SO_UNBIND);
    engine->DrawQuad(0, 0, float(kWidth), float(kHeight), 0, 0, 1, 1, 0.5f, 0.5f, 0.5f);
    engine->EndFrame();
    const device_testing::Rgba8Image frame = Frame();
    WritePicture(frame, std::string(WEXA_PICTURE_DIR) + "/shadow_volume_scene_" +
                            (twoSided ? "t0" : "t1") + ".png");
    int wrong = 0;
    for (const FloorPixel& p : sure) {
        const D3DCOLOR was = before.argb(p.index % kWidth, p.index / kWidth);
        const D3DCOLOR now = frame.argb(p.index % kWidth, p.index / kWidth);
        const D3DCOLOR half =
            Rgb(((was >> 16) & 255) / 510.0f, ((was >> 8) & 255) / 510.0f, (was & 255) / 510.0f);
        if (p.shadowOf >= 0 ? !RgbNear(now, half, 2) : now != was) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Stencil, ShadowVolumeSceneTest, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "TwoSided" : "OneSided");
                         });

}  // namespace
