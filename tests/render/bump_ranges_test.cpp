// The bump and parallax ranges end to end, on containers the mesh builder made
// from fixture meshes of codes 7 and 9: the textures each range hands its
// effect, "transparent" by layer, the lights, the shadow pass, the choice made
// at the first draw, and the pixels the formulas give with "tex" and
// "vectors" missing (the second texture manager is empty), which read
// (0, 0, 0, 1) under a pixel shader and end the stage cascade in the
// fixed-function techniques.
#include <memory>
#include <string>

#include "model/mesh.h"
#include "render/bump_effect_fixture.h"

namespace {

constexpr std::uint32_t kLightmap = 0xCC664D33;   // slot 0
constexpr std::uint32_t kBlackBump = 0xFF000000;  // slot 1: with V = 0, d = 3
constexpr float kVertexRgb[3] = {1.0f, 0.25f, 1.0f};

// A channel as the container stores it, truncated to a byte.
float Stored(float value) {
    return float(int(value * 255.0f)) / 255.0f;
}

class BumpRangesTest : public BumpEffectTest {
protected:
    void StartRanges(const device_testing::Profile& profile = {}) {
        StartRenderer(profile);
        MakeSolidTexture(0, kLightmap);
        MakeSolidTexture(1, kBlackBump);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
        // Three lights: I = 1 - 10 / 100 - 5 / 100 - 20 / 200 = 0.75.
        const Vector3 positions[3] = {{0, 0, 100.5f}, {0, 0, -99.5f}, {0, 0, 200.5f}};
        const float falloff[3] = {10, 5, 20};
        for (int k = 0; k < 3; ++k) {
            DefinePointLight(k, positions[k]);
            engine->lights[k].falloff = falloff[k];
        }
    }

    // Two quads side by side, the left of layer 0 and the right of the
    // layer given, all faces of texture id 0, built by the mesh builder.
    VertexBufferContainer& BuildWall(std::uint32_t flags, std::uint8_t rightLayer = 1) {
        Mesh mesh;
        EXPECT_TRUE(mesh.AllocateArrays(8, 4));
        for (int q = 0; q < 2; ++q) {
            const float x0 = q == 0 ? -1.0f : 0.0f, x1 = x0 + 1.0f;
            const float corners[4][4] = {
                {x0, -1, 0, 1}, {x1, -1, 1, 1}, {x1, 1, 1, 0}, {x0, 1, 0, 0}};  // x, y, u, v
            for (int k = 0; k < 4; ++k) {
                MeshVertex& v = mesh.vertices[q * 4 + k];
                v.position = {corners[k][0], corners[k][1], 0.5f};
                v.normal = {0, 0, -1};
                v.uv = {corners[k][2], corners[k][3]};
                v.secondUv = v.uv;
                v.color[0] = kVertexRgb[0], v.color[1] = kVertexRgb[1];
                v.color[2] = kVertexRgb[2], v.color[3] = 1.0f;
            }
            const std::uint32_t base = std::uint32_t(q * 4);
            const std::uint32_t faces[2][3] = {{base, base + 2, base + 1},
                                               {base, base + 3, base + 2}};
            for (int f = 0; f < 2; ++f) {
                MeshFace& face = mesh.faces[q * 2 + f];
                for (int k = 0; k < 3; ++k) face.indices[k] = faces[f][k];
                face.layer = q == 0 ? 0 : rightLayer;
            }
        }
        mesh.LinkFaceVertices();
        VertexBufferContainer* built = engine->BuildMeshBuffers(&mesh, flags);
        EXPECT_NE(built, nullptr);
        containers.emplace_back(built);
        built->bumpLightIndex[0] = 0, built->bumpLightIndex[1] = 1, built->bumpLightIndex[2] = 2;
        return *built;
    }
    VertexBufferContainer& BuildCode7Wall(std::uint8_t rightLayer = 1) {
        VertexBufferContainer& c = BuildWall(CF_TEX3, rightLayer);
        EXPECT_EQ(c.formatCode, std::uint32_t(VF_TEX3));
        return c;
    }
    VertexBufferContainer& BuildCode9Wall(std::uint32_t extraFlags = 0) {
        VertexBufferContainer& c =
            BuildWall(CF_TEX3 | CF_NORMAL | CF_TEX4 | CF_COLOR_RGBA | CF_TEX0 | extraFlags);
        EXPECT_EQ(c.formatCode, std::uint32_t(VF_NORMAL_COLOR_TEX4));
        return c;
    }

    void SetJ(std::int32_t j) { *engine->settings.GetRef("J") = j; }
    D3DCOLOR Left() { return Frame().argb(16, 24); }
    D3DCOLOR Right() { return Frame().argb(48, 24); }
    BOOL Transparent(ID3DXEffect* effect) {
        BOOL value = -1;
        effect->GetBool("transparent", &value);
        return value;
    }
};

device_testing::Profile NoPixelShaders() {
    device_testing::Profile profile;
    profile.no_pixel_shaders = true;
    return profile;
}

// On a device without pixel shaders "b" 0 draws FX_BUMP_PS T1: the lightmap,
// then the second pass doubles it by the vertex colour (the missing "vectors"
// ends the cascade at stage 0). Layer 1 blends the lightmap by its alpha
// over the white frame first.
TEST_F(BumpRangesTest, Code7RangesDrawTheLightmapByLayer) {
    StartRanges(NoPixelShaders());
    VertexBufferContainer& wall = BuildCode7Wall();
    DisturbStages();
    Render(wall);
    ID3DXEffect* effect = Effect(FX_BUMP_PS);
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(IsTechnique(effect, "T1"));
    EXPECT_EQ(engine->activeBumpEffect, effect);
    EXPECT_TRUE(StagesReset());
    // Slot 0 is the lightmap; id 0 with offset C 1 binds slot 1 as the bump.
    EXPECT_EQ(Texture(effect, "lightmap"), SlotTexture(0));
    EXPECT_EQ(Texture(effect, "bump"), SlotTexture(1));
    EXPECT_EQ(Texture(effect, "tex"), nullptr);
    EXPECT_EQ(Texture(effect, "vectors"), nullptr);
    EXPECT_EQ(Transparent(effect), TRUE);  // the last range drawn is of layer 1

    const float r = 0x66 / 255.0f, g = 0x4D / 255.0f, b = 0x33 / 255.0f, a = 0xCC / 255.0f;
    const float c[3] = {Stored(kVertexRgb[0]), Stored(kVertexRgb[1]), Stored(kVertexRgb[2])};
    EXPECT_TRUE(RgbNear(Left(), Rgb(2 * c[0] * r, 2 * c[1] * g, 2 * c[2] * b), 3));
    auto over = [a](float x) { return x * a + (1 - a); };
    EXPECT_TRUE(
        RgbNear(Right(), Rgb(2 * c[0] * over(r), 2 * c[1] * over(g), 2 * c[2] * over(b)), 3));
    for (int stage = 0; stage < 2; ++stage) EXPECT_EQ(engine->heldTextures[stage], nullptr);
}

// With pixel shaders T0 runs: "tex" reads (0, 0, 0, 1), so the colour is
// black, and the alpha (1 - L.a) x d with d = 3 keeps 0.6 of the frame
// under layer 1's INVSRCALPHA, SRCALPHA blend.
TEST_F(BumpRangesTest, Code7PixelShaderRangesShowTheirAlpha) {
    StartRanges();
    VertexBufferContainer& wall = BuildCode7Wall();
    Render(wall);
    EXPECT_TRUE(IsTechnique(Effect(FX_BUMP_PS), "T0"));
    EXPECT_TRUE(RgbNear(Left(), 0xFF000000));
    EXPECT_TRUE(RgbNear(Right(), Rgb(0.6f, 0.6f, 0.6f)));
}

// "b" 1 hands FX_BUMP_VS_LIGHTS the positions of light slots 0, 1 and 2 with
// w 0 and their falloff; with "b" back at 0 and the effect still cached, the
// draw leaves its light parameters alone.
TEST_F(BumpRangesTest, Code7LightsOnlyWhenBIsSet) {
    StartRanges(NoPixelShaders());
    VertexBufferContainer& wall = BuildCode7Wall();
    engine->SetState(ST_BUMP, 0x3B);  // "b" 1, before the effects exist
    EXPECT_EQ(Effect(FX_BUMP_VS_LIGHTS), nullptr);
    Render(wall);
    ID3DXEffect* effect = Effect(FX_BUMP_VS_LIGHTS);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(engine->activeBumpEffect, effect);
    ExpectVector(effect, "vecLight1", {0, 0, 100.5f, 0});
    ExpectVector(effect, "vecLight2", {0, 0, -99.5f, 0});
    ExpectVector(effect, "vecLight3", {0, 0, 200.5f, 0});
    ExpectVector(effect, "vecVar1", {10, 10, 10, 0});
    ExpectVector(effect, "vecVar2", {5, 5, 5, 0});
    ExpectVector(effect, "vecVar3", {20, 20, 20, 0});
    // T1: the lightmap times I = 0.75, doubled by the white second pass.
    const float r = 0x66 / 255.0f, g = 0x4D / 255.0f, b = 0x33 / 255.0f;
    EXPECT_TRUE(RgbNear(Left(), Rgb(1.5f * r, 1.5f * g, 1.5f * b), 3));

    *engine->settings.GetRef("b") = 0;
    SetVector(effect, "vecLight1", {7, 7, 7, 7});
    Render(wall);
    EXPECT_EQ(engine->activeBumpEffect, effect);
    ExpectVector(effect, "vecLight1", {7, 7, 7, 7});
}

// The first code 7 draw makes both effects and chooses for the one "b" names
// alone; the other keeps the technique it was made with.
TEST_F(BumpRangesTest, FirstCode7DrawChoosesForItsEffectOnly) {
    StartRanges();
    engine->SetState(ST_BUMP, 0x46);  // "a" 2, before the effects exist
    EXPECT_EQ(engine->activeBumpEffect, nullptr);
    Render(BuildCode7Wall());
    EXPECT_EQ(engine->activeBumpEffect, Effect(FX_BUMP_PS));
    EXPECT_TRUE(IsTechnique(Effect(FX_BUMP_PS), "T2"));
    EXPECT_TRUE(IsTechnique(Effect(FX_BUMP_VS_LIGHTS), "T0"));
}

// While "J" is 19 the ranges draw depth only: FX_BUMP_PS "T5" with black
// textures and "transparent" FALSE, the colour left as it was, and the cached
// choice let go; the next draw with "J" at 20 chooses again.
TEST_F(BumpRangesTest, Code7ShadowPassDrawsDepthOnlyThenChoosesAgain) {
    StartRanges();
    VertexBufferContainer& wall = BuildCode7Wall();
    SetJ(TG_SHADOW_ZPASS);
    DisturbStages();
    Render(wall);
    ID3DXEffect* effect = Effect(FX_BUMP_PS);
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(IsTechnique(effect, "T5"));
    EXPECT_EQ(engine->activeBumpEffect, nullptr);
    for (const char* role : {"tex", "lightmap", "vectors", "bump"})
        EXPECT_EQ(Texture(effect, role), engine->blackTexture) << role;
    EXPECT_EQ(Transparent(effect), FALSE);
    EXPECT_EQ(Left(), 0xFFFFFFFFu);
    EXPECT_EQ(Right(), 0xFFFFFFFFu);
    EXPECT_TRUE(StagesReset());

    SetJ(TG_NORMAL);
    Render(wall);
    EXPECT_EQ(engine->activeBumpEffect, effect);
    EXPECT_TRUE(IsTechnique(effect, "T0"));
    EXPECT_EQ(Texture(effect, "lightmap"), SlotTexture(0));
    EXPECT_TRUE(RgbNear(Left(), 0xFF000000));
}

// Code 9 without pixel shaders runs the parallax search's T4 (the lit T1):
// the lightmap times I, doubled, and layer 1 blended first. "Eye" is the
// camera's position. The first draw runs the choice itself.
TEST_F(BumpRangesTest, Code9RangesDrawLitByTheirLights) {
    StartRanges(NoPixelShaders());
    VertexBufferContainer& wall = BuildCode9Wall();
    SetView(Translation(0, 0, 0));
    DisturbStages();
    Render(wall);
    ID3DXEffect* effect = Effect(FX_BUMP_PARALLAX);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(engine->parallaxEffect, effect);
    EXPECT_TRUE(IsTechnique(effect, "T4"));
    EXPECT_TRUE(StagesReset());
    ExpectVector(effect, "vecLight2", {0, 0, -99.5f, 0});
    ExpectVector(effect, "vecVar3", {20, 20, 20, 0});
    ExpectVector(effect, "Eye", {0, 0, 0, 0});
    EXPECT_EQ(Texture(effect, "lightmap"), SlotTexture(0));
    EXPECT_EQ(Texture(effect, "bump"), SlotTexture(1));
    EXPECT_EQ(Texture(effect, "displace"), SlotTexture(0));  // offsets D and E are 0
    EXPECT_EQ(Texture(effect, "horizon"), SlotTexture(0));
    EXPECT_EQ(Transparent(effect), TRUE);

    const float r = 0x66 / 255.0f, g = 0x4D / 255.0f, b = 0x33 / 255.0f, a = 0xCC / 255.0f;
    EXPECT_TRUE(RgbNear(Left(), Rgb(1.5f * r, 1.5f * g, 1.5f * b), 3));
    auto over = [a](float x) { return 0.75f * x * a + (1 - a); };
    EXPECT_TRUE(RgbNear(Right(), Rgb(2 * over(r), 2 * over(g), 2 * over(b)), 3));
}

// A code 9 container with CF_TRANSPARENT is drawn without falloff and never
// blended, whatever the range's layer.
TEST_F(BumpRangesTest, TransparentCode9ContainerIsNeitherDimmedNorBlended) {
    StartRanges(NoPixelShaders());
    VertexBufferContainer& wall = BuildCode9Wall(CF_TRANSPARENT);
    for (std::int32_t layers : {0x35, 0x36}) {  // "d" 0: layer 0 alone; 2: layer 1 alone
        SCOPED_TRACE(layers);
        engine->SetState(ST_LAYERS, layers);
        Render(wall);
        ID3DXEffect* effect = Effect(FX_BUMP_PARALLAX);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(Transparent(effect), FALSE);
        for (const char* name : {"vecVar1", "vecVar2", "vecVar3"})
            ExpectVector(effect, name, {0, 0, 0, 0});
        ExpectVector(effect, "vecLight1", {0, 0, 100.5f, 0});
    }
    // Unlit and opaque: twice the lightmap on both halves.
    const float r = 0x66 / 255.0f, g = 0x4D / 255.0f, b = 0x33 / 255.0f;
    EXPECT_TRUE(RgbNear(Left(), Rgb(2 * r, 2 * g, 2 * b), 3));
    EXPECT_TRUE(RgbNear(Right(), Rgb(2 * r, 2 * g, 2 * b), 3));
}

// While "J" is 19 a code 9 range draws with black textures and "transparent"
// FALSE; its technique stays as the choice left it.
TEST_F(BumpRangesTest, Code9ShadowPassUsesBlackTexturesAndKeepsItsTechnique) {
    StartRanges(NoPixelShaders());
    VertexBufferContainer& wall = BuildCode9Wall();
    Render(wall);
    ID3DXEffect* effect = Effect(FX_BUMP_PARALLAX);
    ASSERT_NE(effect, nullptr);
    SetJ(TG_SHADOW_ZPASS);
    Render(wall);
    EXPECT_TRUE(IsTechnique(effect, "T4"));
    for (const char* role : {"tex", "lightmap", "vectors", "bump", "displace", "horizon"})
        EXPECT_EQ(Texture(effect, role), engine->blackTexture) << role;
    EXPECT_EQ(Transparent(effect), FALSE);
    EXPECT_TRUE(RgbNear(Left(), 0xFF000000));
    EXPECT_TRUE(RgbNear(Right(), 0xFF000000));
}

// Each draw takes its references back: the textures' counts are the same
// after one draw of each code as after several.
TEST_F(BumpRangesTest, TextureReferencesStaySteady) {
    StartRanges();
    VertexBufferContainer& code7 = BuildCode7Wall();
    VertexBufferContainer& code9 = BuildCode9Wall();
    Render(code7);
    Render(code9);
    const ULONG lightmap = References(SlotTexture(0)), bump = References(SlotTexture(1));
    const ULONG black = References(engine->blackTexture);
    for (int draw = 0; draw < 3; ++draw) {
        Render(code7);
        Render(code9);
    }
    EXPECT_EQ(References(SlotTexture(0)), lightmap);
    EXPECT_EQ(References(SlotTexture(1)), bump);
    EXPECT_EQ(References(engine->blackTexture), black);
    for (IDirect3DBaseTexture9* held : engine->heldTextures) EXPECT_EQ(held, nullptr);
}

}  // namespace
