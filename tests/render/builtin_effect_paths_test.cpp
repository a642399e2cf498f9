// The renderer's paths through the environment-map and two-texture effects:
// the values each draw hands the effect, the effect the stage operations pick,
// ranges drawn one by one, and the texture references the draws take.
#include "render/builtin_effect_fixture.h"

namespace {

constexpr std::uint32_t kLit = CF_NORMAL | CF_TEX0 | CF_ENV_MAP;
constexpr std::uint32_t kTwoSets = CF_DIFFUSE | CF_TEX1;
constexpr D3DCOLOR kBlack = 0xFF000000;

// Row vector times the upper 3 x 3 of the matrix.
Vector3 Turned(Vector3 v, const D3DXMATRIX& m) {
    Vector3 out;
    out.Set(v.x * m._11 + v.y * m._21 + v.z * m._31, v.x * m._12 + v.y * m._22 + v.z * m._32,
            v.x * m._13 + v.y * m._23 + v.z * m._33);
    return out;
}

struct LightRow {
    const char* name;
    std::int32_t k;
    bool lightAbove;  // light 0 enabled at (0, 10, 0)
    Vector3 lightPosition;
    D3DMATRIX view;
    D3DXVECTOR4 vecLight, vecLight2, posCamera;
    Vector3 lightDirection;
};

// The object at the origin in every row.
TEST_F(BuiltinEffectTest, EnvironmentMapValuesFollowLightsAndCamera) {
    StartRenderer();
    const D3DMATRIX identity = Translation(0, 0, 0);
    const LightRow rows[] = {
        {"K 1, no enabled light",
         1,
         false,
         {},
         identity,
         {0, 0, 0, 1},
         {0, 0, 0, 1},
         {0, 0, 0, 0},
         {}},
        {"K 1, one light above",
         1,
         true,
         {},
         identity,
         {0, -1, 0, 1},
         {0, 0, 0, 1},
         {0, 0, 0, 0},
         {}},
        {"K 0 follows the light point",
         0,
         true,
         {0, 0, 5},
         identity,
         {0, 0, -1, 1},
         {},
         {0, 0, 0, 0},
         {0, 0, 1}},
        {"K 0, light point to the side",
         0,
         false,
         {5, 0, 0},
         identity,
         {-1, 0, 0, 1},
         {},
         {0, 0, 0, 0},
         {1, 0, 0}},
        {"a view moved forward puts the camera behind",
         1,
         false,
         {},
         Translation(0, 0, 5),
         {0, 0, 0, 1},
         {0, 0, 0, 1},
         {0, 0, -5, 0},
         {}},
    };
    for (const LightRow& row : rows) {
        SCOPED_TRACE(row.name);
        SetK(row.k);
        if (row.lightAbove)
            DefinePointLight(0, {0, 10, 0});
        else
            engine->DisableLight(0);
        SetView(row.view);
        VertexBufferContainer& c = MakeFlatQuad(kLit, {});
        c.lightPosition = row.lightPosition;
        // The technique is chosen again on every draw.
        for (BuiltinEffect slot : {FX_ENV_ONE_LIGHT, FX_ENV_TWO_LIGHTS})
            if (Effect(slot)) Effect(slot)->SetTechnique("T1");
        Render(c);
        ID3DXEffect* effect = Effect(row.k == 1 ? FX_ENV_TWO_LIGHTS : FX_ENV_ONE_LIGHT);
        ASSERT_NE(effect, nullptr);
        EXPECT_TRUE(IsTechnique(effect, "T0"));
        ExpectVector(effect, "vecLight", row.vecLight);
        ExpectVector(effect, "posCamera", row.posCamera);
        if (row.k == 1) {
            ExpectVector(effect, "vecLight2", row.vecLight2);
            ExpectVector(effect, "ambient", {0, 0, 0, 0});
        }
        EXPECT_NEAR(c.lightDirection.x, row.lightDirection.x, 1e-6f);
        EXPECT_NEAR(c.lightDirection.y, row.lightDirection.y, 1e-6f);
        EXPECT_NEAR(c.lightDirection.z, row.lightDirection.z, 1e-6f);
        // matLight turns the direction toward the light point onto the z axis.
        D3DXMATRIX light{};
        effect->GetMatrix("matLight", &light);
        if (row.k == 0) {
            const Vector3 z = Turned(c.lightDirection, light);
            EXPECT_NEAR(z.x, 0.0f, 1e-6f);
            EXPECT_NEAR(z.y, 0.0f, 1e-6f);
            EXPECT_NEAR(z.z, 1.0f, 1e-6f);
        }
        EXPECT_EQ(Texture(effect, "texMap"), nullptr);  // nothing on the stages
        EXPECT_EQ(engine->heldTextures[0], nullptr);
        EXPECT_EQ(engine->heldTextures[1], nullptr);
        SetView(identity);
    }
}

// ST_STAGE0 and ST_STAGE1 pick the effect; a code 6 container hands it the
// swapped sets.
TEST_F(BuiltinEffectTest, StageOperationsPickTheTwoTextureEffect) {
    StartRenderer();
    MakeSolidTexture(1, 0xFF102030);
    MakeSolidTexture(2, 0xFF405060);
    struct Row {
        std::int32_t stage0, stage1;
        BuiltinEffect effect;
    };
    const Row rows[] = {
        {SO_MODULATE, SO_MODULATE, FX_BLEND_MOD_MOD},
        {SO_MODULATE, SO_ADD, FX_BLEND_MOD_ADD},
        {SO_ADD, SO_MODULATE, FX_BLEND_ADD_MOD},
        {SO_ADD, SO_ADD, FX_BLEND_ADD_ADD},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.effect);
        engine->SetState(ST_STAGE0, row.stage0);
        engine->SetState(ST_STAGE1, row.stage1);
        engine->BindTexture(1);
        engine->BindTextureStage1(2);
        VertexBufferContainer& c = MakeFlatQuad(CF_DIFFUSE | CF_TEX_SWAPPED, {});
        ASSERT_EQ(c.formatCode, 6u);
        Render(c);
        for (BuiltinEffect slot :
             {FX_BLEND_MOD_MOD, FX_BLEND_MOD_ADD, FX_BLEND_ADD_MOD, FX_BLEND_ADD_ADD}) {
            ID3DXEffect* effect = Effect(slot);
            ASSERT_NE(effect, nullptr);
            const bool picked = slot == row.effect;
            EXPECT_EQ(Texture(effect, "tex1"), picked ? SlotTexture(1) : nullptr);
            EXPECT_EQ(Texture(effect, "tex2"), picked ? SlotTexture(2) : nullptr);
            if (picked) {
                EXPECT_EQ(Int(effect, "coord0"), 1);
                EXPECT_EQ(Int(effect, "coord1"), 0);
            }
            effect->SetTexture("tex1", nullptr);
            effect->SetTexture("tex2", nullptr);
        }
    }
}

// Each range through the effect with its own textures: an environment-mapped
// range takes its first texture on stage 1, a code 4 range its two.
TEST_F(BuiltinEffectTest, RangesDrawOneByOneWithTheirTextures) {
    StartRenderer();
    MakeSolidTexture(0, 0xFF000000);  // the environment: black, so the texture shows
    MakeSolidTexture(1, 0xFFFF0000);
    MakeSolidTexture(2, 0xFF00FF00);
    MakeSolidTexture(3, 0xFFFFFFFF);
    SetK(0);
    VertexBufferContainer& lit = MakeQuads(kLit, {{-1, -0.5f}, {-0.5f, 0}});
    AddRange(lit, 0, 0, 1);
    AddRange(lit, 1, 0, 2);
    VertexBufferContainer& two = MakeQuads(kTwoSets, {{0, 0.5f}, {0.5f, 1}});
    AddRange(two, 0, 0, 1, 3);
    AddRange(two, 1, 0, 3, 2);
    engine->BindTexture(0);
    device_testing::mark(device);
    Render(lit);
    Render(two);
    EXPECT_EQ(device_testing::draws_since_mark(device), 4u);
    const device_testing::Rgba8Image frame = Frame();
    EXPECT_EQ(frame.argb(PixelX(-0.75f), 24), 0xFFFF0000u);
    EXPECT_EQ(frame.argb(PixelX(-0.25f), 24), 0xFF00FF00u);
    EXPECT_EQ(frame.argb(PixelX(0.25f), 24), 0xFFFF0000u);
    EXPECT_EQ(frame.argb(PixelX(0.75f), 24), 0xFF00FF00u);
    EXPECT_TRUE(StagesReset());
}

// While "J" holds the shadow pass's target code a code 4 range is black and
// unblended, whatever its textures and layer.
TEST_F(BuiltinEffectTest, TwoTextureRangeUnderShadowPassIsBlackAndUnblended) {
    StartRenderer();
    MakeSolidTexture(1, 0xFFFFFFFF);
    MakeSolidTexture(2, 0xFFFFFFFF);
    VertexBufferContainer& c = MakeQuads(kTwoSets, {{-1, 1}});
    AddRange(c, 0, 1, 1, 2);  // the blended layer
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
    *engine->settings.GetRef("J") = TG_SHADOW_ZPASS;
    Render(c);
    EXPECT_EQ(Frame().argb(32, 24), kBlack);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
    ID3DXEffect* effect = Effect(FX_BLEND_MOD_MOD);
    EXPECT_EQ(Texture(effect, "tex1"), engine->blackTexture);
    EXPECT_EQ(Texture(effect, "tex2"), engine->blackTexture);

    // Any other code draws the range's own textures.
    *engine->settings.GetRef("J") = TG_BACK_BUFFER;
    Render(c);
    EXPECT_EQ(Texture(effect, "tex1"), SlotTexture(1));
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
}

// A draw holds the stage textures only while it draws; the effect keeps one
// reference per texture parameter, which goes with the effect.
TEST_F(BuiltinEffectTest, TextureReferencesStaySteadyAcrossDraws) {
    StartRenderer();
    MakeSolidTexture(1, 0xFF202020);
    MakeSolidTexture(2, 0xFF404040);
    const ULONG first = References(SlotTexture(1));
    const ULONG second = References(SlotTexture(2));
    VertexBufferContainer& lit = MakeFlatQuad(kLit, {}, -1, 0);
    VertexBufferContainer& two = MakeFlatQuad(kTwoSets, {}, 0, 1);
    engine->BindTexture(1);
    engine->BindTextureStage1(2);
    for (int draw = 0; draw < 3; ++draw) {
        SCOPED_TRACE(draw);
        Render(lit);
        Render(two);
        // One effect of each family holds each texture.
        EXPECT_EQ(References(SlotTexture(1)), first + 2);
        EXPECT_EQ(References(SlotTexture(2)), second + 2);
        EXPECT_EQ(engine->heldTextures[0], nullptr);
        EXPECT_EQ(engine->heldTextures[1], nullptr);
    }
    for (ID3DXEffect*& effect : engine->builtinEffects) {
        if (effect) effect->Release();
        effect = nullptr;
    }
    EXPECT_EQ(References(SlotTexture(1)), first);
    EXPECT_EQ(References(SlotTexture(2)), second);
}

// A 24-byte container read as 32-byte lit vertices would run past its buffer:
// the device refuses the draw, and nothing else goes wrong.
TEST_F(BuiltinEffectTest, EnvironmentMapOfShortVerticesDrawsNothing) {
    StartRenderer();
    VertexBufferContainer& c = MakeQuads(CF_DIFFUSE | CF_TEX0 | CF_ENV_MAP, {{-1, 1, 0xFFFFFFFF}});
    ASSERT_EQ(c.stride, 24u);
    const device_testing::Rgba8Image before = Frame();
    device_testing::mark(device);
    Render(c);
    EXPECT_EQ(device_testing::primitives_since_mark(device), 0u);
    EXPECT_EQ(Frame().pixels, before.pixels);
    EXPECT_TRUE(StagesReset());
}

}  // namespace
