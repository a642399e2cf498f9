// A stencil-volume effect of the z-pass shape drawing on the software device: the
// counts it leaves in the stencil buffer, by hand and against the same states set
// with device calls, for the two-sided technique and the two-pass one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "effect_fixture.h"

namespace d3dx9_test {
namespace {

// Shared body of each volume pass, spliced in by string-literal concatenation, so it must stay a
// plain run of literals. Zero and One blending keeps the target colour while pixels still go
// through the depth and stencil tests. Depth writes are off so that the first face cannot hide the
// second, and Keep on depth failure means only visible pixels are counted. SetCommonStates repeats
// this list as device calls, so the two must change together.
#define ZPASS_COMMON                       \
    "    ColorOp[0] = Disable;\n"          \
    "    AlphaOp[0] = Disable;\n"          \
    "    AlphaBlendEnable = True;\n"       \
    "    SrcBlend = Zero;\n"               \
    "    DestBlend = One;\n"               \
    "    ZWriteEnable = False;\n"          \
    "    ZFunc = Less;\n"                  \
    "    ShadeMode = Flat;\n"              \
    "    StencilEnable = True;\n"          \
    "    StencilRef = 1;\n"                \
    "    StencilMask = 0xFFFFFFFF;\n"      \
    "    StencilWriteMask = 0xFFFFFFFF;\n" \
    "    StencilFunc = Always;\n"          \
    "    StencilFail = Keep;\n"            \
    "    StencilZFail = Keep;\n"           \
    "    ClipPlaneEnable = 0;\n"

// T0 counts both faces in one pass, using the CCW_ states for the counter-clockwise ones. T1 needs
// two passes, each culling one winding. Its signs are the reverse of T0's: CullMode Ccw leaves the
// clockwise faces, and those decrement.
constexpr char kZPassVolume[] =
    "MATRIX matWorld;\n"
    "TECHNIQUE T0\n"
    "{\n"
    "  PASS P0\n"
    "  {\n" ZPASS_COMMON
    "    TwoSidedStencilMode = True;\n"
    "    CullMode = None;\n"
    "    StencilPass = Incr;\n"
    "    CCW_StencilFunc = Always;\n"
    "    CCW_StencilFail = Keep;\n"
    "    CCW_StencilZFail = Keep;\n"
    "    CCW_StencilPass = Decr;\n"
    "  }\n"
    "}\n"
    "TECHNIQUE T1\n"
    "{\n"
    "  PASS P0\n"
    "  {\n" ZPASS_COMMON
    "    CullMode = Ccw;\n"
    "    StencilPass = Decr;\n"
    "  }\n"
    "  PASS P1\n"
    "  {\n" ZPASS_COMMON
    "    CullMode = Cw;\n"
    "    StencilPass = Incr;\n"
    "  }\n"
    "}\n";

// The member order must follow kVertexFormat: four position floats, then the colour. The positions
// are already transformed, so x and y are pixels and z is the depth compared directly.
struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
};
constexpr DWORD kVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

class EffectStencilDrawTest : public EffectTest {
protected:
    // An occluder over the right half at depth 0.5, then the volume: a clockwise face
    // in front of it and a counter-clockwise face behind it, both over the whole target.
    void DrawScene(const std::function<void(const std::function<void()>&)>& volume) {
        // Starting from stencil 0 and depth 1.0 makes each scene independent of the last one, so
        // two runs in a test can be compared.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF204060,
                      1.0f, 0);
        device->BeginScene();
        ASSERT_EQ(device->SetFVF(kVertexFormat), D3D_OK);
        // The occluder goes in before the volume states are set, because those turn depth writing
        // off. A second scene in the same test therefore also relies on the effect's End having
        // turned depth writing back on.
        const Vertex occluder[4] = {{32, 0, 0.5f, 1, 0xFFFFFFFF},
                                    {64, 0, 0.5f, 1, 0xFFFFFFFF},
                                    {32, 48, 0.5f, 1, 0xFFFFFFFF},
                                    {64, 48, 0.5f, 1, 0xFFFFFFFF}};
        ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, occluder, sizeof(Vertex)),
                  D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW), D3D_OK);
        // The callback receives the draw as a function, so it can set states first and draw once
        // or once per pass.
        volume([&] {
            // Depth 0.25 is nearer than both the occluder and the cleared depth, so this face
            // passes over the whole target.
            const Vertex front[6] = {{0, 0, 0.25f, 1, 0xFF00FF00},   {64, 0, 0.25f, 1, 0xFF00FF00},
                                     {0, 48, 0.25f, 1, 0xFF00FF00},  {64, 0, 0.25f, 1, 0xFF00FF00},
                                     {64, 48, 0.25f, 1, 0xFF00FF00}, {0, 48, 0.25f, 1, 0xFF00FF00}};
            // The reversed vertex order makes this face counter-clockwise. Depth 0.75 passes
            // against the cleared 1.0 on the left and fails against 0.5 on the right.
            const Vertex back[6] = {{0, 0, 0.75f, 1, 0xFFFF0000},  {0, 48, 0.75f, 1, 0xFFFF0000},
                                    {64, 0, 0.75f, 1, 0xFFFF0000}, {64, 0, 0.75f, 1, 0xFFFF0000},
                                    {0, 48, 0.75f, 1, 0xFFFF0000}, {64, 48, 0.75f, 1, 0xFFFF0000}};
            EXPECT_EQ(device->SetFVF(kVertexFormat), D3D_OK);
            EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, front, sizeof(Vertex)),
                      D3D_OK);
            EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, back, sizeof(Vertex)), D3D_OK);
        });
        device->EndScene();
    }

    std::vector<uint8_t> Stencil() {
        IDirect3DSurface9* depth = nullptr;
        EXPECT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
        // The bytes are copied out before the surface reference taken by GetDepthStencilSurface is
        // given back.
        std::vector<uint8_t> stencil = device_testing::read_stencil(depth);
        depth->Release();
        return stencil;
    }

    // Draws the volume through technique `name`; returns the stencil bytes.
    std::vector<uint8_t> WithEffect(ID3DXEffect* effect, const char* name) {
        EXPECT_EQ(effect->SetTechnique(name), D3D_OK);
        DrawScene([&](const std::function<void()>& draw) {
            UINT passes = 0;
            EXPECT_EQ(effect->Begin(&passes, 0), D3D_OK);
            // The geometry is drawn again after each Pass, so the counts build up: once for T0,
            // twice for T1.
            for (UINT pass = 0; pass < passes; ++pass) {
                EXPECT_EQ(effect->Pass(pass), D3D_OK);
                draw();
            }
            EXPECT_EQ(effect->End(), D3D_OK);
        });
        return Stencil();
    }

    // Leaves out the cull mode, the two-sided mode and the stencil pass operation, which differ
    // between techniques and are set by the caller.
    void SetCommonStates() {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        device->SetRenderState(D3DRS_STENCILREF, 1);
        device->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
        device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    }
};

// The stencil count left at the left half (both faces in front of the occluder) and
// the right half (only the clockwise face in front).
void ExpectHalves(const std::vector<uint8_t>& stencil, uint8_t left, uint8_t right) {
    // Stops here on a wrong size, since the loop below indexes the buffer as 64 bytes per row.
    ASSERT_EQ(stencil.size(), 64u * 48u);
    // Samples a grid instead of every pixel. Columns 30 and 35 lie on either side of the
    // occluder's edge at x = 32.
    for (UINT y = 0; y < 48; y += 7)
        for (UINT x = 0; x < 64; x += 5)
            EXPECT_EQ(stencil[y * 64 + x], x < 32 ? left : right) << x << "," << y;
}

TEST_F(EffectStencilDrawTest, TwoSidedTechniqueCountsAsTheDeviceCallsDo) {
    ID3DXEffect* effect = Make(kZPassVolume);
    ASSERT_NE(effect, nullptr);
    const std::vector<uint8_t> counted = WithEffect(effect, "T0");
    ExpectHalves(counted, 0, 1);  // +1 - 1 on the left, +1 where the back face is hidden
    // Both faces pass the depth test at this pixel, so green or red would show here if the blend
    // states were not applied.
    EXPECT_EQ(device_testing::read_rgba8(back_buffer()).argb(10, 10), 0xFF204060u)
        << "colour untouched";

    DrawScene([&](const std::function<void()>& draw) {
        SetCommonStates();
        device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
        device->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_DECR);
        draw();
    });
    // Compares the whole buffer, so it also covers the pixels that ExpectHalves steps over.
    EXPECT_EQ(Stencil(), counted);
    EXPECT_EQ(effect->Release(), 0u);
}

TEST_F(EffectStencilDrawTest, TwoPassTechniqueCountsAsTheDeviceCallsDo) {
    ID3DXEffect* effect = Make(kZPassVolume);
    ASSERT_NE(effect, nullptr);
    // On the left, the first pass takes 0 to 255 and the second brings 255 back to 0. On the right
    // the second pass fails the depth test, so 255 stays.
    const std::vector<uint8_t> counted = WithEffect(effect, "T1");
    // The clockwise faces decrement (wrapping), the counter-clockwise ones increment.
    ExpectHalves(counted, 0, 255);

    DrawScene([&](const std::function<void()>& draw) {
        SetCommonStates();
        // The order follows T1, decrement first. This needs the wrapping operations: a clamped
        // decrement would hold the left half at 0 and the increment would then leave 1.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECR);
        draw();
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
        draw();
    });
    EXPECT_EQ(Stencil(), counted);
    EXPECT_EQ(effect->Release(), 0u);
}

}  // namespace
}  // namespace d3dx9_test
