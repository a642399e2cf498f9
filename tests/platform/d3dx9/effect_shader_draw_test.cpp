// Effects with shaders drawing on the software device, in the compiler's text layout:
// the pixels the two shaders compute, and a MATRIX bound to constants moving the geometry.
#include <gtest/gtest.h>

#include <string>

#include "effect_fixture.h"

namespace d3dx9_test {
namespace {

// Laid out as the effect-script compiler writes it.
constexpr char kCompiled[] =
    "TEXTURE tex0;\n"
    "TEXTURE tex1;\n"
    "MATRIX WORLD;\n"
    "VECTOR tint;\n"
    "\n"
    "TECHNIQUE T0\n"
    "{\n"
    "\n"
    "  PASS P0\n"
    "  {\n"
    "    Texture[0] = <tex0>;\n"
    "    Texture[1] = <tex1>;\n"
    "    MinFilter[0] = Point;\n"
    "    MagFilter[0] = Point;\n"
    "    MinFilter[1] = Point;\n"
    "    MagFilter[1] = Point;\n"
    "    ZEnable = False;\n"
    "    CullMode = None;\n"
    "    AlphaBlendEnable = False;\n"
    "\n"
    "\n"
    "    VertexShaderConstant4[0] = <WORLD>;\n"
    "    VertexShaderConstant1[4] = <tint>;\n"
    "    VertexShaderConstant1[5] = { 0.5000f,0.2500f,1.0000f,1.0000f };\n"
    "\n"
    "    VertexShader =\n"
    "    decl\n"
    "    {\n"
    "    }\n"
    "    asm\n"
    "    {\n"
    "      vs.1.1\n"
    "      dcl_position v0\n"
    "      dcl_texcoord0 v7\n"
    "      m4x4 oPos,v0,c0\n"
    "      mov oT0.xy,v7\n"
    "      mov oT1.xy,v7\n"
    "      mov r0,c4\n"
    "      mul oD0,r0,c5\n"
    "    };\n"
    "\n"
    "    PixelShader =\n"
    "    asm\n"
    "    {\n"
    "      ps.1.4\n"
    "      def  c0, 0.2000,0.2000,0.1000,1.0000\n"
    "\n"
    "      texld r1,t1\n"
    "      phase\n"
    "      texld r0,t0\n"
    "      mul r0.rgb,r0,r1\n"
    "      mad r0,r0,c0,v0\n"
    "    };\n"
    "\n"
    "  }\n"
    "}\n";

struct Vertex {
    float x, y, z;
    float u, v;
};
constexpr DWORD kVertexFormat = D3DFVF_XYZ | D3DFVF_TEX1;

class EffectShaderDrawTest : public EffectTest {
protected:
    // A quad from (left, bottom) to (right, top) in the shader's input space.
    device_testing::Rgba8Image Draw(ID3DXEffect* effect, float left, float right, float bottom,
                                    float top) {
        const Vertex quad[4] = {{left, top, 0.5f, 0, 0},
                                {right, top, 0.5f, 1, 0},
                                {left, bottom, 0.5f, 0, 1},
                                {right, bottom, 0.5f, 1, 1}};
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        UINT passes = 0;
        EXPECT_EQ(effect->Begin(&passes, 0), D3D_OK);
        EXPECT_EQ(passes, 1u);
        EXPECT_EQ(effect->Pass(0), D3D_OK);
        EXPECT_EQ(device->SetFVF(kVertexFormat), D3D_OK);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
        EXPECT_EQ(effect->End(), D3D_OK);
        device->EndScene();
        return device_testing::read_rgba8(back_buffer());
    }

    static D3DXMATRIX Identity() {
        D3DXMATRIX m{};
        m._11 = m._22 = m._33 = m._44 = 1.0f;
        return m;
    }
};

// The vertex shader's colour, both textures and the pixel shader's def constant meet in r0.
TEST_F(EffectShaderDrawTest, CompiledLayoutDrawsTheColourWorkedOutByHand) {
    IDirect3DTexture9* first = SolidTexture(0xFFFF8040);
    IDirect3DTexture9* second = SolidTexture(0xFF80FFFF);
    ID3DXEffect* effect = Make(kCompiled);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->SetTexture("tex0", first), D3D_OK);
    ASSERT_EQ(effect->SetTexture("tex1", second), D3D_OK);
    const D3DXMATRIX identity = Identity();
    ASSERT_EQ(effect->SetMatrix("WORLD", &identity), D3D_OK);
    const D3DXVECTOR4 tint{0.4f, 0.8f, 0.2f, 1.0f};
    ASSERT_EQ(effect->SetVector("tint", &tint), D3D_OK);

    const device_testing::Rgba8Image frame = Draw(effect, -1, 1, -1, 1);
    // tex0 x tex1 x def c0 + tint x c5:
    //   red   1.0 x 0.502 x 0.2 + 0.4 x 0.5  = 0.3004
    //   green 0.502 x 1.0 x 0.2 + 0.8 x 0.25 = 0.3004
    //   blue  0.251 x 1.0 x 0.1 + 0.2 x 1.0  = 0.2251
    const D3DCOLOR centre = frame.argb(32, 24);
    EXPECT_NEAR(int((centre >> 16) & 0xFF), 77, 1);
    EXPECT_NEAR(int((centre >> 8) & 0xFF), 77, 1);
    EXPECT_NEAR(int(centre & 0xFF), 57, 1);
    EXPECT_EQ(frame.argb(1, 1), centre);

    EXPECT_EQ(effect->Release(), 0u);
    first->Release();
    second->Release();
}

TEST_F(EffectShaderDrawTest, MatrixTranslationMovesTheGeometryOnScreen) {
    IDirect3DTexture9* white = SolidTexture(0xFFFFFFFF);
    ID3DXEffect* effect = Make(kCompiled);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->SetTexture("tex0", white), D3D_OK);
    ASSERT_EQ(effect->SetTexture("tex1", white), D3D_OK);
    const D3DXVECTOR4 tint{1, 1, 1, 1};
    ASSERT_EQ(effect->SetVector("tint", &tint), D3D_OK);

    // A quad over x -0.5 to 0 (screen columns 16 to 32), moved right by 0.5 in clip space.
    D3DXMATRIX moved = Identity();
    moved._41 = 0.5f;
    ASSERT_EQ(effect->SetMatrix("WORLD", &moved), D3D_OK);
    const device_testing::Rgba8Image frame = Draw(effect, -0.5f, 0.0f, -1, 1);
    EXPECT_EQ(frame.argb(24, 24) & 0xFFFFFF, 0u) << "drawn where the quad was";
    EXPECT_NE(frame.argb(40, 24) & 0xFFFFFF, 0u) << "not drawn where it moved to";
    EXPECT_EQ(frame.argb(50, 24) & 0xFFFFFF, 0u);

    EXPECT_EQ(effect->Release(), 0u);
    white->Release();
}

}  // namespace
}  // namespace d3dx9_test
