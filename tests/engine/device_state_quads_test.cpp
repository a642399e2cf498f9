// The render-state call, transforms and screen quads on the software device:
// the states each code sets, the target switches, the projection, batching and
// the blur quad's two paths, read back from the device.
#include <cmath>
#include <cstring>

#include "engine_device_fixture.h"

namespace {

using device_testing::Rgba8Image;

// One SetState call and one device state to read back. To check a further state of the same code,
// add a row that repeats the category and value.
struct StateCase {
    std::int32_t category;
    std::int32_t value;
    D3DRENDERSTATETYPE state;
    DWORD expected;
};

// Float states pass through the device as the raw bits of the float in a DWORD, so -2.0f is
// expected as 0xC0000000. A cast would convert the number instead of keeping its bits.
DWORD Bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// Stencil references are offset by 1000: 1500 sets 500 and 2000 sets 1000, while 2005 picks the
// compare function EQUAL instead. Depth bias 4 gives a slope scale of -2.0, and alpha test 0x40
// gives reference 64. The 3 for D3DRS_WRAP1 joins the U flag 1 and the V flag 2.
const StateCase kStateCases[] = {
    {ST_DEPTH, 0, D3DRS_ZENABLE, FALSE},
    {ST_DEPTH, SV_ON, D3DRS_ZWRITEENABLE, TRUE},
    {ST_DEPTH, SV_GREATER, D3DRS_ZFUNC, D3DCMP_GREATER},
    {ST_DEPTH, SV_NOTEQUAL, D3DRS_ZFUNC, D3DCMP_NOTEQUAL},
    {ST_DEPTH, SV_LESSEQUAL_ALT, D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {ST_CULL, CU_NONE, D3DRS_CULLMODE, D3DCULL_NONE},
    {ST_CULL, CU_CW, D3DRS_CULLMODE, D3DCULL_CW},
    {ST_CULL, CU_CCW, D3DRS_CULLMODE, D3DCULL_CCW},
    {ST_STAGE0, SO_WRAP_UV, D3DRS_WRAP1, 3},
    {ST_BLEND, BL_ADD, D3DRS_DESTBLEND, D3DBLEND_ONE},
    {ST_BLEND, BL_MODULATE, D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR},
    {ST_BLEND, BL_INV_ALPHA, D3DRS_DESTBLEND, D3DBLEND_SRCALPHA},
    {ST_BLEND, BL_ALPHA, D3DRS_ALPHABLENDENABLE, TRUE},
    {ST_TARGET, TG_NORMAL, D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {ST_TARGET, TG_SHADOW_ZFAIL, D3DRS_STENCILZFAIL, D3DSTENCILOP_REPLACE},
    {ST_TARGET, TG_STENCIL_TESTED_ZWRITE, D3DRS_ZWRITEENABLE, TRUE},
    {ST_TARGET, TG_DEPTH_ONLY, D3DRS_SRCBLEND, D3DBLEND_ZERO},
    {ST_LIGHTING, 1, D3DRS_LIGHTING, TRUE},
    {ST_LIGHTING, 0, D3DRS_SPECULARENABLE, FALSE},
    {ST_DEPTH_BIAS, 4, D3DRS_SLOPESCALEDEPTHBIAS, Bits(-2.0f)},
    {ST_STENCIL, 1500, D3DRS_STENCILREF, 500},
    {ST_STENCIL, 2000, D3DRS_STENCILREF, 1000},
    {ST_STENCIL, 2005, D3DRS_STENCILFUNC, D3DCMP_EQUAL},
    {ST_STENCIL, SF_DECRSAT, D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT},
    {ST_STENCIL, SF_NOTEQUAL_ZERO_INCR, D3DRS_STENCILZFAIL, D3DSTENCILOP_INCR},
    {ST_STENCIL, SF_GREATEREQUAL_REF1, D3DRS_STENCILFUNC, D3DCMP_GREATEREQUAL},
    {ST_DITHER, 1, D3DRS_DITHERENABLE, TRUE},
    {ST_SPECULAR, 0x36, D3DRS_LIGHTING, TRUE},
    {ST_ALPHA_TEST, 0x40, D3DRS_ALPHAREF, 64},
    {ST_ALPHA_TEST, SV_NEVER, D3DRS_ALPHAFUNC, D3DCMP_NEVER},
    {ST_ALPHA_TEST, SV_ON, D3DRS_ALPHATESTENABLE, TRUE},
    {ST_CLIPPING, 0, D3DRS_CLIPPING, FALSE},
    {ST_AA_LINES, 1, D3DRS_ANTIALIASEDLINEENABLE, TRUE},
};

class StateOnDevice : public EngineDeviceTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateOnDevice, SetsTheState) {
    ASSERT_EQ(Start(), 1);
    const StateCase& c = GetParam();
    engine->SetState(c.category, c.value);
    EXPECT_EQ(RenderState(c.state), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Codes, StateOnDevice, ::testing::ValuesIn(kStateCases));

// A value the category does not handle, or a stencil code without a stencil buffer, must leave the
// device states alone. SV_NEVER is such a value for ST_DEPTH, although ST_ALPHA_TEST accepts it,
// so the depth function stays LESSEQUAL. The target is noted under "J" all the same.
TEST_F(EngineDeviceTest, UnlistedValuesAndNoStencilChangeNoState) {
    device_testing::Profile profile;
    profile.no_stencil_format = true;
    ASSERT_EQ(Start(profile), 1);
    engine->SetState(ST_DEPTH, SV_NEVER);
    engine->SetState(ST_STENCIL, 1500);
    engine->SetState(ST_TARGET, TG_SHADOW_ZPASS);
    engine->SetState(ST_ALPHA_TEST, 0x10B);
    EXPECT_EQ(RenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
    EXPECT_EQ(RenderState(D3DRS_STENCILREF), 0u);
    EXPECT_EQ(RenderState(D3DRS_STENCILENABLE), static_cast<DWORD>(FALSE));
    EXPECT_EQ(engine->settings.Get("J"), TG_SHADOW_ZPASS);
}

// Categories in the first list must draw the waiting quad before they act; those in the second
// must leave it waiting. Moving a category between the lists changes which states a waiting quad
// is drawn with.
TEST_F(EngineDeviceTest, FlushingCategoriesDrawPendingQuadsFirst) {
    ASSERT_EQ(Start(), 1);
    engine->stencilEnabled = 1;
    ASSERT_TRUE(engine->BeginFrame());
    engine->SetState(ST_QUAD_BATCH, 1);
    const std::int32_t flushing[] = {ST_CULL,     ST_STAGE0,     ST_BLEND,   ST_TARGET,
                                     ST_LIGHTING, ST_ALPHA_TEST, ST_STENCIL, ST_QUAD_BATCH};
    const std::int32_t keeping[] = {ST_DEPTH,    ST_DITHER,   ST_STAGE1, ST_FILTER,
                                    ST_SPECULAR, ST_CLIPPING, ST_KEY_V};
    for (std::int32_t category : flushing) {
        engine->SetState(ST_QUAD_BATCH, 1);
        engine->DrawQuad(0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);
        // The mark comes after DrawQuad, so only the work done by SetState is counted. One quad is
        // two triangles, hence the 2.
        device_testing::mark(engine->device);
        // ST_QUAD_BATCH gets 1 to show that it flushes even when batching is already on. The other
        // categories share one arbitrary value, as only the flush matters here.
        engine->SetState(category, category == ST_QUAD_BATCH ? 1 : 0x999);
        EXPECT_EQ(device_testing::primitives_since_mark(engine->device), 2u) << category;
        EXPECT_EQ(engine->quadBatchCount, 0) << category;
    }
    for (std::int32_t category : keeping) {
        engine->SetState(ST_QUAD_BATCH, 1);
        engine->DrawQuad(0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);
        device_testing::mark(engine->device);
        engine->SetState(category, 0x47);
        EXPECT_EQ(device_testing::draws_since_mark(engine->device), 0u) << category;
        // The quad is still waiting at this point; drawing it now keeps it out of the next round's
        // count.
        engine->FlushQuadBatch();
    }
    engine->EndFrame();
}

TEST_F(EngineDeviceTest, BatchDrawsOnlyWhenFullAndEmptyFlushCallsNothing) {
    ASSERT_EQ(Start(), 1);
    ASSERT_TRUE(engine->BeginFrame());
    engine->SetState(ST_QUAD_BATCH, 1);
    device_testing::mark(engine->device);
    engine->FlushQuadBatch();
    EXPECT_EQ(device_testing::calls_since_mark(engine->device), 0u);
    // The batch holds 256 quads, or 512 triangles, and filling it completely makes no device call.
    for (int i = 0; i < 256; ++i) engine->DrawQuad(0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1);
    EXPECT_EQ(device_testing::calls_since_mark(engine->device), 0u);
    // The 257th quad finds the batch full: the 512 stored triangles go out in one draw and the new
    // quad opens the next batch. quadBatchCount counts triangles, so it reads 2, and EndFrame
    // brings the total to 512 + 2 = 514.
    engine->DrawQuad(0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1);
    EXPECT_EQ(device_testing::draws_since_mark(engine->device), 1u);
    EXPECT_EQ(device_testing::primitives_since_mark(engine->device), 512u);
    EXPECT_EQ(engine->quadBatchCount, 2);
    engine->EndFrame();  // the end of the frame flushes
    EXPECT_EQ(device_testing::primitives_since_mark(engine->device), 514u);
}

TEST_F(EngineDeviceTest, TargetSequenceRestoresTheBackBufferSavingOnce) {
    ASSERT_EQ(Start(), 1);
    IDirect3DSurface9* back = CurrentTarget();
    IDirect3DSurface9* depth = CurrentDepth();
    // Setting a render target in Direct3D 9 resets the viewport to the whole target. A viewport
    // unlike the full 64 by 48 one therefore shows, when X 2 and width 40 come back at the end,
    // that the engine saved and restored it.
    D3DVIEWPORT9 custom{2, 3, 40, 30, 0.0f, 1.0f};
    engine->device->SetViewport(&custom);
    engine->SetState(ST_TARGET, TG_SURFACE_0 + 1);
    EXPECT_EQ(CurrentTarget(), engine->secondarySurface[1]);
    EXPECT_EQ(CurrentDepth(), engine->secondaryDepth[1]);
    IDirect3DSurface9* saved = engine->savedTarget;
    // Going straight from one surface to another must not save again: surface 1 is bound now, and
    // saving it would lose the back buffer.
    engine->SetState(ST_TARGET, TG_SURFACE_0_ALT);
    EXPECT_EQ(engine->renderTarget, 14);
    EXPECT_EQ(CurrentTarget(), engine->secondarySurface[0]);
    EXPECT_EQ(engine->savedTarget, saved);
    D3DVIEWPORT9 now{};
    engine->device->GetViewport(&now);
    EXPECT_EQ(now.Width, static_cast<DWORD>(engine->secondarySize[0]));
    EXPECT_EQ(engine->TargetWidth(), engine->secondarySize[0]);
    engine->SetState(ST_TARGET, TG_BACK_BUFFER);
    EXPECT_EQ(CurrentTarget(), back);
    EXPECT_EQ(CurrentDepth(), depth);
    engine->device->GetViewport(&now);
    EXPECT_EQ(now.X, 2u);
    EXPECT_EQ(now.Width, 40u);
    // Both pointers must be null after the return, since TearDown releases whatever they still
    // hold.
    EXPECT_EQ(engine->savedTarget, nullptr);
    EXPECT_EQ(engine->savedDepth, nullptr);
}

TEST_F(EngineDeviceTest, MissingSurfacesLeaveTheBackBufferUntouched) {
    device_testing::Profile profile;
    profile.no_render_target_textures = true;
    ASSERT_EQ(Start(profile), 1);
    ASSERT_TRUE(engine->BeginFrame());
    // This clear goes to the device directly, so the back buffer holds a known colour before the
    // target goes missing.
    engine->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
    IDirect3DSurface9* back = CurrentTarget();
    IDirect3DSurface9* depth = CurrentDepth();
    ASSERT_NE(depth, nullptr);
    const Rgba8Image before = device_testing::read_rgba8(engine->backBuffer);

    // Neither switch has a surface to bind, so the device keeps the back buffer. Drawing has to be
    // dropped until the switch back, or it would land there.
    engine->SetState(ST_TARGET, TG_SURFACE_0 + 1);
    engine->SetState(ST_TARGET, TG_SURFACE_0);
    EXPECT_EQ(engine->settings.Get("J"), TG_SURFACE_0);
    EXPECT_TRUE(engine->TargetIsMissingSurface());
    engine->ClearFrame();
    engine->DrawQuad(0, 0, 64, 48, 0, 0, 1, 1, 1, 1, 1);
    engine->DrawBlurQuad(0, 0, 64, 48, 0.1f, 1, 1, 1, 1);
    // Batched quads need their own check: one stored now could still be drawn after the return to
    // the back buffer or in EndFrame.
    engine->SetState(ST_QUAD_BATCH, 1);
    engine->DrawQuad(0, 0, 64, 48, 0, 0, 1, 1, 1, 1, 1);
    engine->FlushQuadBatch();
    // No target was replaced, so the return has to leave target, depth and viewport as they were.
    engine->SetState(ST_TARGET, TG_BACK_BUFFER);
    EXPECT_EQ(CurrentTarget(), back);
    EXPECT_EQ(CurrentDepth(), depth);
    D3DVIEWPORT9 now{};
    engine->device->GetViewport(&now);
    EXPECT_EQ(now.Width, 64u);
    engine->EndFrame();
    const Rgba8Image after = device_testing::read_rgba8(engine->backBuffer);
    EXPECT_EQ(after.pixels, before.pixels);
}

D3DMATRIX Transform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE which) {
    D3DMATRIX m{};
    device->GetTransform(which, &m);
    return m;
}

TEST_F(EngineDeviceTest, ProjectionAspectFollowsTargetAndM) {
    ASSERT_EQ(Start(device_testing::Profile{}, true, SS_COUNT_1 + 1, 1024, 768), 1);
    // Half the height over the focal length is 384 / 768 = 0.5, so yScale comes out as 2. At 1024
    // by 768 the x scale is then 2 / 1.3333 = 1.5, and with an aspect of 1 it is 2.
    const float yScale = 1.0f / std::tan(std::atan(0.5f));  // fovY 2 atan(768 / 1536)
    struct Case {
        std::int32_t target;
        std::int32_t m;  // kSettingAbsent removes the key
        float aspect;
    };
    // Target 13 takes the window's ratio even with "M" at 0. Target 0x27 goes square only for the
    // 0; with 1 or an absent key it takes the window's ratio too.
    const Case cases[] = {{13, 0, 1024.0f / 768.0f},
                          {0x27, 0, 1.0f},
                          {0x27, 1, 1024.0f / 768.0f},
                          {0x27, kSettingAbsent, 1024.0f / 768.0f}};
    for (const Case& c : cases) {
        engine->SetState(ST_TARGET, c.target);
        *engine->settings.GetRef("M") = c.m;
        engine->SetupProjection();
        const D3DMATRIX p = Transform(engine->device, D3DTS_PROJECTION);
        EXPECT_NEAR(p.m[1][1], yScale, 1e-5f);
        EXPECT_NEAR(p.m[0][0], yScale / c.aspect, 1e-5f) << c.target << " " << c.m;
        // With near 0.1 and far 3000 this term is -near * far / (far - near), about -0.1000033.
        // The 1 in m[2][3] carries view z into w, as a left-handed projection does.
        EXPECT_NEAR(p.m[3][2], -0.1f * 3000.0f / 2999.9f, 1e-6f);
        EXPECT_EQ(p.m[2][3], 1.0f);
    }
    engine->SetState(ST_TARGET, 13);
}

TEST_F(EngineDeviceTest, ViewFlipsYAndWorldPassesThrough) {
    ASSERT_EQ(Start(), 1);
    Matrix4 world;
    world.Translate(1, 2, 3);
    engine->SetWorldMatrix(world);
    // Direct3D keeps translation in the fourth row, so m[3][1] is the y of Translate(1, 2, 3).
    EXPECT_EQ(Transform(engine->device, D3DTS_WORLD).m[3][1], 2.0f);
    // An unchanged view matrix shows the flip by itself: the y entry turns to -1 while the x and w
    // entries stay 1.
    engine->SetViewMatrix(Matrix4());
    const D3DMATRIX view = Transform(engine->device, D3DTS_VIEW);
    EXPECT_EQ(view.m[1][1], -1.0f);
    EXPECT_EQ(view.m[0][0], 1.0f);
    EXPECT_EQ(view.m[3][3], 1.0f);
}

}  // namespace
