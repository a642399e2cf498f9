// Faults the renderer and the container's effect binding guard against, one
// row each: an effect whose Begin fails draws nothing and still lets go of
// what it held, a seventh texture role does not overflow the held list, bad
// role indexes and texture ids touch nothing, and a morphing container
// without its morph target draws untweened.
#include <bit>
#include <functional>

#include "render/renderer_fixture.h"

namespace {

// Renders containers whose effect cannot begin, or whose texture roles, texture ids or morph
// target are out of range or absent, and checks draw counts, device state and texture reference
// counts. The first test is a table of rows run in turn on one device and engine, so what a row
// leaves bound is still there for the next. The second test renders a container that does have its
// morph target, through both of its drawing paths.
const std::string kSevenRoles =
    "TEXTURE t1;\nTEXTURE t2;\nTEXTURE t3;\nTEXTURE t4;\nTEXTURE t5;\nTEXTURE t6;\nTEXTURE t7;\n"
    "technique T0 { pass P0 { Texture[0] = <t1>; } }\n";
// Parameters and no technique: what the compiler writes for a script whose
// only technique the device cannot run.
const std::string kNoTechnique = "TEXTURE t1;\nTEXTURE t6;\n";

TEST_F(RendererTest, MendedFaults) {
    StartRenderer();
    for (std::int32_t slot = 0; slot < 7; ++slot)
        MakeSolidTexture(slot, 0xFF000000u | (slot * 0x20));
    // Counted once, after the textures exist and before a container is made, so a reference leaked
    // by one row also fails the checks of later rows.
    std::vector<ULONG> startingReferences;
    for (std::int32_t slot = 0; slot < 7; ++slot)
        startingReferences.push_back(References(SlotTexture(slot)));
    auto referencesAreBack = [&] {
        for (std::int32_t slot = 0; slot < 7; ++slot)
            EXPECT_EQ(References(SlotTexture(slot)), startingReferences[slot]) << "slot " << slot;
    };
    // A built container of one range, texture ids 1 and 2, through its effect
    // with the given roles named.
    auto rangedContainer = [&](const std::string& effect,
                               std::initializer_list<int> roles) -> VertexBufferContainer& {
        VertexBufferContainer& c = MakeQuads(CF_TEX0, {{-1, 1}});
        GiveEffect(c, effect);
        // Starts at "t0" so that the role number is the index: role 7 names "t7". The index is not
        // checked, so roles must lie in 0 to 7.
        static const char* const kNames[] = {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"};
        for (int role : roles) c.SetTextureParamName(kNames[role], role);
        AddRange(c, 0, 0, 1, 2);
        return c;
    };

    struct Row {
        const char* name;
        // An ASSERT macro returns from the function it stands in, so a failed one ends its own row
        // and the loop goes on with the next.
        std::function<void()> run;
    };
    const Row rows[] = {
        {"Begin fails: no technique",
         [&] {
             // Roles 1 and 6 match t1 and t6, the two parameters this text declares, so there are
             // textures to bind although nothing can begin.
             VertexBufferContainer& c = rangedContainer(kNoTechnique, {1, 6});
             device_testing::mark(device);
             Render(c);
             EXPECT_EQ(device_testing::draws_since_mark(device), 0u);
             EXPECT_EQ(c.heldTextureCount, 0u);
             // The whole-container path draws nothing either.
             c.faceGrouped = 0;
             // The mark is not renewed, so the zero below covers both renders.
             Render(c);
             EXPECT_EQ(device_testing::draws_since_mark(device), 0u);
             EXPECT_TRUE(StagesReset());
             c.Destroy();
             referencesAreBack();
         }},
        {"Begin fails: the effect is begun already",
         [&] {
             VertexBufferContainer& c = rangedContainer(kSevenRoles, {1});
             UINT passes = 0;
             // The test's own Begin stays open, which makes the one inside Render fail. End
             // returns D3D_OK further down only if Render left this Begin alone.
             ASSERT_EQ(c.effect->Begin(&passes, 0), D3D_OK);
             device_testing::mark(device);
             Render(c);
             EXPECT_EQ(device_testing::draws_since_mark(device), 0u);
             EXPECT_EQ(c.heldTextureCount, 0u);
             EXPECT_EQ(c.effect->End(), D3D_OK) << "the renderer ended a Begin it did not make";
             c.Destroy();
             referencesAreBack();
         }},
        {"a seventh role",
         [&] {
             // The held list has room for six textures, so the seventh role is one too many for
             // it. The role must still reach the effect: t7 gets slot 4, the texture on stage 1.
             VertexBufferContainer& c = rangedContainer(kSevenRoles, {1, 2, 3, 4, 5, 6, 7});
             engine->BindTexture(3);
             engine->BindTextureStage1(4);
             Render(c);
             EXPECT_EQ(c.heldTextureCount, 0u);
             EXPECT_EQ(c.lockedVertices, nullptr);  // the field after the held list
             IDirect3DBaseTexture9* seventh = nullptr;
             c.effect->GetTexture("t7", &seventh);
             EXPECT_EQ(seventh, SlotTexture(4));
             // GetTexture adds a reference, which would make slot 4 fail referencesAreBack if it
             // were kept.
             if (seventh) seventh->Release();
             c.Destroy();
             referencesAreBack();
         }},
        {"role indexes 8 and -1",
         [&] {
             // Indexes 8 and -1 lie just outside 0 to 7, so an unchecked write would land in the
             // neighbouring fields compared below.
             VertexBufferContainer& c = NewContainer(CF_TEX0);
             c.SetTextureParamName("t1", 8);
             c.SetTextureParamName("t1", -1);
             for (const char* name : c.textureParamNames) EXPECT_EQ(name, nullptr);
             EXPECT_EQ(c.engine, engine.get());  // the field before the roles
             for (std::int32_t index : c.bumpLightIndex) EXPECT_EQ(index, 0);  // and after
         }},
        {"role 7 with nothing on stage 1",
         [&] {
             VertexBufferContainer& c = rangedContainer(kSevenRoles, {7});
             engine->BindTexture(5);
             // An earlier row bound slot 4 on stage 1 and the engine is shared, so the stage is
             // emptied here to make role 7 fall back on stage 0.
             engine->boundTexture1 = kNoTextureBound;
             Render(c);
             IDirect3DBaseTexture9* given = nullptr;
             c.effect->GetTexture("t7", &given);
             EXPECT_EQ(given, SlotTexture(5));  // whatever stage 0 held
             if (given) given->Release();
             EXPECT_EQ(c.heldTextureCount, 0u);
             c.Destroy();
             referencesAreBack();
         }},
        {"texture ids beyond the slots and surfaces",
         [&] {
             VertexBufferContainer& c = rangedContainer(kSevenRoles, {});
             engine->BindTexture(6);
             // Four ids with two bindings each make eight; the count stops at six, and each entry
             // is slot 6, the texture already on stage 0.
             for (std::int32_t id : {-11, -555, 2048, 40000}) {
                 c.BindEffectTexture("t1", id);
                 c.BindEffectTextureClamped("t2", id);
             }
             EXPECT_EQ(StageTexture(0), SlotTexture(6));
             EXPECT_EQ(c.heldTextureCount, 6u);
             for (IDirect3DBaseTexture9* held : c.heldTextures) EXPECT_EQ(held, SlotTexture(6));
             // No Render runs in this row, so the list is emptied by hand before the references
             // are compared.
             c.ReleaseHeldTextures();
             c.Destroy();
             referencesAreBack();
         }},
        {"morphing without a morph target",
         [&] {
             VertexBufferContainer& c = MakeQuads(CF_TEX0 | CF_NORMAL | CF_MORPH, {{-1, 0}});
             ASSERT_EQ(c.formatCode, 5u);
             ASSERT_EQ(c.morphTargets, nullptr);
             device->SetTexture(0, engine->whiteTexture);
             device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
             // Plain goes first because the effect, once given, stays with the container.
             for (bool ownEffect : {false, true}) {
                 SCOPED_TRACE(ownEffect ? "own effect" : "plain");
                 if (ownEffect) GiveEffect(c, "technique T0 { pass P0 { } }");
                 device_testing::mark(device);
                 Render(c);
                 EXPECT_EQ(device_testing::draws_since_mark(device), 1u);
                 EXPECT_EQ(RenderState(D3DRS_VERTEXBLEND), DWORD(D3DVBF_DISABLE));
                 IDirect3DVertexBuffer9* stream1 = nullptr;
                 UINT offset = 0, stride = 0;
                 device->GetStreamSource(1, &stream1, &offset, &stride);
                 EXPECT_EQ(stream1, nullptr);
                 if (stream1) stream1->Release();
             }
             const device_testing::Rgba8Image frame = Frame();
             EXPECT_EQ(frame.argb(PixelX(-0.5f), 24), 0xFFFFFFFFu);
             EXPECT_EQ(frame.argb(PixelX(0.5f), 24), 0xFF000000u);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.run();
    }
}

// With its morph target, the same container tweens towards it: by the
// fixed-function tweening, or through its own effect with both streams.
TEST_F(RendererTest, MorphingContainerUsesItsTarget) {
    StartRenderer();
    VertexBufferContainer& c = NewContainer(CF_TEX0 | CF_NORMAL | CF_MORPH);
    c.CreateWithMorphTargets(4, 6, 1);
    ASSERT_NE(c.morphTargets[0], nullptr);
    c.tweenFactor = 0.25f;
    for (bool ownEffect : {false, true}) {
        SCOPED_TRACE(ownEffect ? "own effect" : "fixed function");
        if (ownEffect) GiveEffect(c, "technique T0 { pass P0 { } }");
        Render(c);
        EXPECT_EQ(RenderState(D3DRS_VERTEXBLEND),
                  DWORD(ownEffect ? D3DVBF_DISABLE : D3DVBF_TWEENING));
        if (!ownEffect) {
            // The render state is a DWORD carrying the float's bits, so 0.25 is compared as
            // 0x3E800000 and not converted to 0.
            EXPECT_EQ(RenderState(D3DRS_TWEENFACTOR), std::bit_cast<DWORD>(0.25f));
        }
        IDirect3DVertexBuffer9* stream1 = nullptr;
        UINT offset = 0, stride = 0;
        device->GetStreamSource(1, &stream1, &offset, &stride);
        EXPECT_EQ(stream1, c.morphTargets[0]);
        // Position 12 bytes, normal 12 and one pair of texture coordinates 8.
        EXPECT_EQ(stride, 32u);
        if (stream1) stream1->Release();
        EXPECT_NE(engine->morphDeclarations[ownEffect ? 1 : 0], nullptr);
        IDirect3DVertexDeclaration9* declaration = nullptr;
        device->GetVertexDeclaration(&declaration);
        EXPECT_EQ(declaration, nullptr);  // the closing reset
        if (declaration) declaration->Release();
        // Stream 1 is still bound after Render. Clearing it makes the second pass bind the target
        // itself instead of passing on what the first left.
        device->SetStreamSource(1, nullptr, 0, 0);
    }
}

}  // namespace
