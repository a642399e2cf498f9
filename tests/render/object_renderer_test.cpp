// The object renderer's frame: the gate, the format set-up, the closing reset,
// the plain draw and the stencil rule of effect draws.
#include <bit>

#include "render/renderer_fixture.h"

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000;

// Passes with the stencil test on (always, reference 1); the renderer sets
// STENCILPASS. In the second text the last pass fails its depth test, so only
// the first pass reaches the stencil buffer.
const std::string kTwoPasses =
    "technique T0 {\n"
    "  pass P0 { StencilEnable = True; StencilFunc = Always; StencilRef = 1; }\n"
    "  pass P1 { StencilEnable = True; StencilFunc = Always; StencilRef = 1; }\n"
    "}\n";
const std::string kSecondPassHidden =
    "technique T0 {\n"
    "  pass P0 { StencilEnable = True; StencilFunc = Always; StencilRef = 1; }\n"
    "  pass P1 { StencilEnable = True; StencilFunc = Always; StencilRef = 1;\n"
    "            ZEnable = True; ZFunc = Never; }\n"
    "}\n";

TEST_F(RendererTest, PlainContainerDrawsItsQuadWhereItLies) {
    StartRenderer();
    VertexBufferContainer& c = MakeQuads(CF_DIFFUSE | CF_TEX0, {{-1.0f, 0.0f, kRed}});
    ASSERT_EQ(c.formatCode, 3u);
    device->SetTexture(0, engine->whiteTexture);
    DisturbStages();
    Render(c);
    EXPECT_TRUE(StagesReset());
    engine->EndFrame();
    const device_testing::Rgba8Image frame = Frame();
    EXPECT_EQ(frame.argb(PixelX(-0.5f), 24), kRed);
    EXPECT_EQ(frame.argb(PixelX(0.5f), 24), 0xFF000000u);
}

// Whatever the gate decides, the quad batch is drawn and blending by vertex
// weights and the vertex declaration are reset; a target surface that was
// never made draws nothing but is still reset at the end.
TEST_F(RendererTest, GateDrawsIntoBackBufferOrEnabledSurfaces) {
    StartRenderer();
    struct Row {
        const char* name;
        std::int32_t target;
        std::uint8_t surfacesEnabled;
        bool draws;
        bool closes;
    };
    const Row rows[] = {
        {"back buffer", TG_BACK_BUFFER, 0, true, true},
        {"back buffer, surfaces on", TG_BACK_BUFFER, 1, true, true},
        {"surface 1, surfaces on", TG_SURFACE_0 + 1, 1, true, true},
        {"surface 1, surfaces off", TG_SURFACE_0 + 1, 0, false, false},
        {"surface 5 never made", TG_SURFACE_0 + 5, 1, false, true},
    };
    ASSERT_EQ(engine->secondarySurface[5], nullptr);
    VertexBufferContainer& c = MakeQuads(CF_DIFFUSE | CF_TEX0, {{-1.0f, 1.0f, kRed}});
    engine->SetState(ST_QUAD_BATCH, 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine->SetState(ST_TARGET, row.target);
        engine->secondaryEnabled = row.surfacesEnabled;
        engine->DrawQuad(0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);
        device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_TWEENING);
        DisturbStages();
        device_testing::mark(device);
        Render(c);
        EXPECT_EQ(engine->quadBatchCount, 0);
        EXPECT_EQ(RenderState(D3DRS_VERTEXBLEND), DWORD(D3DVBF_DISABLE));
        if (!row.draws) {  // a draw sets an FVF, and with it a declaration
            IDirect3DVertexDeclaration9* declaration = nullptr;
            device->GetVertexDeclaration(&declaration);
            EXPECT_EQ(declaration, nullptr);
            if (declaration) declaration->Release();
        }
        // The flushed batch is one draw when the target exists.
        const bool targetExists = !engine->TargetIsMissingSurface();
        EXPECT_EQ(device_testing::draws_since_mark(device),
                  std::uint64_t(targetExists ? 1 : 0) + (row.draws ? 1 : 0));
        EXPECT_EQ(StagesReset(), row.closes);
        engine->SetState(ST_TARGET, TG_BACK_BUFFER);
    }
    engine->EndFrame();
    const device_testing::Rgba8Image surface =
        device_testing::read_rgba8(engine->secondarySurface[1]);
    EXPECT_EQ(surface.argb(surface.width / 2, surface.height / 2), kRed);
}

struct FormatRow {
    std::uint32_t code;
    UINT stride;  // 0: no stream is set
    DWORD fvf;
    enum Extra { None, UnbindsStage0, WrapsSampler1, Material } extra;
};

// Every code's stream and extra states; codes without a layout the renderer
// can describe draw nothing but still end with the closing reset.
TEST_F(RendererTest, FormatSetUpByCode) {
    StartRenderer();
    const FormatRow rows[] = {
        {0, 24, 0x142, FormatRow::None},
        {1, 24, 0x142, FormatRow::None},
        {2, 16, 0x42, FormatRow::UnbindsStage0},
        {3, 24, 0x142, FormatRow::None},
        {4, 32, 0x242, FormatRow::None},
        {5, 32, 0x112, FormatRow::Material},
        {6, 32, 0x242, FormatRow::None},
        {7, 40, 0x342, FormatRow::WrapsSampler1},
        {9, 60, 0x452, FormatRow::WrapsSampler1},
        {32, 44, 0x114E, FormatRow::None},
        {33, 44, 0x114E, FormatRow::None},
        {34, 36, 0x104E, FormatRow::UnbindsStage0},
        {35, 44, 0x114E, FormatRow::None},
        {36, 52, 0x124E, FormatRow::None},
        {37, 52, 0x111E, FormatRow::Material},
        {38, 52, 0x124E, FormatRow::None},
        {39, 60, 0x134E, FormatRow::WrapsSampler1},
        {41, 80, 0x145E, FormatRow::WrapsSampler1},
        {8, 0, 0, FormatRow::None},
        {40, 0, 0, FormatRow::None},
        {10, 0, 0, FormatRow::None},
        {999, 0, 0, FormatRow::None},
    };
    // Vertices of the largest layout, so every stride stays inside the buffer.
    VertexBufferContainer& c = MakeQuads(CF_TEX3 | CF_NORMAL | CF_TEX4 | CF_SKINNED, {{-1, 1}});
    ASSERT_EQ(c.formatCode, 41u);
    VertexBufferContainer& other = MakeQuads(CF_TEX0, {{-1, 1}});
    D3DMATERIAL9 dull{};
    dull.Power = 3.0f;
    for (const FormatRow& row : rows) {
        SCOPED_TRACE(row.code);
        c.formatCode = row.code;
        device->SetStreamSource(0, other.vertexBuffer, 0, 4);
        device->SetFVF(0x2);
        device->SetTexture(0, engine->whiteTexture);
        device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
        device->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        device->SetMaterial(&dull);
        DisturbStages();
        device_testing::mark(device);
        Render(c);

        IDirect3DVertexBuffer9* stream = nullptr;
        UINT offset = 0, stride = 0;
        device->GetStreamSource(0, &stream, &offset, &stride);
        if (stream) stream->Release();
        DWORD fvf = 0;
        device->GetFVF(&fvf);
        if (row.stride == 0) {
            EXPECT_EQ(stream, other.vertexBuffer);
            EXPECT_EQ(stride, 4u);
            EXPECT_EQ(device_testing::draws_since_mark(device), 0u);
        } else {
            EXPECT_EQ(stream, c.vertexBuffer);
            EXPECT_EQ(stride, row.stride);
            EXPECT_EQ(fvf, row.fvf);
        }
        EXPECT_TRUE(StagesReset());
        EXPECT_EQ(StageTexture(0) == nullptr, row.extra == FormatRow::UnbindsStage0);
        const bool wraps = row.extra == FormatRow::WrapsSampler1;
        EXPECT_EQ(SamplerState(1, D3DSAMP_ADDRESSU),
                  DWORD(wraps ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP));
        EXPECT_EQ(SamplerState(1, D3DSAMP_ADDRESSV),
                  DWORD(wraps ? D3DTADDRESS_WRAP : D3DTADDRESS_MIRROR));
        EXPECT_EQ(SamplerState(1, D3DSAMP_MIPFILTER), DWORD(wraps ? D3DTEXF_NONE : D3DTEXF_LINEAR));
        D3DMATERIAL9 material{};
        device->GetMaterial(&material);
        EXPECT_EQ(material.Power, row.extra == FormatRow::Material ? 20.0f : 3.0f);
        if (row.extra == FormatRow::Material) {
            EXPECT_EQ(material.Diffuse.r, 1.0f);
            EXPECT_EQ(material.Ambient.a, 1.0f);
            EXPECT_EQ(material.Emissive.g, 0.0f);
        }
    }
}

// Stage 0 modulates (or adds) texture and diffuse colour, whatever was set before.
TEST_F(RendererTest, StageZeroTakesTheEngineOperation) {
    StartRenderer();
    VertexBufferContainer& c = MakeQuads(CF_TEX0, {{-1, 1}});
    for (std::int32_t op : {D3DTOP_ADD, D3DTOP_MODULATE}) {
        SCOPED_TRACE(op);
        engine->stage0Op = op;
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_CURRENT);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        Render(c);
        EXPECT_EQ(StageState(0, D3DTSS_COLOROP), DWORD(op));
        EXPECT_EQ(StageState(0, D3DTSS_ALPHAOP), DWORD(op));
        EXPECT_EQ(StageState(0, D3DTSS_COLORARG1), DWORD(D3DTA_TEXTURE));
        EXPECT_EQ(StageState(0, D3DTSS_COLORARG2), DWORD(D3DTA_DIFFUSE));
        EXPECT_EQ(StageState(0, D3DTSS_ALPHAARG1), DWORD(D3DTA_TEXTURE));
        EXPECT_EQ(StageState(0, D3DTSS_ALPHAARG2), DWORD(D3DTA_DIFFUSE));
    }
}

// Every path that ends normally ends with stage 1 off and coordinate sets 0
// and 1, the paths through built-in effects included.
TEST_F(RendererTest, EveryNormalEndResetsStages) {
    StartRenderer();
    struct Row {
        const char* name;
        std::uint32_t flags;
        bool ranges;
        bool effect;
    };
    const Row rows[] = {
        {"plain", CF_TEX0, false, false},
        {"own effect", CF_TEX0, false, true},
        {"own effect without an effect", CF_TEX0 | CF_OWN_EFFECT, false, false},
        {"ranges", CF_TEX0, true, false},
        {"ranges with own effect", CF_TEX0, true, true},
        {"shadow volume", CF_TEX0 | CF_SHADOW_VOLUME, false, false},
        {"two textures", CF_TEX1, false, false},
        {"swapped two textures", CF_TEX_SWAPPED, false, false},
        {"environment map", CF_TEX0 | CF_ENV_MAP, false, false},
        {"bump ranges", CF_TEX3, true, false},
        {"parallax ranges", CF_TEX3 | CF_NORMAL | CF_TEX4, true, false},
        {"lit morph", CF_NORMAL | CF_MORPH, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VertexBufferContainer& c = MakeQuads(row.flags, {{-1, 1}});
        if (row.ranges) AddRange(c, 0, 0, 0);
        if (row.effect) GiveEffect(c, "technique T0 { pass P0 { } }");
        DisturbStages();
        Render(c);
        EXPECT_TRUE(StagesReset());
    }
}

// The last pass replaces the stencil value and the earlier ones keep it,
// unless "Stencil : Replace at End" was set to 0: then STENCILPASS stays as
// the caller set it.
TEST_F(RendererTest, StencilRuleWritesOnlyInTheLastPass) {
    StartRenderer();
    struct Row {
        const char* name;
        const std::string* effect;
        bool replaceAtEnd;
        D3DSTENCILOP preset;
        std::uint8_t stencil;
    };
    const Row rows[] = {
        {"both passes draw", &kTwoPasses, true, D3DSTENCILOP_INCR, 1},
        {"only the first pass draws", &kSecondPassHidden, true, D3DSTENCILOP_INCR, 0},
        {"rule off, both passes increment", &kTwoPasses, false, D3DSTENCILOP_INCR, 2},
        {"rule off, the first pass increments", &kSecondPassHidden, false, D3DSTENCILOP_INCR, 1},
    };
    ASSERT_NE(CurrentDepth(), nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine->SetState(ST_STENCIL_REPLACE_AT_END, row.replaceAtEnd ? 1 : 0);
        VertexBufferContainer& c = MakeQuads(CF_TEX0, {{-1, 0}});
        GiveEffect(c, *row.effect);
        device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
        device->SetRenderState(D3DRS_STENCILPASS, row.preset);
        Render(c);
        EXPECT_EQ(RenderState(D3DRS_STENCILPASS),
                  DWORD(row.replaceAtEnd ? D3DSTENCILOP_REPLACE : row.preset));
        const std::vector<std::uint8_t> stencil = device_testing::read_stencil(CurrentDepth());
        ASSERT_EQ(stencil.size(), 64u * 48u);
        EXPECT_EQ(stencil[24 * 64 + PixelX(-0.5f)], row.stencil);
        EXPECT_EQ(stencil[24 * 64 + PixelX(0.5f)], 0);
    }
}

}  // namespace
