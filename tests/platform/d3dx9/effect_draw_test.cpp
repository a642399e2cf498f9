// Effects drawing on the software device: a fixed-function effect draws exactly what
// the same device calls made by hand draw, and the screen quad drawn after End is
// untouched by it.
#include <gtest/gtest.h>

#include <string>

#include "effect_fixture.h"

namespace d3dx9_test {
namespace {

// Two textures over two coordinate sets, in the shape of the built-in two-texture effects.
constexpr char kTwoTextures[] =
    "TEXTURE tex1;\n"
    "TEXTURE tex2;\n"
    "DWORD coord0;\n"
    "DWORD coord1;\n"
    "DWORD transparent;\n"
    "technique T0\n"
    "{\n"
    "  pass P0\n"
    "  {\n"
    "    Texture[0] = <tex1>;\n"
    "    TexCoordIndex[0] = <coord0>;\n"
    "    AddressU[0] = Wrap;\n"
    "    AddressV[0] = Wrap;\n"
    "    MinFilter[0] = Point;\n"
    "    MagFilter[0] = Point;\n"
    "    ColorOp[0] = Modulate;\n"
    "    ColorArg1[0] = Texture;\n"
    "    ColorArg2[0] = Diffuse;\n"
    "    AlphaOp[0] = Modulate;\n"
    "    AlphaArg1[0] = Texture;\n"
    "    AlphaArg2[0] = Diffuse;\n"
    "    Texture[1] = <tex2>;\n"
    "    TexCoordIndex[1] = <coord1>;\n"
    "    MinFilter[1] = Point;\n"
    "    MagFilter[1] = Point;\n"
    "    ColorOp[1] = Add;\n"
    "    ColorArg1[1] = Texture;\n"
    "    ColorArg2[1] = Current;\n"
    "    AlphaOp[1] = Modulate;\n"
    "    AlphaArg1[1] = Texture;\n"
    "    AlphaArg2[1] = Current;\n"
    "    AlphaBlendEnable = <transparent>;\n"
    "    SrcBlend = SrcAlpha;\n"
    "    DestBlend = InvSrcAlpha;\n"
    "    VertexShaderConstant1[4] = (0.0f,0.0f,0.0f,0.0f);\n"
    "  }\n"
    "}\n";

struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u0, v0, u1, v1;
};
constexpr DWORD kVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2;

class EffectDrawTest : public EffectTest {
protected:
    // A quad over the left half of the 64x48 target; the second set is the first swapped.
    void DrawQuad(float left, float right, D3DCOLOR diffuse) {
        const Vertex quad[4] = {
            {left, 0, 0.5f, 1, diffuse, 0, 0, 1, 0},
            {right, 0, 0.5f, 1, diffuse, 1, 0, 1, 1},
            {left, 48, 0.5f, 1, diffuse, 0, 1, 0, 0},
            {right, 48, 0.5f, 1, diffuse, 1, 1, 0, 1},
        };
        ASSERT_EQ(device->SetFVF(kVertexFormat), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    }

    device_testing::Rgba8Image Frame() { return device_testing::read_rgba8(back_buffer()); }

    // The background, the effect's quad on the left, and a plain quad on the right drawn
    // after End with whatever state the effect left.
    device_testing::Rgba8Image DrawWithEffect(ID3DXEffect* effect) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f, 0);
        device->BeginScene();
        UINT passes = 0;
        EXPECT_EQ(effect->Begin(&passes, 0), D3D_OK);
        for (UINT pass = 0; pass < passes; ++pass) {
            EXPECT_EQ(effect->Pass(pass), D3D_OK);
            DrawQuad(0, 32, 0xC0FFFFFF);
        }
        EXPECT_EQ(effect->End(), D3D_OK);
        DrawQuad(32, 64, 0xFF80FF80);
        device->EndScene();
        return Frame();
    }
};

TEST_F(EffectDrawTest, TwoTextureEffectDrawsAsTheFixedFunctionCallsWould) {
    IDirect3DTexture9* red = SolidTexture(0x80FF0000);
    IDirect3DTexture9* blue = SolidTexture(0xFF0000FF);
    ID3DXEffect* effect = Make(kTwoTextures);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->SetTexture("tex1", red), D3D_OK);
    ASSERT_EQ(effect->SetTexture("tex2", blue), D3D_OK);
    ASSERT_EQ(effect->SetInt("coord0", 0), D3D_OK);
    ASSERT_EQ(effect->SetInt("coord1", 1), D3D_OK);
    ASSERT_EQ(effect->SetBool("transparent", TRUE), D3D_OK);
    const device_testing::Rgba8Image withEffect = DrawWithEffect(effect);

    // The same draw made by hand.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f, 0);
    device->BeginScene();
    device->SetTexture(0, red);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTexture(1, blue);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DrawQuad(0, 32, 0xC0FFFFFF);
    device->EndScene();
    const device_testing::Rgba8Image byHand = Frame();

    // Red x white + blue, at alpha 0.5 x 0.75 over the background.
    for (UINT y = 0; y < 48; y += 7) {
        for (UINT x = 0; x < 32; x += 5)
            EXPECT_EQ(withEffect.argb(x, y), byHand.argb(x, y)) << x << "," << y;
    }
    const D3DCOLOR centre = withEffect.argb(16, 24);
    EXPECT_NEAR(int((centre >> 16) & 0xFF), 0xFF * 0.375 + 0x20 * 0.625, 2);
    EXPECT_NEAR(int(centre & 0xFF), 0xFF * 0.375 + 0x60 * 0.625, 2);
    // After End the device is as it was: the plain quad shows its vertex colour.
    EXPECT_EQ(withEffect.argb(48, 24) & 0xFFFFFF, 0x80FF80u);

    EXPECT_EQ(effect->Release(), 0u);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    red->Release();
    blue->Release();
}

}  // namespace
}  // namespace d3dx9_test
