// A small scene through the bump effects, in perspective: a bump-mapped brick
// wall of code 7 beside a parallax-mapped one of code 9, under three point
// lights. It checks only coarse facts; the frame is written as a PNG under the
// build folder for a person to look at, never compared with a stored one.
#include <cmath>
#include <string>

#include "model/mesh.h"
#include "render/bump_effect_fixture.h"
#include "render/scene_fixture.h"

namespace {

constexpr UINT kWidth = 256, kHeight = 192;
constexpr std::uint32_t kBackground = 0xFF000000;
constexpr int kGrid = 8;  // quads along each side of a wall

// Bricks of 8 x 4 texels, every other row shifted, with one texel of mortar.
bool IsMortar(int x, int y) {
    const int shifted = (y / 4) % 2 ? x + 4 : x;
    return y % 4 == 3 || shifted % 8 == 7;
}

class BumpSceneTest : public BumpEffectTest {
protected:
    // The fixture lets go of the first manager's textures; these are the second's.
    void TearDown() override {
        engine->secondTextureManager->DestroyAll();
        BumpEffectTest::TearDown();
    }

    // A wall in the plane z = 0 over x0..x0 + 2 and y -1..1, facing -z, its
    // bricks repeated twice across, built by the mesh builder.
    VertexBufferContainer& BuildWall(std::uint32_t flags, float x0) {
        Mesh mesh;
        const int side = kGrid + 1;
        EXPECT_TRUE(mesh.AllocateArrays(side * side, kGrid * kGrid * 2));
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                MeshVertex& v = mesh.vertices[j * side + i];
                const float s = float(i) / kGrid, t = float(j) / kGrid;
                v.position = {x0 + 2 * s, 1 - 2 * t, 0};
                v.normal = {0, 0, -1};
                v.uv = {2 * s, 2 * t};
                v.secondUv = v.uv;
                for (float& c : v.color) c = 1.0f;
            }
        int f = 0;
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                const std::uint32_t a = std::uint32_t(j * side + i), b = a + 1;
                const std::uint32_t c = a + std::uint32_t(side), d = c + 1;
                const std::uint32_t faces[2][3] = {{a, b, d}, {a, d, c}};
                for (const auto& corners : faces) {
                    MeshFace& face = mesh.faces[f++];
                    for (int k = 0; k < 3; ++k) face.indices[k] = corners[k];
                }
            }
        mesh.LinkFaceVertices();
        VertexBufferContainer* wall = engine->BuildMeshBuffers(&mesh, flags);
        EXPECT_NE(wall, nullptr);
        containers.emplace_back(wall);
        // "tex" and "vectors" from slots 1 and 2 of the second manager.
        for (auto* node = wall->drawRanges.head; node != nullptr; node = node->next) {
            node->value.swapTextureId = 1;
            node->value.thirdTextureId = 2;
        }
        for (int k = 0; k < 3; ++k) wall->bumpLightIndex[k] = k;
        return *wall;
    }

    void MakeWallTextures() {
        // First manager: the lightmap in slot 0, the bump map (offset C 1) in
        // slot 1, the heights (offset D 2) and horizons (offset E 3).
        PaintTexture(*engine, 0, [](int x, int y) {
            return IsMortar(x, y) ? 0xFFB0A890u : ((x / 8 + y / 4) % 3 ? 0xFFA04030u : 0xFF803828u);
        });
        std::uint8_t heights[16 * 16];
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) heights[y * 16 + x] = IsMortar(x, y) ? 40 : 200;
        engine->MakeNormalMap(1, heights, 16, 16, 4.0f);
        PaintTexture(*engine, 2, [](int x, int y) {
            return (IsMortar(x, y) ? 0x20000000u : 0xE0000000u) | 0x808080u;
        });
        PaintTexture(*engine, 3,
                     [](int x, int y) { return IsMortar(x, y) ? 0xC0C0C0C0u : 0x40404040u; });
        engine->SetState(ST_TEXTURE_OFFSET_D, 2);
        engine->SetState(ST_TEXTURE_OFFSET_E, 3);
        // Second manager: a warm "tex", and "vectors" toward (0.3, 0.4, 0.87).
        TextureManager& second = *engine->secondTextureManager;
        const std::vector<std::uint8_t> tex = PaintPixels([](int, int) { return 0xFFF0E0C8u; });
        second.CreateSlotTexture(1, 16, 16, tex.data(), 16, 16, TEXFLAG_ALPHA);
        const std::vector<std::uint8_t> vectors = PaintPixels([](int, int) { return 0xFFA6B3EEu; });
        second.CreateSlotTexture(2, 16, 16, vectors.data(), 16, 16, TEXFLAG_ALPHA);
    }
};

TEST_F(BumpSceneTest, BumpAndParallaxWallsUnderThreeLights) {
    StartRenderer({}, kWidth, kHeight);
    ViewInPerspective(device, {0.5f, 0.6f, -3.5f}, {0, 0, 0}, 1.0f, float(kWidth) / float(kHeight));

    MakeWallTextures();
    const Vector3 lights[3] = {{-1.5f, 0.8f, -1.0f}, {1.5f, -0.5f, -1.2f}, {0, 2, -3}};
    const float falloff[3] = {0.35f, 0.25f, 0.2f};
    for (int k = 0; k < 3; ++k) {
        DefinePointLight(k, lights[k]);
        engine->lights[k].falloff = falloff[k];
    }
    engine->SetState(ST_BUMP, 0x3B);  // code 7 lit by the three lights too
    VertexBufferContainer& bumpWall = BuildWall(kCode7Flags | CF_COLOR_RGBA, -2.1f);
    VertexBufferContainer& parallaxWall =
        BuildWall(kCode9Flags | CF_COLOR_RGBA | CF_TEX0 | CF_TEX1, 0.1f);
    Render(bumpWall);
    Render(parallaxWall);
    engine->EndFrame();
    EXPECT_TRUE(IsTechnique(Effect(FX_BUMP_VS_LIGHTS), "T0"));
    EXPECT_TRUE(IsTechnique(Effect(FX_BUMP_PARALLAX), "T0"));

    const device_testing::Rgba8Image frame = Frame();
    WritePicture(frame, std::string(WEXA_PICTURE_DIR) + "/bump_effect_scene.png");
    // Above the walls is the clear colour; both walls are drawn, and differ.
    EXPECT_EQ(frame.argb(kWidth / 2, 2), kBackground);
    auto brightness = [&frame](UINT x, UINT y) {
        const D3DCOLOR c = frame.argb(x, y);
        return int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255);
    };
    int bump = 0, parallax = 0;
    for (UINT y = kHeight / 2 - 20; y < kHeight / 2 + 20; ++y) {
        bump += brightness(kWidth / 4, y);
        parallax += brightness(kWidth * 3 / 4, y);
    }
    EXPECT_GT(bump, 40 * 30);
    EXPECT_GT(parallax, 40 * 30);
    EXPECT_NE(frame.argb(kWidth / 4, kHeight / 2), frame.argb(kWidth * 3 / 4, kHeight / 2));
}

}  // namespace
