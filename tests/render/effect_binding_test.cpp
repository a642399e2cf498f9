// A container's own effect: the compile flags, a failed compile, the parameter
// setters and texture binders, skinning between two matrices, and the effect
// across a device reset.
#include <cstring>

#include "engine/engine_device.h"
#include "render/effect_binding.h"
#include "render/feather_fixture.h"

namespace {

constexpr std::uint32_t kBlack = 0xFF000000;

// Shaders laid out as the effect-script compiler writes them. The colour is
// the vertex shader's: "fade" for the moved quad, white for the skinned one.
std::string ShaderEffect(const char* shaderBody) {
    return std::string(
               "MATRIX WORLD;\nMATRIX WORLD2;\nMATRIX VIEWPROJ;\nVECTOR fade;\n"
               "TECHNIQUE T0\n{\n  PASS P0\n  {\n"
               "    ColorOp[0] = SelectArg1;\n    ColorArg1[0] = Diffuse;\n"
               "    AlphaOp[0] = SelectArg1;\n    AlphaArg1[0] = Diffuse;\n"
               "    VertexShaderConstant4[0] = <WORLD>;\n"
               "    VertexShaderConstant4[4] = <WORLD2>;\n"
               "    VertexShaderConstant4[8] = <VIEWPROJ>;\n"
               "    VertexShaderConstant1[12] = <fade>;\n"
               "    VertexShaderConstant1[13] = { 1.0f,1.0f,1.0f,1.0f };\n"
               "    VertexShader =\n    decl\n    {\n    }\n    asm\n    {\n      vs.1.1\n") +
           shaderBody + "    };\n  }\n}\n";
}
const std::string kMovedQuad = ShaderEffect(
    "      dcl_position v0\n"
    "      m4x4 r0,v0,c0\n"
    "      m4x4 oPos,r0,c8\n"
    "      mov oD0,c12\n");
const std::string kSkinnedQuads = ShaderEffect(
    "      dcl_position v0\n"
    "      dcl_blendweight v1\n"
    "      m4x4 r0,v0,c0\n"
    "      m4x4 r1,v0,c4\n"
    "      mul r0,r0,v1.x\n"
    "      mad oPos,r1,v1.y,r0\n"
    "      mov oD0,c13\n");

TEST(ContainerCompileFlags, FromTheThreeSwitches) {
    struct Row {
        bool multiTexture, dot3, ps14;
        ScriptCompileFlags flags;
    };
    for (const Row& row : {Row{true, true, true, 0x13802}, Row{false, false, false, 0x10002},
                           Row{true, false, false, 0x10802}, Row{false, true, false, 0x11002},
                           Row{false, false, true, 0x12002}}) {
        EXPECT_EQ(ContainerCompileFlags(row.multiTexture, row.dot3, row.ps14), row.flags);
    }
}

// A script the compiler refuses gives no effect; asking again gives the same
// answer rather than success, and the container never claims an effect.
TEST_F(RendererTest, FailedCompileFailsAgain) {
    StartRenderer();
    VertexBufferContainer& c = NewContainer(CF_TEX0);
    c.Create(4, 6);
    // One texture more than the compiler's table holds.
    std::string script = "[DEFINES]\n";
    for (int n = 0; n < 17; ++n) script += "\tTEXTURE t" + std::to_string(n) + ";\n";
    script += "[END]\n";
    const char* first = c.CompileEffect(script.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "ERROR Create Effect");
    EXPECT_EQ(c.effect, nullptr);
    EXPECT_NE(c.compiler, nullptr);
    const char* second = c.CompileEffect("anything");
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, "ERROR Create Effect");
    EXPECT_EQ(c.flags & CF_OWN_EFFECT, 0u);
    EXPECT_EQ(c.effect, nullptr);
}

// The matrix and scalar setters and the view-projection product reach the
// vertex shader: the quad drawn at -1..0 is moved to 0..1 by WORLD, to
// -0.25..0.75 by the view and halved by the projection, in the fade colour.
TEST_F(RendererTest, ParameterSettersReachTheShader) {
    StartRenderer();
    VertexBufferContainer& c = MakeQuads(CF_TEX0, {{-1.0f, 0.0f}});
    ID3DXEffect* effect = GiveEffect(c, kMovedQuad);
    ASSERT_NE(effect, nullptr);
    c.SetEffectMatrix("WORLD", Translation(1.0f));
    const Matrix4 view = Translation(-0.25f);
    Matrix4 projection;
    projection.Scale(0.5f, 1, 1);
    device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(view.m));
    device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(projection.m));
    c.SetEffectViewProjection("VIEWPROJ");
    c.SetEffectScalar("fade", 0.75f);

    D3DXVECTOR4 fade{};
    ASSERT_EQ(effect->GetVector("fade", &fade), D3D_OK);
    EXPECT_EQ(fade.x, 0.75f);
    EXPECT_EQ(fade.y, 0.75f);
    EXPECT_EQ(fade.z, 0.75f);
    EXPECT_EQ(fade.w, 0.0f);
    Render(c);
    const device_testing::Rgba8Image frame = Frame();
    for (float x : {-0.5f, -0.2f, 0.45f, 0.75f}) EXPECT_EQ(frame.argb(PixelX(x), 24), kBlack) << x;
    for (float x : {-0.1f, 0.0f, 0.3f}) {
        const D3DCOLOR moved = frame.argb(PixelX(x), 24);
        EXPECT_NEAR(int((moved >> 8) & 255), 191, 1) << x;
    }
}

// A vertex with weights (1, 0) follows WORLD, one with (0, 1) follows WORLD2,
// through a shader written here and through the compiled feather script.
TEST_F(FeatherTest, SkinnedContainerBlendsByItsWeights) {
    StartRenderer();
    MakeFeatherTextures();
    for (bool feather : {false, true}) {
        SCOPED_TRACE(feather ? "feather script" : "shader");
        VertexBufferContainer& c = MakeFeather({{-0.5f, 0.0f}, {0.0f, 0.5f}}, {{1, 0}, {0, 1}});
        if (feather) {
            ASSERT_EQ(c.CompileEffect(FeatherScript().c_str()), nullptr);
            SetIdentityMatrices(c);
        } else {
            ASSERT_NE(GiveEffect(c, kSkinnedQuads), nullptr);
        }
        c.SetEffectMatrix("WORLD", Translation(-0.5f));
        c.SetEffectMatrix("WORLD2", Translation(0.5f));
        device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
        Render(c);
        const device_testing::Rgba8Image frame = Frame();
        EXPECT_EQ(frame.argb(PixelX(-0.75f), 24), 0xFFFFFFFFu);  // the first quad, by WORLD
        EXPECT_EQ(frame.argb(PixelX(0.75f), 24), 0xFFFFFFFFu);   // the second, by WORLD2
        EXPECT_EQ(frame.argb(PixelX(-0.25f), 24), kBlack);
        EXPECT_EQ(frame.argb(PixelX(0.25f), 24), kBlack);
    }
}

// What each binder gives the parameter, what it leaves on stage 0, and the
// one reference it holds.
TEST_F(RendererTest, BindersByTextureId) {
    StartRenderer();
    MakeSolidTexture(1, 0xFFFF0000);
    MakeSolidTexture(5, 0xFF00FF00);
    ASSERT_NE(engine->secondaryTexture[0], nullptr);
    IDirect3DBaseTexture9* surface0 = engine->secondaryTexture[0];
    enum Binder { Plain, Clamped };
    struct Row {
        const char* name;
        Binder binder;
        std::int32_t id;
        bool stage0Recorded;  // boundTexture0 names slot 5, else -555 with slot 5 set directly
        IDirect3DBaseTexture9* parameter;
        IDirect3DBaseTexture9* stage0After;
        DWORD addressU;  // 0: not looked at
    };
    IDirect3DBaseTexture9* slot1 = SlotTexture(1);
    IDirect3DBaseTexture9* slot5 = SlotTexture(5);
    const Row rows[] = {
        {"slot", Plain, 1, true, slot1, slot5, 0},
        {"slot, nothing recorded", Plain, 1, false, slot1, slot1, D3DTADDRESS_WRAP},
        {"empty slot", Plain, 7, true, slot5, slot5, 0},
        {"surface 0", Plain, -1, false, surface0, surface0, D3DTADDRESS_CLAMP},
        {"surface never made", Plain, -10, false, nullptr, nullptr, D3DTADDRESS_CLAMP},
        {"clamped, empty second manager", Clamped, 1, true, nullptr, slot5, 0},
        {"clamped, nothing recorded", Clamped, 1, false, nullptr, nullptr, D3DTADDRESS_CLAMP},
        {"clamped, negative id", Clamped, -1, false, slot5, slot5, D3DTADDRESS_MIRROR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VertexBufferContainer& c = NewContainer(CF_TEX0);
        ID3DXEffect* effect = GiveEffect(c, "TEXTURE p;\n");
        ASSERT_NE(effect, nullptr);
        if (row.stage0Recorded) {
            engine->BindTexture(5);
        } else {
            engine->boundTexture0 = kNoTextureBound;
            device->SetTexture(0, slot5);
        }
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
        if (row.binder == Plain)
            c.BindEffectTexture("p", row.id);
        else
            c.BindEffectTextureClamped("p", row.id);
        IDirect3DBaseTexture9* given = nullptr;
        effect->GetTexture("p", &given);
        if (given) given->Release();
        EXPECT_EQ(given, row.parameter);
        EXPECT_EQ(StageTexture(0), row.stage0After);
        if (row.addressU != 0) {
            EXPECT_EQ(SamplerState(0, D3DSAMP_ADDRESSU), row.addressU);
        }
        EXPECT_EQ(c.heldTextureCount, 1u);
        EXPECT_EQ(c.heldTextures[0], row.parameter);
        c.ReleaseHeldTextures();
    }
}

// The container's effect is suspended and resumed with the device: after the
// engine's recovery it draws the same pixels, with the first technique the
// device can run.
TEST_F(FeatherTest, EffectDrawsAgainAfterReset) {
    StartRenderer();
    MakeFeatherTextures();
    for (bool feather : {false, true}) {
        SCOPED_TRACE(feather ? "feather script" : "shader");
        VertexBufferContainer& c = MakeFeather({{-1.0f, 0.0f}}, {{1, 0}});
        if (feather)
            ASSERT_EQ(c.CompileEffect(FeatherScript().c_str()), nullptr);
        else
            ASSERT_NE(GiveEffect(c, kMovedQuad), nullptr);
        SetIdentityMatrices(c);
        c.SetEffectMatrix("WORLD", Translation(0.5f));
        c.SetEffectMatrix("WORLD2", Translation(0.5f));
        device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
        Render(c);
        engine->EndFrame();
        const device_testing::Rgba8Image before = Frame();
        EXPECT_NE(before.argb(PixelX(0.25f), 24), kBlack);

        device_testing::lose_device(device);
        device_testing::end_device_loss(device);
        EXPECT_FALSE(engine->BeginFrame());  // the recovery frame
        ASSERT_TRUE(engine->BeginFrame());
        ApplyTestStates();
        engine->BindTexture(2);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
        Render(c);
        EXPECT_EQ(Frame().pixels, before.pixels);
        D3DXHANDLE valid = nullptr;
        ASSERT_EQ(c.effect->FindNextValidTechnique(nullptr, &valid), D3D_OK);
        EXPECT_EQ(c.effect->GetCurrentTechnique(), valid);
    }
}

}  // namespace
