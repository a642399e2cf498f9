// States: Direct3D's defaults on a new device, getters returning what was set,
// and out-of-range states refused.
#include <cstring>

#include "device_fixture.h"

namespace d3d9_test {
namespace {

using States = DeviceTest;

// Exercises the device's state storage through its setters and getters alone, without drawing. The
// first test only reads a fresh device; the second writes values, reads them back and then tries
// slots outside the valid ranges; the third does the same for lights, whose indices may have gaps.
// Render states travel as DWORDs even when they mean a float, so bits() copies the four bytes
// unchanged instead of converting the number: 1.0f becomes 0x3F800000, not 1.
DWORD bits(float f) {
    DWORD b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST_F(States, ANewDeviceHoldsDirect3DsDefaults) {
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    // A zero entry serves for float states too, since 0.0f has all bits clear; the non-zero floats
    // go through bits().
    const Case render[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_FOGEND, bits(1.0f)},
        {D3DRS_STENCILMASK, 0xFFFFFFFF},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_COLORVERTEX, TRUE},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
        {D3DRS_POINTSIZE_MAX, bits(64.0f)},
        {D3DRS_COLORWRITEENABLE, 0x0F},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
        {D3DRS_TWEENFACTOR, 0},
        {D3DRS_DEPTHBIAS, 0},
    };
    for (const Case& c : render) {
        // Starts at a value that no row expects, so a getter that reports success without writing
        // is caught.
        DWORD value = 0xDEAD;
        ASSERT_EQ(device->GetRenderState(c.state, &value), D3D_OK) << c.state;
        EXPECT_EQ(value, c.value) << "render state " << c.state;
    }
    DWORD value = 0;
    // Stage 0 starts with a working colour operation while later stages start disabled, so a new
    // device runs a single stage.
    device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_MODULATE));
    device->GetTextureStageState(0, D3DTSS_ALPHAOP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_SELECTARG1));
    device->GetTextureStageState(3, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_DISABLE));
    // The default coordinate set is the stage's own number, so stage 3 gives 3 and a shared
    // constant default would fail here.
    device->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &value);
    EXPECT_EQ(value, 3u);
    device->GetTextureStageState(5, D3DTSS_COLORARG1, &value);
    EXPECT_EQ(value, D3DTA_TEXTURE);
    // 15 is the last pixel sampler; the vertex samplers below have numbers of their own, starting
    // at 257.
    device->GetSamplerState(15, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, DWORD(D3DTADDRESS_WRAP));
    device->GetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MAXANISOTROPY, &value);
    EXPECT_EQ(value, 1u);
    device->GetSamplerState(0, D3DSAMP_MIPFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_NONE));

    D3DMATRIX m;
    // World matrices are numbered from 256, so this is transform 456. A one on the diagonal and a
    // zero beside it tell an identity from a cleared matrix.
    ASSERT_EQ(device->GetTransform(D3DTS_WORLDMATRIX(200), &m), D3D_OK);
    EXPECT_EQ(m._11, 1.0f);
    EXPECT_EQ(m._12, 0.0f);
    D3DMATERIAL9 material;
    ASSERT_EQ(device->GetMaterial(&material), D3D_OK);
    EXPECT_EQ(material.Diffuse.r, 0.0f);
    D3DVIEWPORT9 viewport;
    ASSERT_EQ(device->GetViewport(&viewport), D3D_OK);
    // The initial viewport spans the whole 64 x 48 target, with depth reaching 1.
    EXPECT_EQ(viewport.Width, 64u);
    EXPECT_EQ(viewport.Height, 48u);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
}

TEST_F(States, GettersReturnWhatWasSetAndBadSlotsAreRefused) {
    DWORD value = 0;
    ASSERT_EQ(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
    device->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, DWORD(D3DBLEND_SRCALPHA));
    // Stage 7 is the last one, and the full 32-bit value must come back unmasked.
    ASSERT_EQ(device->SetTextureStageState(7, D3DTSS_CONSTANT, 0x12345678), D3D_OK);
    device->GetTextureStageState(7, D3DTSS_CONSTANT, &value);
    EXPECT_EQ(value, 0x12345678u);
    ASSERT_EQ(device->SetSamplerState(D3DDMAPSAMPLER, D3DSAMP_BORDERCOLOR, 0xFF00FF00), D3D_OK);
    device->GetSamplerState(D3DDMAPSAMPLER, D3DSAMP_BORDERCOLOR, &value);
    EXPECT_EQ(value, 0xFF00FF00u);
    D3DMATRIX m{};
    // The value is stored and returned without arithmetic, so an exact float comparison is right.
    m._43 = 5.0f;
    ASSERT_EQ(device->SetTransform(D3DTS_TEXTURE7, &m), D3D_OK);
    D3DMATRIX got;
    device->GetTransform(D3DTS_TEXTURE7, &got);
    EXPECT_EQ(got._43, 5.0f);

    // 6 lies just below D3DRS_ZENABLE (7), the lowest render state, and 210 just past
    // D3DRS_BLENDOPALPHA (209), the highest.
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(6), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(210), 1), D3DERR_INVALIDCALL);
    // One past the end in both directions: stages stop at 7, and stage states at D3DTSS_CONSTANT
    // (32).
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(33), 1), D3DERR_INVALIDCALL);
    // 16 falls in the gap between the pixel samplers (0 to 15) and D3DDMAPSAMPLER (256), so a
    // plain upper bound would not refuse it.
    EXPECT_EQ(device->SetSamplerState(16, D3DSAMP_ADDRESSU, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(0, D3DSAMPLERSTATETYPE(14), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTexture(16, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTransform(D3DTRANSFORMSTATETYPE(1), &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTransform(D3DTS_VIEW, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderState(D3DRS_ZENABLE, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetMaterial(nullptr), D3DERR_INVALIDCALL);
}

TEST_F(States, LightsAreSparseAndEnabledSeparately) {
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_POINT;
    light.Range = 50.0f;
    light.Attenuation1 = 0.5f;
    // Index 1000 is set with no lower light defined.
    ASSERT_EQ(device->SetLight(1000, &light), D3D_OK);
    D3DLIGHT9 got{};
    ASSERT_EQ(device->GetLight(1000, &got), D3D_OK);
    EXPECT_EQ(got.Range, 50.0f);
    EXPECT_EQ(got.Attenuation1, 0.5f);
    // Starts as TRUE so that the check below proves the getter wrote FALSE: setting a light does
    // not switch it on.
    BOOL enabled = TRUE;
    ASSERT_EQ(device->GetLightEnable(1000, &enabled), D3D_OK);
    EXPECT_FALSE(enabled);
    ASSERT_EQ(device->LightEnable(1000, TRUE), D3D_OK);
    ASSERT_EQ(device->GetLightEnable(1000, &enabled), D3D_OK);
    EXPECT_TRUE(enabled);

    // Light 1000 exists by now, but that must not bring the indices below it into being.
    EXPECT_EQ(device->GetLight(3, &got), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->LightEnable(3, TRUE), D3D_OK);  // creates the default light
    ASSERT_EQ(device->GetLight(3, &got), D3D_OK);
    EXPECT_EQ(got.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(got.Diffuse.r, 1.0f);
    EXPECT_EQ(got.Direction.z, 1.0f);

    // Directional is 3, the highest light type, so 4 is refused although the other fields are
    // still those accepted above.
    light.Type = D3DLIGHTTYPE(4);
    EXPECT_EQ(device->SetLight(0, &light), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetLight(0, nullptr), D3DERR_INVALIDCALL);
}

}  // namespace
}  // namespace d3d9_test
