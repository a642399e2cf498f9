// The bump effects' techniques drawn directly on a screen-facing quad with
// chosen textures and vertex colours, the parallax offset of the lightmap,
// and the horizon pass's darkening.
#include <cmath>

#include "render/bump_effect_fixture.h"

namespace {

struct Texel {
    float r, g, b, a;
};
Texel Unpack(std::uint32_t argb) {
    return {((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
            (argb >> 24) / 255.0f};
}

// The textures of the technique table. The bump normal and the light vectors
// are both (0, 0, 1), so d = 1.
constexpr std::uint32_t kLightmap = 0xCC664D33;
constexpr std::uint32_t kTex = 0xFFFF80BF;
constexpr std::uint32_t kFlat = 0xFF8080FF;
constexpr std::uint32_t kMidHeight = 0x80808080;  // displace: no offset
constexpr std::uint32_t kVertexColour = 0xFFFF80FF;
constexpr float kLit = 0.75f;  // the lit vertex shader's I, from one far light

enum Slot : std::int32_t {
    kLightmapSlot = 1,
    kTexSlot,
    kVectorsSlot,
    kBumpSlot,
    kDisplaceSlot,
    kHorizonSlot
};

class BumpPixelTest : public BumpEffectTest {
protected:
    void StartWithTextures() {
        StartRenderer();
        MakeSolidTexture(kLightmapSlot, kLightmap);
        MakeSolidTexture(kTexSlot, kTex);
        MakeSolidTexture(kVectorsSlot, kFlat);
        MakeSolidTexture(kBumpSlot, kFlat);
        MakeSolidTexture(kDisplaceSlot, kMidHeight);
        MakeSolidTexture(kHorizonSlot, 0xFFFFFFFF);
    }

    // The role textures and the lights of the table on the effect: one light
    // 100 away with falloff 25.
    void Prepare(ID3DXEffect* effect, bool transparent) {
        SetIdentityTransforms(effect);
        const char* roles[] = {"lightmap", "tex", "vectors", "bump", "displace", "horizon"};
        for (int r = 0; r < 6; ++r) effect->SetTexture(roles[r], SlotTexture(kLightmapSlot + r));
        effect->SetBool("transparent", transparent ? TRUE : FALSE);
        SetVector(effect, "vecLight1", {0, 0, 100.5f, 0});
        SetVector(effect, "vecVar1", {25, 25, 25, 0});
        SetVector(effect, "Eye", {0, 0, -10, 0});
    }

    // Depth 0.5 on the left half, where a ZFUNC EQUAL pass meets the quad, and
    // 1 on the right, where it does not; the quad itself is drawn with ALWAYS
    // and writes no depth.
    void PrepareDepth() {
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        const D3DRECT left = {0, 0, 32, 48};
        device->Clear(1, &left, D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
    }
};

struct TechniqueRow {
    const char* name;
    BuiltinEffect slot;
    const char* technique;
    bool transparent;
    Texel left, right;  // expected where the depth is the quad's, and where not
};

// Expected colours from the texels, as the formulas give them.
Texel Scaled(Texel c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}
Texel Times(Texel a, Texel b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

std::vector<TechniqueRow> TechniqueRows() {
    const Texel L = Unpack(kLightmap), T = Unpack(kTex), C = Unpack(kVertexColour);
    const Texel LT = Times(L, T), LTI = Scaled(LT, kLit), LC = Times(L, C);
    const Texel twoLT = Scaled(LT, 2), twoLTI = Scaled(LTI, 2), twoLCT = Scaled(Times(LC, T), 2);
    // The horizon pass over a first pass: alpha 0.012 toward (0, 0, 0.08).
    const float h = 0.012f;
    const Texel horizon = {twoLTI.r * (1 - h), twoLTI.g * (1 - h), twoLTI.b * (1 - h) + 0.08f * h,
                           1};
    std::vector<TechniqueRow> rows = {
        {"ps T0: 2 x lightmap x tex x d", FX_BUMP_PS, "T0", false, twoLT, twoLT},
        {"ps T1: the dot pass doubles", FX_BUMP_PS, "T1", false, twoLT, LT},
        {"ps T2: modulate 2x", FX_BUMP_PS, "T2", false, twoLT, twoLT},
        {"ps T3: tex pass over lightmap", FX_BUMP_PS, "T3", false, Scaled(Times(T, L), 2), L},
        {"ps T4: lightmap alone", FX_BUMP_PS, "T4", false, L, L},
        // Blended by its alpha (1 - L.a) x d the other way round: src x L.a.
        {"ps T0 transparent", FX_BUMP_PS, "T0", true, Scaled(twoLT, L.a), Scaled(twoLT, L.a)},
        {"ps T1 transparent", FX_BUMP_PS, "T1", true, Scaled(twoLT, L.a), Scaled(LT, L.a)},
        {"lights T0: times I", FX_BUMP_VS_LIGHTS, "T0", false, twoLTI, twoLTI},
        {"lights T1", FX_BUMP_VS_LIGHTS, "T1", false, twoLTI, LTI},
        {"lights T2", FX_BUMP_VS_LIGHTS, "T2", false, twoLTI, twoLTI},
        // No vertex shader: the vertex's own colour.
        {"lights T3", FX_BUMP_VS_LIGHTS, "T3", false, twoLCT, LC},
        {"lights T4", FX_BUMP_VS_LIGHTS, "T4", false, LC, LC},
        {"parallax T0", FX_BUMP_PARALLAX, "T0", false, horizon, horizon},
        {"parallax T1", FX_BUMP_PARALLAX, "T1", false, horizon, horizon},
        {"parallax T2", FX_BUMP_PARALLAX, "T2", false, twoLTI, twoLTI},
        {"parallax T3", FX_BUMP_PARALLAX, "T3", false, twoLTI, twoLTI},
        {"parallax T4", FX_BUMP_PARALLAX, "T4", false, twoLTI, LTI},
        {"parallax T5", FX_BUMP_PARALLAX, "T5", false, twoLTI, twoLTI},
        {"parallax T6", FX_BUMP_PARALLAX, "T6", false, twoLCT, LC},
        {"parallax T7", FX_BUMP_PARALLAX, "T7", false, LC, LC},
    };
    return rows;
}

D3DCOLOR ToColour(Texel c) {
    return Rgb(c.r, c.g, c.b);
}

TEST_F(BumpPixelTest, EachTechniqueGivesItsFormula) {
    StartWithTextures();
    VertexBufferContainer& code7 = MakeBumpQuad(kCode7Flags, {kVertexColour});
    VertexBufferContainer& code9 = MakeBumpQuad(kCode9Flags, {kVertexColour});
    for (const TechniqueRow& row : TechniqueRows()) {
        SCOPED_TRACE(row.name);
        ID3DXEffect* effect = MakeEffect(row.slot);
        ASSERT_NE(effect, nullptr);
        Prepare(effect, row.transparent);
        PrepareDepth();
        DrawTechnique(row.slot == FX_BUMP_PARALLAX ? code9 : code7, effect, row.technique);
        const auto frame = Frame();
        EXPECT_TRUE(RgbNear(frame.argb(16, 24), ToColour(row.left), 3)) << "left";
        EXPECT_TRUE(RgbNear(frame.argb(48, 24), ToColour(row.right), 3)) << "right";
    }
}

// T5 keeps the colour and, with depth writes on as a shadow pass sets them,
// writes the quad's depth.
TEST_F(BumpPixelTest, DepthOnlyTechniqueWritesDepthAlone) {
    StartWithTextures();
    VertexBufferContainer& quad = MakeBumpQuad(kCode7Flags, {kVertexColour});
    ID3DXEffect* effect = MakeEffect(FX_BUMP_PS);
    ASSERT_NE(effect, nullptr);
    Prepare(effect, false);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0);
    DrawTechnique(quad, effect, "T5");
    EXPECT_EQ(Frame().argb(16, 24), 0xFF336699u);
    EXPECT_EQ(Frame().argb(48, 40), 0xFF336699u);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    const std::vector<float> depths = device_testing::read_depth(depth);
    depth->Release();
    ASSERT_EQ(depths.size(), 64u * 48u);
    EXPECT_NEAR(depths[24 * 64 + 16], 0.5f, 1e-6f);
    EXPECT_NEAR(depths[40 * 64 + 48], 0.5f, 1e-6f);
}

// The first parallax pass of T0 reads its specular vector from coordinate 4,
// which no vertex shader writes: (0, 0, 0, 1) gives no specular term, so with
// a bump texture of one level it draws as T1's first pass.
TEST_F(BumpPixelTest, SpecularFirstPassWithoutItsVectorDrawsAsT1) {
    StartWithTextures();
    MakeSolidTexture(kVectorsSlot, 0xFFBF80FF);
    MakeSolidTexture(kBumpSlot, 0xFF80BFFF);
    VertexBufferContainer& quad = MakeBumpQuad(kCode9Flags, {kVertexColour});
    ID3DXEffect* effect = MakeEffect(FX_BUMP_PARALLAX);
    ASSERT_NE(effect, nullptr);
    Prepare(effect, false);
    device_testing::Rgba8Image frames[2];
    for (int t = 0; t < 2; ++t) {
        PrepareDepth();
        DrawTechnique(quad, effect, t == 0 ? "T0" : "T1", 0);
        frames[t] = Frame();
    }
    EXPECT_NE(frames[0].argb(32, 24), 0xFF000000u);
    EXPECT_EQ(frames[0].pixels, frames[1].pixels);
}

// The lightmap's sharp edge under T2, with the eye far to the side so that the
// view is nearly constant: (0.707, 0, 0) in the frame of a quad facing -z. A
// height of 0.5 moves nothing; 1 and 0 move the coordinates by +-0.04 x view.x,
// and the mapping's handedness turns the direction round.
TEST_F(BumpPixelTest, DisplaceAlphaMovesTheLightmapAlongTheView) {
    StartWithTextures();
    // Sixteen texels, black then white: over u 0.25 to 0.75 a texel spans
    // eight pixels, and the edge's middle (u = 0.5) lies at pixel 32.
    std::uint8_t pixels[16 * 4];
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c) pixels[i * 4 + c] = c == 3 || i >= 8 ? 255 : 0;
    engine->MakeTexture(kLightmapSlot, 16, 1, pixels, 16, 1, TEXFLAG_ALPHA);
    MakeSolidTexture(kTexSlot, 0xFF808080);
    ID3DXEffect* effect = MakeEffect(FX_BUMP_PARALLAX);
    ASSERT_NE(effect, nullptr);
    Prepare(effect, false);
    SetVector(effect, "vecVar1", {0, 0, 0, 0});
    SetVector(effect, "Eye", {1000, 0, -1000, 0});

    // Where the red channel crosses half way along the middle row.
    auto edge = [this](std::uint32_t displace, float handedness) {
        MakeSolidTexture(kDisplaceSlot, displace);
        Effect(FX_BUMP_PARALLAX)->SetTexture("displace", SlotTexture(kDisplaceSlot));
        VertexBufferContainer& quad =
            MakeBumpQuad(kCode9Flags, {0xFFFFFFFF, {0, 0, -1}, 0.25f, 0.75f, handedness});
        PrepareDepth();
        DrawTechnique(quad, Effect(FX_BUMP_PARALLAX), "T2");
        const auto frame = Frame();
        for (UINT x = 1; x < 64; ++x) {
            const float a = float((frame.argb(x - 1, 24) >> 16) & 255);
            const float b = float((frame.argb(x, 24) >> 16) & 255);
            if (b >= 128.0f && a < 128.0f) return float(x - 1) + (128.0f - a) / (b - a);
        }
        return -1.0f;
    };
    const float still = edge(0x80FFFFFF, 1.0f);
    EXPECT_NEAR(still, 32.0f, 0.5f);
    // 0.04 x 0.707 of the texture's width is 3.62 pixels here.
    const float shift = 0.04f * 0.70693f / 0.5f * 64.0f;
    struct Row {
        std::uint32_t displace;
        float handedness;
        float moved;  // toward +x
    };
    for (const Row& row : {Row{0xFFFFFFFF, 1.0f, -shift}, Row{0x00FFFFFF, 1.0f, shift},
                           Row{0xFFFFFFFF, -1.0f, shift}}) {
        SCOPED_TRACE(row.displace);
        SCOPED_TRACE(row.handedness);
        EXPECT_NEAR(edge(row.displace, row.handedness) - still, row.moved, 0.3f);
    }
}

// The horizon pass alone over white, as a table over the horizon texels Z
// and the light vector l = 2 x vectors - 1: red shows 1 - alpha.
TEST_F(BumpPixelTest, HorizonAlphaCountsTheClearDirections) {
    StartWithTextures();
    VertexBufferContainer& quad = MakeBumpQuad(kCode9Flags, {});
    ID3DXEffect* effect = MakeEffect(FX_BUMP_PARALLAX);
    ASSERT_NE(effect, nullptr);
    struct Row {
        const char* name;
        std::uint32_t horizon, vectors;
        float alpha;
    };
    const Row rows[] = {
        {"every Z 1: nothing clears, blue's 0.08 alone", 0xFFFFFFFF, 0xFFBFBF80, 0.012f},
        {"every Z 0, l (0.5, 0.5): +x and +y clear", 0x00000000, 0xFFBFBF80, 0.3f},
        {"every Z 0, l (-0.5, -0.5): -x and -y clear, blue's 0.08", 0x00000000, 0xFF404080, 0.312f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MakeSolidTexture(kHorizonSlot, row.horizon);
        MakeSolidTexture(kVectorsSlot, row.vectors);
        Prepare(effect, false);
        PrepareDepth();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
        DrawTechnique(quad, effect, "T1", 1);
        const float a = row.alpha;
        EXPECT_TRUE(RgbNear(Frame().argb(32, 24), Rgb(1 - a, 1 - a, 1 - a + 0.08f * a), 1));
    }
}

}  // namespace
