// The shadow-volume path: which meshes each method draws, the values the
// effects receive (the near plane and its projection among them), the side
// test, the making of the ten effects, and the draws it refuses.
#include <string>

#include "render/shadow_fixture.h"

namespace {

std::int32_t ShadowCode(std::int32_t method) {
    return method == 1 ? 0x3F : method == 2 ? 0x40 : 0x49;
}

bool AllMade(const EngineContext& engine) {
    for (int slot = FX_SHADOW_ZPASS_NEAR_W; slot <= FX_SHADOW_MORPH_ZFAIL; ++slot)
        if (engine.builtinEffects[slot] == nullptr) return false;
    return true;
}

// The main box on the left and the companion on the right cast shadows of
// their own; the companion's vertices sit in the main container's space.
const Box kMainBox{{-1.6f, 1.5f, 0.5f}, {0.5f, 0.4f, 0.5f}};
const Box kCompanionBox{{1.6f, 1.5f, 0.5f}, {0.5f, 0.4f, 0.5f}};
constexpr float kLength = 10.0f;

struct MethodRow {
    const char* name;
    std::int32_t method;
    bool morphing;
    bool companion;
    bool companionShows;
};

const MethodRow kMethodRows[] = {
    {"F 0, static", 0, false, false, false},
    {"F 0, static with a companion", 0, false, true, true},
    {"F 0, morphing with a companion", 0, true, true, true},
    {"F 1, static", 1, false, false, false},
    {"F 1, static with a companion", 1, false, true, true},
    {"F 1, morphing with a companion", 1, true, true, true},
    {"F 2, static with a companion", 2, false, true, false},
    {"F 2, morphing with a companion", 2, true, true, false},
};

TEST_F(ShadowSceneTest, EachMethodDrawsItsMeshes) {
    StartScene();
    DefineLight({0, 5, -0.5f});
    const std::vector<Box> boxes = {kMainBox, kCompanionBox};
    DrawReceivers(boxes);
    const std::vector<FloorPixel> sure = SureFloorPixels(boxes);
    const Vector3 offset{kCompanionBox.center.x - kMainBox.center.x, 0, 0};
    for (const MethodRow& row : kMethodRows) {
        SCOPED_TRACE(row.name);
        const std::uint32_t morph = row.morphing ? std::uint32_t(CF_MORPH) : 0u;
        VertexBufferContainer& main = MakeVolume(kMainBox.half, kLength, morph);
        if (row.companion) main.companion = &MakeVolume(kCompanionBox.half, kLength, morph, offset);
        engine->SetState(ST_SHADOW, ShadowCode(row.method));
        device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
        DrawAt(main, kMainBox.center);

        const std::vector<std::uint8_t> stencil = Stencil();
        int marked[2] = {}, shadowed[2] = {}, litMarked = 0;
        for (const FloorPixel& p : sure) {
            if (p.shadowOf < 0) {
                litMarked += stencil[p.index] != 0;
                continue;
            }
            ++shadowed[p.shadowOf];
            marked[p.shadowOf] += stencil[p.index] != 0;
        }
        ASSERT_GT(shadowed[0], 20);
        ASSERT_GT(shadowed[1], 20);
        EXPECT_EQ(marked[0], shadowed[0]);
        EXPECT_EQ(marked[1], row.companionShows ? shadowed[1] : 0);
        EXPECT_EQ(litMarked, 0);
        // The effect-morphing declaration stays set after a morphing draw.
        IDirect3DVertexDeclaration9* declaration = nullptr;
        device->GetVertexDeclaration(&declaration);
        if (declaration) declaration->Release();
        if (row.morphing) {
            EXPECT_EQ(declaration, engine->morphDeclarations[1]);
            EXPECT_NE(declaration, nullptr);
        }
    }
}

// The camera at the origin looking along +z (the fixture's identity view),
// near plane 0.1: the plane is z = 0.105, its normal turned toward a light
// behind the camera.
TEST_F(ShadowSceneTest, ZPassParametersCarryTheNearPlane) {
    StartRenderer();
    DefineLight({0, 0, -5});
    VertexBufferContainer& main = MakeVolume({0.2f, 0.2f, 0.2f}, 3.0f, CF_MORPH);
    main.companion = &MakeVolume({0.2f, 0.2f, 0.2f}, 3.0f, CF_MORPH);
    main.tweenFactor = 0.25f;
    engine->SetState(ST_SHADOW, ShadowCode(0));
    Render(main);

    Vector4 lightPoint;
    lightPoint.SetPoint(0, 0, -5);
    Vector4 flipped;
    flipped.Set(0, 0, -1, 0.105f);
    Matrix4 expected;
    expected.SetShadow(lightPoint, flipped);
    for (BuiltinEffect slot : {FX_SHADOW_MORPH_ZPASS_NEAR_W, FX_SHADOW_MORPH_ZPASS_NEAR}) {
        SCOPED_TRACE(slot);
        ID3DXEffect* effect = Effect(slot);
        D3DXMATRIX nearProjection{};
        ASSERT_EQ(effect->GetMatrix("matProjNearPlane", &nearProjection), D3D_OK);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(nearProjection.m[i / 4][i % 4], expected.m[i], 1e-5f) << "element " << i;
        ExpectVector(effect, "Light", {0, 0, -5, 0});
        ExpectVector(effect, "Len", {3, 3, 3, 0});
        ExpectVector(effect, "ZNear", {0.105f, 0.105f, 0.105f, 0.105f});
        ExpectVector(effect, "Interpolant", {0.25f, 0.25f, 0.25f, 0.25f});
    }

    // z-fail hands both effects of its row the light and the length.
    engine->SetState(ST_SHADOW, ShadowCode(1));
    main.shadowLength = 4.0f;
    Render(main);
    for (BuiltinEffect slot : {FX_SHADOW_MORPH_ZFAIL_W, FX_SHADOW_MORPH_ZFAIL}) {
        SCOPED_TRACE(slot);
        ExpectVector(Effect(slot), "Light", {0, 0, -5, 0});
        ExpectVector(Effect(slot), "Len", {4, 4, 4, 0});
        ExpectVector(Effect(slot), "Interpolant", {0.25f, 0.25f, 0.25f, 0.25f});
    }
}

// With "H" set, an object on the camera's side of the plane and farther than
// the light ends the call at once: no draw and no closing reset.
TEST_F(ShadowSceneTest, SideTestLeavesOutObjectsBeyondTheLight) {
    StartRenderer();
    VertexBufferContainer& volume = MakeVolume({0.2f, 0.2f, 0.2f}, 3.0f);
    struct Row {
        const char* name;
        std::int32_t sideTest;  // ST_SHADOW code for "H"
        float lightZ;
        bool drawn;
    };
    const Row rows[] = {
        {"light at -5: left out", 0x4F, -5, false},
        {"light at -20: drawn", 0x4F, -20, true},
        {"without the side test: drawn", 0x50, -5, true},
    };
    engine->SetState(ST_SHADOW, ShadowCode(0));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine->SetState(ST_SHADOW, row.sideTest);
        DefineLight({0, 0, row.lightZ});
        DisturbStages();
        device_testing::mark(device);
        DrawAt(volume, {0, 0, -10});
        EXPECT_EQ(device_testing::draws_since_mark(device) > 0, row.drawn);
        EXPECT_EQ(StagesReset(), row.drawn);
    }
}

// A light slot outside the table and a view without an inverse draw no
// volume; the call still ends with the closing reset.
TEST_F(ShadowSceneTest, UnusableLightOrViewDrawsNothing) {
    StartRenderer();
    DefinePointLight(0, {0, 10, 0});
    VertexBufferContainer& volume = MakeVolume({0.2f, 0.2f, 0.2f}, 3.0f);
    D3DMATRIX flat = Translation(0, 0, 1);
    flat._33 = 0.0f;
    const D3DMATRIX identity = Translation(0, 0, 0);
    struct Row {
        const char* name;
        std::int32_t light, method;
        const D3DMATRIX* view;
    };
    const Row rows[] = {
        {"light -1, as constructed", -1, 0, &identity},
        {"light 1024", 1024, 1, &identity},
        {"singular view, F 0", 0, 0, &flat},
        {"singular view, F 2", 0, 2, &flat},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        volume.shadowLightIndex = row.light;
        engine->SetState(ST_SHADOW, ShadowCode(row.method));
        SetView(*row.view);
        DisturbStages();
        device_testing::mark(device);
        Render(volume);
        EXPECT_EQ(device_testing::draws_since_mark(device), 0u);
        EXPECT_TRUE(StagesReset());
    }
    // The same volume draws once light and view are usable.
    volume.shadowLightIndex = 0;
    SetView(identity);
    device_testing::mark(device);
    Render(volume);
    EXPECT_EQ(device_testing::draws_since_mark(device), 1u);
}

// A morphing mesh without its first morph target is not drawn; the other
// mesh of the pair still is (two z-fail passes each).
TEST_F(ShadowSceneTest, MorphingMeshWithoutMorphTargetIsNotDrawn) {
    StartRenderer();
    DefinePointLight(0, {0, 10, 0});
    engine->SetState(ST_SHADOW, ShadowCode(1));
    // No array at all on the main mesh.
    VertexBufferContainer& bare = NewContainer(kVolume | CF_MORPH);
    bare.Create(4, 6);
    bare.shadowLightIndex = 0;
    bare.companion = &MakeVolume({0.2f, 0.2f, 0.2f}, 3.0f, CF_MORPH);
    device_testing::mark(device);
    Render(bare);
    EXPECT_EQ(device_testing::draws_since_mark(device), 2u);
    EXPECT_TRUE(StagesReset());

    // A null first entry on the companion.
    VertexBufferContainer& main = MakeVolume({0.2f, 0.2f, 0.2f}, 3.0f, CF_MORPH);
    VertexBufferContainer& companion = MakeVolume({0.2f, 0.2f, 0.2f}, 3.0f, CF_MORPH);
    companion.morphTargets[0]->Release();
    companion.morphTargets[0] = nullptr;
    main.companion = &companion;
    device_testing::mark(device);
    Render(main);
    EXPECT_EQ(device_testing::draws_since_mark(device), 2u);
}

// A refused creation ends the first call with nothing drawn and no closing
// reset; the next makes only the missing effects and then chooses all ten
// techniques: T1 for the z-pass effects without two-sided stencil, the
// three made first included.
TEST_F(ShadowSceneTest, RefusedCreationIsMadeUpByTheNextDraw) {
    device_testing::Profile profile;
    profile.no_two_sided_stencil = true;
    StartRenderer(profile);
    DefinePointLight(0, {0, 10, 0});
    VertexBufferContainer& volume = MakeVolume({0.2f, 0.2f, 0.2f}, 3.0f);
    device_testing::fail_effect_creation(4);  // FX_SHADOW_MORPH_ZPASS_NEAR
    DisturbStages();
    device_testing::mark(device);
    Render(volume);
    EXPECT_EQ(device_testing::draws_since_mark(device), 0u);
    EXPECT_FALSE(StagesReset());
    const BuiltinEffect madeFirst[] = {FX_SHADOW_ZPASS_NEAR_W, FX_SHADOW_ZPASS_NEAR,
                                       FX_SHADOW_MORPH_ZPASS_NEAR_W};
    ID3DXEffect* kept[3] = {};
    for (int i = 0; i < 3; ++i) {
        kept[i] = Effect(madeFirst[i]);
        ASSERT_NE(kept[i], nullptr);
        EXPECT_TRUE(IsTechnique(kept[i], "T0"));  // made, not yet chosen
    }
    for (int slot = FX_SHADOW_ZPASS_W; slot <= FX_SHADOW_MORPH_ZFAIL; ++slot)
        if (slot != FX_SHADOW_MORPH_ZPASS_NEAR_W) {
            EXPECT_EQ(Effect(BuiltinEffect(slot)), nullptr) << slot;
        }

    Render(volume);
    EXPECT_EQ(device_testing::draws_since_mark(device), 2u);  // T1's two passes
    EXPECT_TRUE(StagesReset());
    ASSERT_TRUE(AllMade(*engine));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Effect(madeFirst[i]), kept[i]);
    for (int slot = FX_SHADOW_ZPASS_NEAR_W; slot <= FX_SHADOW_MORPH_ZFAIL; ++slot)
        EXPECT_TRUE(IsTechnique(Effect(BuiltinEffect(slot)),
                                slot <= FX_SHADOW_MORPH_ZPASS_NEAR ? "T1" : "T0"))
            << slot;
}

// Without a stencil buffer the passes can change nothing: colour and depth
// stay as they were.
TEST_F(ShadowSceneTest, WithoutStencilTheFrameStays) {
    device_testing::Profile profile;
    profile.no_stencil_format = true;
    StartScene(profile);
    ASSERT_EQ(engine->stencilEnabled, 0);
    DefineLight({0, 5, -0.5f});
    DrawReceivers({kMainBox});
    const device_testing::Rgba8Image before = Frame();
    const std::vector<float> depth = Depth();
    for (std::int32_t method : {0, 1}) {
        engine->SetState(ST_SHADOW, ShadowCode(method));
        device_testing::mark(device);
        DrawAt(MakeVolume(kMainBox.half, kLength), kMainBox.center);
        EXPECT_GT(device_testing::draws_since_mark(device), 0u);
        EXPECT_EQ(Frame().pixels, before.pixels);
        EXPECT_EQ(Depth(), depth);
    }
}

// A 24-byte layout read as 32-byte vertices runs past its buffer at the last
// vertex: the device refuses the draw.
TEST_F(ShadowSceneTest, NarrowLayoutIsRefusedByTheDevice) {
    StartRenderer();
    DefinePointLight(0, {0, 10, 0});
    VertexBufferContainer& narrow =
        MakeQuads(CF_DIFFUSE | CF_TEX0 | CF_SHADOW_VOLUME, {{-0.5f, 0.5f}});
    ASSERT_EQ(narrow.stride, 24u);
    narrow.shadowLightIndex = 0;
    narrow.shadowLength = 1.0f;
    for (std::int32_t method : {0, 1}) {
        engine->SetState(ST_SHADOW, ShadowCode(method));
        device_testing::mark(device);
        Render(narrow);
        EXPECT_EQ(device_testing::draws_since_mark(device), 0u);
        EXPECT_TRUE(StagesReset());
    }
}

}  // namespace
