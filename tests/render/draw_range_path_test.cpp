// Built containers drawn range by range: the layers "d" selects, the blend per
// layer, the textures each range binds with and without the container's own
// effect.
#include "render/renderer_fixture.h"

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kBlack = 0xFF000000;

// Draws with texture parameter t1 on stage 0; t2 to t7 are only bound.
const std::string kRoleEffect =
    "TEXTURE t1;\nTEXTURE t2;\nTEXTURE t3;\nTEXTURE t4;\nTEXTURE t5;\nTEXTURE t6;\nTEXTURE t7;\n"
    "technique T0 { pass P0 { Texture[0] = <t1>; } }\n";

void SetD(EngineContext& engine, std::int32_t d) {
    *engine.settings.GetRef("d") = d;
}

// Each range shows its own first texture where it lies; "d" picks the layers.
TEST_F(RendererTest, LayersByDAndEachRangeWithItsTexture) {
    StartRenderer();
    MakeSolidTexture(0, kRed);
    MakeSolidTexture(1, kGreen);
    MakeSolidTexture(2, kBlue);
    VertexBufferContainer& c = MakeQuads(CF_TEX0, {{-1.0f, -0.5f}, {-0.5f, 0.0f}, {0.0f, 0.5f}});
    ASSERT_EQ(c.formatCode, 1u);
    AddRange(c, 0, 0, 0);  // opaque, red
    AddRange(c, 1, 1, 1);  // blended, green
    AddRange(c, 2, 2, 2);  // additive, blue: no value of "d" draws it
    struct Row {
        std::int32_t d;
        bool opaque, blended;
    };
    for (const Row& row : {Row{0, true, false}, Row{1, true, true}, Row{2, false, true},
                           Row{3, true, true}, Row{-666, true, true}}) {
        SCOPED_TRACE(row.d);
        SetD(*engine, row.d);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
        Render(c);
        const device_testing::Rgba8Image frame = Frame();
        EXPECT_EQ(frame.argb(PixelX(-0.75f), 24), row.opaque ? kRed : kBlack);
        EXPECT_EQ(frame.argb(PixelX(-0.25f), 24), row.blended ? kGreen : kBlack);
        EXPECT_EQ(frame.argb(PixelX(0.25f), 24), kBlack);
        EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), DWORD(row.blended ? TRUE : FALSE));
    }
}

// Layer 0 first with blending off, then the blended ranges in list order; a
// range drawn without an effect is a last pass for the stencil rule.
TEST_F(RendererTest, BlendPerLayerInListOrder) {
    StartRenderer();
    MakeSolidTexture(0, 0x8000FF00);  // green, half alpha
    MakeSolidTexture(1, kRed);
    MakeSolidTexture(2, 0x800000FF);  // blue, half alpha
    VertexBufferContainer& c = MakeQuads(CF_TEX0, {{-1, 1}});
    AddRange(c, 0, 1, 0);
    AddRange(c, 0, 0, 1);
    AddRange(c, 0, 1, 2);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    Render(c);
    const D3DCOLOR pixel = Frame().argb(32, 24);
    // red, then half green over it, then half blue over that
    EXPECT_NEAR(int((pixel >> 16) & 255), 64, 3);
    EXPECT_NEAR(int((pixel >> 8) & 255), 64, 3);
    EXPECT_NEAR(int(pixel & 255), 128, 3);
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(RenderState(D3DRS_STENCILPASS), DWORD(D3DSTENCILOP_REPLACE));
}

constexpr std::int32_t kNone = -1;   // no texture on the stage
constexpr std::int32_t kWhite = -2;  // the engine's white texture
constexpr std::int32_t kStage0Before = 9;
constexpr std::int32_t kStage1Before = 8;

// What each code binds on stages 0 and 1 for a range; an id that names no
// texture leaves the stage as it was. The draws of codes 4 and 6 and of
// environment-mapped ranges go through built-in effects, so only the binding
// is seen here.
TEST_F(RendererTest, FixedFunctionBindingPerCode) {
    StartRenderer();
    for (std::int32_t slot : {1, 2, 3, kStage1Before, kStage0Before}) MakeSolidTexture(slot, kRed);
    struct Row {
        const char* name;
        std::uint32_t flags;
        std::int16_t first, second;
        std::int32_t offsetA, offsetB, e;
        std::int32_t stage0, stage1;
    };
    const Row rows[] = {
        {"code 1", CF_TEX0, 1, 2, 0, 0, 1, 1, kStage1Before},
        {"code 1, offset to an empty slot", CF_TEX0, 3, 2, 10, 0, 1, kStage0Before, kStage1Before},
        {"code 1, negative id", CF_TEX0, -5, 2, 0, 0, 1, kStage0Before, kStage1Before},
        {"code 4", CF_TEX1, 1, 2, 0, 0, 1, 1, 2},
        {"code 4, first to an empty slot", CF_TEX1, 3, 3, 10, 0, 1, kStage0Before, 3},
        {"code 6", CF_TEX_SWAPPED, 2, 1, 0, 0, 1, kNone, 2},
        {"code 6, offset A -1", CF_TEX_SWAPPED, 2, 1, -1, 0, 1, kNone, kWhite},
        {"environment map", CF_TEX0 | CF_ENV_MAP, 1, 2, 0, 1, 1, kStage0Before, 1},
        {"environment map, e 0", CF_TEX0 | CF_ENV_MAP, 1, 2, 0, 1, 0, 3, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VertexBufferContainer& c = MakeQuads(row.flags, {{-1, 1}});
        AddRange(c, 0, 0, row.first, row.second);
        engine->textureIdOffsetA = row.offsetA;
        engine->textureIdOffsetB = row.offsetB;
        *engine->settings.GetRef("e") = row.e;
        engine->BindTexture(kStage0Before);
        engine->BindTextureStage1(kStage1Before);
        Render(c);
        for (DWORD stage : {0u, 1u}) {
            const std::int32_t expected = stage == 0 ? row.stage0 : row.stage1;
            IDirect3DBaseTexture9* texture = expected == kNone    ? nullptr
                                             : expected == kWhite ? engine->whiteTexture
                                                                  : SlotTexture(expected);
            EXPECT_EQ(StageTexture(stage), texture) << "stage " << stage;
        }
    }
}

// The container's own effect gets each range's textures under the role
// names, draws each range with them, and lets go of what it held.
TEST_F(RendererTest, OwnEffectRangesBindTheirRoles) {
    StartRenderer();
    MakeSolidTexture(1, kRed);
    MakeSolidTexture(2, kGreen);
    MakeSolidTexture(3, kBlue);
    MakeSolidTexture(5, 0xFF808080);
    MakeSolidTexture(6, 0xFF404040);
    VertexBufferContainer& c = MakeQuads(CF_TEX0, {{-1, 0}, {0, 1}});
    ID3DXEffect* effect = GiveEffect(c, kRoleEffect);
    ASSERT_NE(effect, nullptr);
    // ids: role 1 first + A, 2 second, 5 first + C (1), 3 the swap id in the
    // second manager, 6 and 7 what stages 0 and 1 hold.
    const char* names[] = {nullptr, "t1", "t2", "t3", nullptr, "t5", "t6", "t7"};
    for (int role = 0; role < 8; ++role) c.SetTextureParamName(names[role], role);
    AddRange(c, 0, 0, 1, 3);
    AddRange(c, 1, 0, 2, 3);
    engine->BindTexture(5);
    engine->BindTextureStage1(6);

    Render(c);
    const device_testing::Rgba8Image frame = Frame();
    EXPECT_EQ(frame.argb(PixelX(-0.5f), 24), kRed);
    EXPECT_EQ(frame.argb(PixelX(0.5f), 24), kGreen);
    // The effect keeps the last range's textures.
    auto parameter = [effect](const char* name) {
        IDirect3DBaseTexture9* texture = nullptr;
        effect->GetTexture(name, &texture);
        if (texture) texture->Release();
        return texture;
    };
    EXPECT_EQ(parameter("t1"), SlotTexture(2));
    EXPECT_EQ(parameter("t2"), SlotTexture(3));
    EXPECT_EQ(parameter("t5"), SlotTexture(3));
    EXPECT_EQ(parameter("t3"), nullptr);  // the second manager has no textures
    EXPECT_EQ(parameter("t4"), nullptr);  // not named
    EXPECT_EQ(parameter("t6"), SlotTexture(5));
    EXPECT_EQ(parameter("t7"), SlotTexture(6));
    EXPECT_EQ(StageTexture(0), SlotTexture(5));  // put back as the engine bound it
    EXPECT_EQ(c.heldTextureCount, 0u);
    for (IDirect3DBaseTexture9* held : c.heldTextures) EXPECT_EQ(held, nullptr);

    // A second draw holds nothing more.
    const ULONG references = References(SlotTexture(3));
    Render(c);
    EXPECT_EQ(References(SlotTexture(3)), references);
}

}  // namespace
