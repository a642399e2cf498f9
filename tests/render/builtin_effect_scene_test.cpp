// A small scene through the built-in effects, in perspective: an
// environment-mapped sphere lit by the two nearest lights over a floor of two
// textures. It checks only coarse facts; the frame is written as a PNG under
// the build folder for a person to look at, never compared with a stored one.
#include <cmath>
#include <string>

#include "render/builtin_effect_fixture.h"
#include "render/scene_fixture.h"

namespace {

constexpr UINT kWidth = 256, kHeight = 192;
constexpr std::uint32_t kBackground = 0xFF000000;

class BuiltinSceneTest : public BuiltinEffectTest {
protected:
    // A unit sphere of lit vertices, its texture wrapped once around it.
    VertexBufferContainer& MakeSphere(std::uint32_t rings, std::uint32_t segments) {
        VertexBufferContainer& c = NewContainer(CF_NORMAL | CF_TEX0 | CF_ENV_MAP);
        const std::uint32_t columns = segments + 1;
        c.Create((rings + 1) * columns, rings * segments * 6);
        c.LockVertices();
        c.LockIndices();
        for (std::uint32_t r = 0; r <= rings; ++r)
            for (std::uint32_t s = 0; s <= segments; ++s) {
                const float theta = 3.14159265f * float(r) / float(rings);
                const float phi = 2.0f * 3.14159265f * float(s) / float(segments);
                const Vector3 n{std::sin(theta) * std::cos(phi), std::cos(theta),
                                std::sin(theta) * std::sin(phi)};
                c.SetPosition(r * columns + s, n);
                c.SetNormal(r * columns + s, n);
                c.SetTexCoord0(r * columns + s, float(s) / float(segments),
                               float(r) / float(rings));
            }
        std::uint32_t t = 0;
        for (std::uint32_t r = 0; r < rings; ++r)
            for (std::uint32_t s = 0; s < segments; ++s) {
                const std::uint32_t a = r * columns + s, b = a + columns;
                c.SetTriangle(t++, a, a + 1, b);
                c.SetTriangle(t++, a + 1, b + 1, b);
            }
        c.UnlockVertices();
        c.UnlockIndices();
        return c;
    }

    // The floor: a square at height y, its colour texture repeated four times
    // by set 0 and its light map stretched once by set 1.
    VertexBufferContainer& MakeFloor(float y, float half) {
        VertexBufferContainer& c = NewContainer(CF_DIFFUSE | CF_TEX1);
        c.Create(4, 6);
        c.LockVertices();
        c.LockIndices();
        const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        for (std::uint32_t v = 0; v < 4; ++v) {
            c.SetPosition(v, {corners[v][0], y, corners[v][1]});
            c.SetColorRgba(v, 1, 1, 1, 1);
            const float u = corners[v][0] > 0 ? 1.0f : 0.0f, w = corners[v][1] > 0 ? 0.0f : 1.0f;
            c.SetTexCoord0(v, u * 4, w * 4);
            c.SetTexCoord1(v, u, w);
        }
        c.SetTriangle(0, 0, 1, 2);
        c.SetTriangle(1, 0, 2, 3);
        c.UnlockVertices();
        c.UnlockIndices();
        return c;
    }
};

TEST_F(BuiltinSceneTest, SphereOverTwoTextureFloor) {
    StartRenderer({}, kWidth, kHeight);
    ViewInPerspective(device, {0, 1.6f, -4}, {0, -0.3f, 0}, 0.9f, float(kWidth) / float(kHeight));

    // Sky over earth as the sphere map, stripes on the sphere, a checker and
    // a soft spot of light on the floor.
    PaintTexture(*engine, 1, [](int, int y) { return y < 8 ? 0xFF183050u : 0xFF201810u; });
    PaintTexture(*engine, 2, [](int x, int) { return (x / 4) % 2 ? 0xFFD08040u : 0xFF4060A0u; });
    PaintTexture(*engine, 3,
                 [](int x, int y) { return ((x / 8) + (y / 8)) % 2 ? 0xFFE0C080u : 0xFF405080u; });
    PaintTexture(*engine, 4, [](int x, int y) {
        const float d = std::hypot(x - 7.5f, y - 7.5f) / 10.6f;
        const std::uint32_t v = std::uint32_t(255 * std::clamp(1.0f - d * 0.7f, 0.0f, 1.0f));
        return 0xFF000000u | (v << 16) | (v << 8) | v;
    });
    engine->ambient = {0.05f, 0.05f, 0.05f};
    DefinePointLight(0, {3, 4, -3});
    DefinePointLight(1, {-4, 1, -1});

    VertexBufferContainer& floor = MakeFloor(-1.0f, 3.0f);
    engine->BindTexture(3);
    engine->BindTextureStage1(4);
    Render(floor);
    VertexBufferContainer& sphere = MakeSphere(16, 24);
    sphere.lightPosition = {3, 4, -3};  // the sphere map turns toward it
    engine->BindTexture(1);
    engine->BindTextureStage1(2);
    Render(sphere);
    engine->EndFrame();

    const device_testing::Rgba8Image frame = Frame();
    WritePicture(frame, std::string(WEXA_PICTURE_DIR) + "/builtin_effect_scene.png");
    // The sky above the floor's far edge is the clear colour; the sphere's
    // middle and the floor in front of it are drawn and differ.
    EXPECT_EQ(frame.argb(kWidth / 2, 2), kBackground);
    const D3DCOLOR sphereMiddle = frame.argb(kWidth / 2, kHeight / 2 - 10);
    const D3DCOLOR floorFront = frame.argb(kWidth / 2, kHeight - 4);
    EXPECT_NE(sphereMiddle, kBackground);
    EXPECT_NE(floorFront, kBackground);
    EXPECT_NE(sphereMiddle, floorFront);
    // The nearest light is up and to the right: the sphere's right shoulder
    // is lit more than its left.
    auto brightness = [&frame](UINT x, UINT y) {
        const D3DCOLOR c = frame.argb(x, y);
        return int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255);
    };
    EXPECT_GT(brightness(kWidth / 2 + 25, kHeight / 2 - 25),
              brightness(kWidth / 2 - 25, kHeight / 2 - 25));
}

}  // namespace
