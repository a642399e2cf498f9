// Texture stages with no texture bound, with the default alpha states: a stage ends
// the cascade only when its colour operation reads TEXTURE; ALPHAARG1's TEXTURE reads
// DIFFUSE there. Each case draws the same pixels at 1 and 3 threads in both SIMD forms.
#include "picture_fixture.h"

namespace d3d9_test {
namespace {

// Runs a table of texture stage set-ups and compares whole pictures with colours worked out by
// hand. For each case the test opens a target, sets the texture factor and stage 0's constant,
// applies the case's set-up once, then clears and redraws under four combinations of thread count
// and SIMD form. The three input colours have different alphas (0x80, 0x30, 0x60), so the alpha of
// a wrong result hints at its source. Most cases expect alpha 0x80, because the default alpha
// operation passes the diffuse alpha through.
constexpr D3DCOLOR kDiffuse = 0x80402010;
constexpr D3DCOLOR kFactor = 0x30102008;
constexpr D3DCOLOR kConstant = 0x60A05030;

struct StageCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; they get the device as
    // their argument.
    void (*set_up)(IDirect3DDevice9*);
    bool lit;  // an untransformed, lit quad in place of the screen quad
    // The ARGB value that the whole target must hold after the draw.
    D3DCOLOR expected;
};

// A failed ASSERT returns only from this helper: the failure is recorded, but the calling set-up
// carries on.
void stage(IDirect3DDevice9* d, DWORD s, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    ASSERT_EQ(d->SetTextureStageState(s, state, value), D3D_OK);
}

const StageCase kCases[] = {
    {"SELECTARG1 TFACTOR shows TFACTOR",
     [](IDirect3DDevice9* d) {
         stage(d, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         stage(d, 0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
     },
     false, 0x80102008},
    {"SELECTARG1 CONSTANT shows the stage constant",
     [](IDirect3DDevice9* d) {
         stage(d, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         stage(d, 0, D3DTSS_COLORARG1, D3DTA_CONSTANT);
     },
     false, 0x80A05030},
    {"SELECTARG1 CONSTANT|COMPLEMENT",
     [](IDirect3DDevice9* d) {
         // The complement is taken per channel: FF-A0=5F, FF-50=AF, FF-30=CF. Alpha has its own
         // argument and stays 0x80.
         stage(d, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         stage(d, 0, D3DTSS_COLORARG1, D3DTA_CONSTANT | D3DTA_COMPLEMENT);
     },
     false, 0x805FAFCF},
    {"SELECTARG1 CONSTANT|ALPHAREPLICATE",
     [](IDirect3DDevice9* d) {
         // The constant's alpha, 0x60, is copied into red, green and blue.
         stage(d, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         stage(d, 0, D3DTSS_COLORARG1, D3DTA_CONSTANT | D3DTA_ALPHAREPLICATE);
     },
     false, 0x80606060},
    {"ADD DIFFUSE DIFFUSE, then SUBTRACT TFACTOR: both stages run",
     [](IDirect3DDevice9* d) {
         // Stage 0 doubles the diffuse 40 20 10 to 80 40 20; stage 1 takes away the factor 10 20
         // 08, leaving 70 20 18.
         stage(d, 0, D3DTSS_COLOROP, D3DTOP_ADD);
         stage(d, 0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
         stage(d, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
         stage(d, 1, D3DTSS_COLOROP, D3DTOP_SUBTRACT);
         stage(d, 1, D3DTSS_COLORARG1, D3DTA_CURRENT);
         stage(d, 1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
     },
     false, 0x80702018},
    {"RESULTARG TEMP read by a later ADD CURRENT TEMP",
     [](IDirect3DDevice9* d) {
         stage(d, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         stage(d, 0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
         // Stage 0's result goes to TEMP, so CURRENT still holds the diffuse colour when stage 1
         // reads it: 40+10=50, 20+20=40, 10+08=18.
         stage(d, 0, D3DTSS_RESULTARG, D3DTA_TEMP);
         stage(d, 1, D3DTSS_COLOROP, D3DTOP_ADD);
         stage(d, 1, D3DTSS_COLORARG1, D3DTA_CURRENT);
         stage(d, 1, D3DTSS_COLORARG2, D3DTA_TEMP);
     },
     false, 0x80504018},
    {"SELECTARG1 DIFFUSE|ALPHAREPLICATE with lighting on",
     [](IDirect3DDevice9* d) {
         // The lit diffuse alpha is the material's 0x66, which fills the colour channels here and
         // also passes through as alpha.
         stage(d, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         stage(d, 0, D3DTSS_COLORARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE);
     },
     true, 0x66666666},
    {"ALPHAARG1 TEXTURE|COMPLEMENT reads one minus the diffuse alpha",
     [](IDirect3DDevice9* d) {
         stage(d, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         stage(d, 0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
         // Only the alpha argument names TEXTURE, so the stage still runs; it reads the diffuse
         // 0x80, and FF-80=7F.
         stage(d, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT);
     },
     false, 0x7F102008},
    // A colour operation that reads the missing texture still ends the cascade.
    {"the default MODULATE shows the diffuse colour", [](IDirect3DDevice9*) {}, false, kDiffuse},
    {"BLENDTEXTUREALPHA ends at stage 0",
     [](IDirect3DDevice9* d) {
         // Neither argument is TEXTURE, but the operation itself blends by the texture's alpha,
         // which is enough to end the cascade.
         stage(d, 0, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
         stage(d, 0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
         stage(d, 0, D3DTSS_COLORARG2, D3DTA_CONSTANT);
     },
     false, kDiffuse},
    {"a stage 1 MODULATE of its missing texture leaves stage 0's result",
     [](IDirect3DDevice9* d) {
         stage(d, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         stage(d, 0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
         // Stage 1 keeps its default COLORARG1 of TEXTURE, so the cascade ends there with the
         // factor's colour and the diffuse alpha.
         stage(d, 1, D3DTSS_COLOROP, D3DTOP_MODULATE);
         stage(d, 1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
     },
     false, 0x80102008},
};

class UntexturedStages : public PictureTest {
protected:
    // A quad over the whole target: on the screen, or untransformed and lit by no light,
    // so that its diffuse is the material's (alpha 0x66).
    void draw_case(bool lit) {
        if (!lit) {
            full_quad(kDiffuse);
            return;
        }
        ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, TRUE), D3D_OK);
        D3DMATERIAL9 material{};
        // 102/255 is 0x66 in eight bits. The vertices carry no colour, so the material supplies
        // the diffuse alpha.
        material.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 102.0f / 255.0f};
        ASSERT_EQ(device->SetMaterial(&material), D3D_OK);
        // With identity transforms these are clip space corners. The strip winds clockwise on
        // screen, which Direct3D's default culling keeps.
        const float v[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
        ASSERT_EQ(device->SetFVF(D3DFVF_XYZ), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
    }
};

TEST_F(UntexturedStages, ComputeAsWindowsDoesInEveryFormAndThreadCount) {
    struct Form {
        unsigned threads;
        raster::SimdForm simd;
    };
    const Form forms[] = {{1, raster::SimdForm::Avx2},
                          {3, raster::SimdForm::Avx2},
                          {1, raster::SimdForm::Baseline},
                          {3, raster::SimdForm::Baseline}};
    for (const StageCase& c : kCases) {
        open(160, 96);  // several tiles, for the threads to share
        ASSERT_EQ(device->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor), D3D_OK);
        // Constants belong to a stage; only stage 0 needs one because no case reads CONSTANT in a
        // later stage.
        stage(device, 0, D3DTSS_CONSTANT, kConstant);
        c.set_up(device);
        for (const Form& f : forms) {
            device_testing::set_render_threads(device, f.threads);
            device_testing::set_simd_form(device, f.simd);
            // Wipes the previous form's pixels, which would otherwise hide a draw that did
            // nothing; no case expects 0.
            clear(0);
            draw_case(c.lit);
            // All 160 x 96 = 15360 pixels must match, so one wrong pixel at a tile edge fails the
            // case.
            EXPECT_EQ(count_of(image(), c.expected), size_t(width()) * height())
                << c.name << " at " << f.threads << " threads, "
                << (f.simd == raster::SimdForm::Avx2 ? "AVX2" : "baseline") << ": pixel "
                << std::hex << pixel(80, 48);
        }
    }
}

}  // namespace
}  // namespace d3d9_test
