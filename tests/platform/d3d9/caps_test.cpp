// The device's caps claim only what it draws: each capability it reports is checked
// by a draw that uses it, and a reported bit that no row covers fails the test.
#include <cmath>
#include <cstring>

#include "picture_fixture.h"

namespace d3d9_test {
namespace {

// A failed ASSERT leaves only the function it stands in, so a rejected state is reported from here
// while the calling check goes on to its draw.
void render(IDirect3DDevice9* d, D3DRENDERSTATETYPE state, DWORD value) {
    ASSERT_EQ(d->SetRenderState(state, value), D3D_OK);
}
void stage(IDirect3DDevice9* d, DWORD s, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    ASSERT_EQ(d->SetTextureStageState(s, state, value), D3D_OK);
}
void sampler(IDirect3DDevice9* d, DWORD s, D3DSAMPLERSTATETYPE state, DWORD value) {
    ASSERT_EQ(d->SetSamplerState(s, state, value), D3D_OK);
}
// Float-valued render and sampler states travel through a DWORD parameter as the float's own bit
// pattern, not as a converted number: 1.0f is passed as 0x3F800000, where a cast would pass 1.
// Copying the bytes gives this without aliasing the float as an integer.
DWORD bits(float f) {
    DWORD b;
    std::memcpy(&b, &f, 4);
    return b;
}

// D3DCOLOR is packed as ARGB, so shift 24 is alpha, 16 red, 8 green and 0 blue. The result is an
// int so that two channels can be subtracted and go negative.
int channel(D3DCOLOR c, int shift) {
    return int((c >> shift) & 0xFF);
}
// Each channel within `tolerance` of the expected one.
bool near(D3DCOLOR got, D3DCOLOR expected, int tolerance = 1) {
    // Four rounds, with shifts 0, 8, 16 and 24, so alpha is compared as well. A caller that has no
    // expectation for alpha must mask it out of both colours first.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(channel(got, shift) - channel(expected, shift)) > tolerance) return false;
    return true;
}

// A quad across the target whose left and right edges have their own colours and 1/w.
void gradient(PictureTest& t, D3DCOLOR left, D3DCOLOR right, float rhw_left = 1,
              float rhw_right = 1, D3DCOLOR specular_left = 0, D3DCOLOR specular_right = 0) {
    // This w is the target's width in pixels, not the homogeneous w; the latter enters as its
    // reciprocal through the two rhw arguments.
    const float w = float(t.width()), h = float(t.height());
    // Strip order is top left, top right, bottom left, bottom right. Both vertices of an edge
    // share colours and 1/w, so values change only along x. The last two members are u and v,
    // running 0 to 1 over the target for the checks that sample a texture.
    const ScreenVertex v[4] = {{0, 0, 0.5f, rhw_left, left, specular_left, 0, 0},
                               {w, 0, 0.5f, rhw_right, right, specular_right, 1, 0},
                               {0, h, 0.5f, rhw_left, left, specular_left, 0, 1},
                               {w, h, 0.5f, rhw_right, right, specular_right, 1, 1}};
    t.draw(v, 4);
}

// An untransformed quad over the whole target at depth 0.5 (identity transforms),
// facing the viewer, with normals.
void lit_quad(PictureTest& t) {
    // The layout must match the FVF set below: position, then normal, 24 bytes with no padding.
    // There is no diffuse colour, so an unlit draw comes out white and a lit one takes its diffuse
    // from the material.
    struct V {
        float x, y, z, nx, ny, nz;
    };
    const V v[4] = {{-1, 1, 0.5f, 0, 0, -1},
                    {1, 1, 0.5f, 0, 0, -1},
                    {-1, -1, 0.5f, 0, 0, -1},
                    {1, -1, 0.5f, 0, 0, -1}};
    ASSERT_EQ(t.device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL), D3D_OK);
    ASSERT_EQ(t.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V)), D3D_OK);
}

// Turns on lighting with light 0 alone. One description serves both kinds used here: a directional
// light ignores position, range and attenuation, and a point light ignores the direction. The
// caller still has to set a material, which scales whatever the light delivers.
void light_on(PictureTest& t, D3DLIGHTTYPE type, D3DCOLORVALUE diffuse, D3DCOLORVALUE specular) {
    render(t.device, D3DRS_LIGHTING, TRUE);
    D3DLIGHT9 light{};
    light.Type = type;
    light.Diffuse = diffuse;
    light.Specular = specular;
    // The light travels towards +z and the normals of lit_quad point to -z, so the two meet head
    // on and a directional light's diffuse factor is exactly 1.
    light.Direction = D3DVECTOR{0, 0, 1};
    light.Position = D3DVECTOR{0, 0, -1};
    light.Range = 100;
    // The other two attenuation factors stay zero from the initialiser, so the divisor is 1 and a
    // point light does not fade with distance. Only the angle then weakens it.
    light.Attenuation0 = 1;
    ASSERT_EQ(t.device->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(t.device->LightEnable(0, TRUE), D3D_OK);
}

// Uses EXPECT because ASSERT can only stand in a function returning void. The caller therefore has
// to test the result for null itself, and owns the reference it gets and must release it.
IDirect3DPixelShader9* pixel_shader(IDirect3DDevice9* d, const std::vector<DWORD>& tokens) {
    IDirect3DPixelShader9* shader = nullptr;
    EXPECT_EQ(d->CreatePixelShader(tokens.data(), &shader), D3D_OK);
    return shader;
}

// ---- the documented stage operations, A1 = texel, A2 = diffuse, A0 = TFACTOR ----

constexpr D3DCOLOR kTexel = 0x80C04020, kDiffuse = 0x40808080, kFactor = 0xFF204060;

// Maps 0..255 to 0..1. Note that 0x80 becomes 128/255, about 0.502, and not exactly one half,
// which matters for the operations that subtract 0.5.
float unit(D3DCOLOR c, int shift) {
    return float(channel(c, shift)) / 255.0f;
}

// The colour operation `op` gives on channel `shift` of those inputs; false for an
// operation without a documented formula of its own.
bool documented_op(DWORD op, int shift, float& out) {
    // In red these are 192/255, 128/255 and 32/255. The inputs differ from each other in each
    // colour channel, so an operation that swaps its arguments usually lands on another value.
    const float a1 = unit(kTexel, shift), a2 = unit(kDiffuse, shift), a0 = unit(kFactor, shift);
    // Alpha is read at shift 24 whatever channel is asked for, since the blend operations weight
    // each colour by one alpha. The three are about 0.502, 0.251 and 1, so taking the alpha from
    // the wrong source changes the weight.
    const float t_alpha = unit(kTexel, 24), d_alpha = unit(kDiffuse, 24),
                f_alpha = unit(kFactor, 24);
    // Kept unclamped through the switch and limited to 0..1 only at the end. ADD in red reaches
    // (192 + 128) / 255 and saturates to 1; SUBTRACT in green gives (64 - 128) / 255 and becomes
    // 0.
    float r = 0;
    // clang-format off
    switch (op) {
        case D3DTOP_DISABLE: r = a2; break;  // the diffuse colour, CURRENT at stage 0
        case D3DTOP_SELECTARG1: r = a1; break;
        case D3DTOP_SELECTARG2: r = a2; break;
        case D3DTOP_MODULATE: r = a1 * a2; break;
        case D3DTOP_MODULATE2X: r = 2 * a1 * a2; break;
        case D3DTOP_MODULATE4X: r = 4 * a1 * a2; break;
        case D3DTOP_ADD: r = a1 + a2; break;
        case D3DTOP_ADDSIGNED: r = a1 + a2 - 0.5f; break;
        case D3DTOP_ADDSIGNED2X: r = 2 * (a1 + a2 - 0.5f); break;
        case D3DTOP_SUBTRACT: r = a1 - a2; break;
        case D3DTOP_ADDSMOOTH: r = a1 + a2 - a1 * a2; break;
        case D3DTOP_BLENDDIFFUSEALPHA: r = a1 * d_alpha + a2 * (1 - d_alpha); break;
        case D3DTOP_BLENDTEXTUREALPHA: r = a1 * t_alpha + a2 * (1 - t_alpha); break;
        case D3DTOP_BLENDFACTORALPHA: r = a1 * f_alpha + a2 * (1 - f_alpha); break;
        case D3DTOP_BLENDTEXTUREALPHAPM: r = a1 + a2 * (1 - t_alpha); break;
        // The same formula as BLENDDIFFUSEALPHA, because at stage 0 CURRENT is the diffuse colour
        // and so carries its alpha.
        case D3DTOP_BLENDCURRENTALPHA: r = a1 * d_alpha + a2 * (1 - d_alpha); break;
        case D3DTOP_MODULATEALPHA_ADDCOLOR: r = a1 + t_alpha * a2; break;
        case D3DTOP_MODULATECOLOR_ADDALPHA: r = a1 * a2 + t_alpha; break;
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR: r = (1 - t_alpha) * a2 + a1; break;
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA: r = (1 - a1) * a2 + t_alpha; break;
        // The sum runs over red, green and blue regardless of `shift`, so the operation gives the
        // same value in each channel. The products are of signed values, and the sum can be
        // negative before the final clamp.
        case D3DTOP_DOTPRODUCT3: {
            float d = 0;
            for (int s : {16, 8, 0})
                d += (unit(kTexel, s) - 0.5f) * (unit(kDiffuse, s) - 0.5f);
            r = 4 * d;
            break;
        }
        case D3DTOP_MULTIPLYADD: r = a0 + a1 * a2; break;
        // The factor is the weight of the texel. In red: (32 * 192 + 223 * 128) / 255 = 136, that
        // is 0x88.
        case D3DTOP_LERP: r = a0 * a1 + (1 - a0) * a2; break;
        // Returning here leaves `out` unwritten, so a caller must not read it after a false
        // result.
        default: return false;  // PREMODULATE and the bump-environment operations
    }
    // clang-format on
    out = std::fmin(1.0f, std::fmax(0.0f, r));
    return true;
}

// ---- the rows ----

struct CapRow {
    // Names the row in the trace that accompanies each of its failures.
    const char* feature;
    DWORD D3DCAPS9::*field;  // null for a capability that is a count or a version
    // Has two uses: all of these bits must be set for the row to count as reported, and they are
    // the bits the row vouches for in the coverage test of the same field.
    DWORD bits;
    // Called only when `field` is null. Each row fills exactly one of the two, and a new row has
    // to do the same, since a row with neither would call through a null pointer.
    bool (*reported)(const D3DCAPS9&);  // for those without bits
    // A plain function pointer, so the lambdas in the table cannot capture anything and reach the
    // device only through the fixture. They leave their states set; the loop that runs them opens
    // a new picture before each row.
    void (*check)(PictureTest&);
};

// All three are opaque. Black with alpha 0xFF therefore differs from a target cleared to 0, and a
// black quad that was drawn can be told from one that was not.
constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlack = 0xFF000000;

// clang-format off
const CapRow kRows[] = {
    // What the engine's paths test.
    {"pixel shaders 1.4", nullptr, 0,
     [](const D3DCAPS9& c) { return c.PixelShaderVersion >= D3DPS_VERSION(1, 4); },
     [](PictureTest& t) {
         // def c0, 0.25, 0.5, 0.75, 1; mov r0, c0
         IDirect3DPixelShader9* ps = pixel_shader(t.device, {0xFFFF0104, 0x51, 0xA00F0000,
             0x3E800000, 0x3F000000, 0x3F400000, 0x3F800000, 0x01, 0x800F0000, 0xA0E40000,
             0x0000FFFF});
         // Creation may have failed and left null; stopping here keeps the draw and the Release
         // below from using it.
         ASSERT_NE(ps, nullptr);
         ASSERT_EQ(t.device->SetPixelShader(ps), D3D_OK);
         t.full_quad(kBlack);
         // Unset before the release, so the last reference is not given up while the shader is
         // still the device's current one.
         ASSERT_EQ(t.device->SetPixelShader(nullptr), D3D_OK);
         ps->Release();
         // The constant's 0.25, 0.5, 0.75 and 1 land in red, green, blue and alpha: 63.75, 127.5
         // and 191.25 round to 0x40, 0x80 and 0xBF. The quad's own colour is black, so this can
         // only come from the shader.
         EXPECT_EQ(t.pixel(5, 5), 0xFF4080BFu);
     }},
    {"vertex shaders 1.1", nullptr, 0,
     [](const D3DCAPS9& c) { return c.VertexShaderVersion >= D3DVS_VERSION(1, 1); },
     [](PictureTest& t) {
         // dcl_position v0; def c0, 0, 1, 0, 1; mov oPos, v0; mov oD0, c0
         const DWORD tokens[] = {0xFFFE0101, 0x1F, 0x80000000, 0x900F0000, 0x51, 0xA00F0000,
             0, 0x3F800000, 0, 0x3F800000, 0x01, 0xC00F0000, 0x90E40000, 0x01, 0xD00F0000,
             0xA0E40000, 0x0000FFFF};
         IDirect3DVertexShader9* vs = nullptr;
         ASSERT_EQ(t.device->CreateVertexShader(tokens, &vs), D3D_OK);
         ASSERT_EQ(t.device->SetVertexShader(vs), D3D_OK);
         // Its positions already lie in clip space, with w filled in as 1, so a shader that just
         // copies them covers the whole target.
         lit_quad(t);
         ASSERT_EQ(t.device->SetVertexShader(nullptr), D3D_OK);
         vs->Release();
         // Fixed-function processing would give white for these colourless vertices; green shows
         // that the shader's constant reached the diffuse output.
         EXPECT_EQ(t.pixel(5, 5), kGreen);
     }},
    {"DOTPRODUCT3", &D3DCAPS9::TextureOpCaps, D3DTEXOPCAPS_DOTPRODUCT3, nullptr,
     [](PictureTest& t) {
         // (0.753 - 0.5) * (0.753 - 0.5) * 3 * 4 = 0.768, into alpha too.
         render(t.device, D3DRS_TEXTUREFACTOR, 0xC0C0C0C0);
         stage(t.device, 0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
         stage(t.device, 0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
         stage(t.device, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
         t.full_quad(0xC0C0C0C0);
         // 0.768 * 255 rounds to 196, which is 0xC4. The inputs are all 0xC0, four steps away, so
         // a tolerance of 1 still tells the result from an argument passed straight through, in
         // alpha too.
         EXPECT_TRUE(near(t.pixel(5, 5), 0xC4C4C4C4)) << std::hex << t.pixel(5, 5);
     }},
    {"eight textures blended at once", nullptr, 0,
     [](const D3DCAPS9& c) { return c.MaxSimultaneousTextures == 8 && c.MaxTextureBlendStages == 8; },
     [](PictureTest& t) {
         for (DWORD s = 0; s < 8; ++s) {
             ASSERT_EQ(t.device->SetTexture(s, t.texture(1, {0xFF101010})), D3D_OK);
             // Stage 0 starts the sum from its texel alone, leaving the diffuse colour out; each
             // later stage adds its own texel to the running result.
             stage(t.device, s, D3DTSS_COLOROP, s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_ADD);
         }
         t.full_quad(kBlack);
         // Eight times 0x10 is 0x80, so a single stage left out would give 0x70. Alpha is 0xFF in
         // the texels and in the quad.
         EXPECT_EQ(t.pixel(5, 5), 0xFF808080u);
     }},
    {"two-sided stencil", &D3DCAPS9::StencilCaps, D3DSTENCILCAPS_TWOSIDED, nullptr,
     [](PictureTest& t) {
         render(t.device, D3DRS_STENCILENABLE, TRUE);
         render(t.device, D3DRS_TWOSIDEDSTENCILMODE, TRUE);
         render(t.device, D3DRS_STENCILREF, 5);
         // The plain state applies to clockwise triangles and the CCW one to counter-clockwise
         // triangles. Giving them different operations makes the stored value show which of the
         // two was used.
         render(t.device, D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
         render(t.device, D3DRS_CCW_STENCILPASS, D3DSTENCILOP_REPLACE);
         t.quad(0, 0, 32, 48, kRed);  // clockwise on the screen
         // Goes down the left edge first: (32,0), (32,48), (64,0) turns counter-clockwise on the
         // screen, where the usual top-left, top-right, bottom-left order turns clockwise.
         const ScreenVertex ccw[4] = {{32, 0, 0.5f, 1, kRed, 0, 0, 0}, {32, 48, 0.5f, 1, kRed, 0, 0, 0},
                                      {64, 0, 0.5f, 1, kRed, 0, 0, 0}, {64, 48, 0.5f, 1, kRed, 0, 0, 0}};
         t.draw(ccw, 4);
         IDirect3DSurface9* depth = nullptr;
         ASSERT_EQ(t.device->GetDepthStencilSurface(&depth), D3D_OK);
         const std::vector<uint8_t> stencil = device_testing::read_stencil(depth);
         depth->Release();
         // The index is row * width + column, here row 10 at columns 10 and 50. The left quad kept
         // the 0 it found and the right one wrote the reference.
         EXPECT_EQ(stencil[10 * 64 + 10], 0);
         EXPECT_EQ(stencil[10 * 64 + 50], 5);
     }},
    {"render-target textures", nullptr, 0,
     [](const D3DCAPS9&) { return true; },  // CreateTexture with D3DUSAGE_RENDERTARGET
     [](PictureTest& t) {
         IDirect3DTexture9* rt = nullptr;
         ASSERT_EQ(t.device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                           D3DPOOL_DEFAULT, &rt, nullptr), D3D_OK);
         IDirect3DSurface9* level = nullptr;
         ASSERT_EQ(rt->GetSurfaceLevel(0, &level), D3D_OK);
         ASSERT_EQ(t.device->SetRenderTarget(0, level), D3D_OK);
         ASSERT_EQ(t.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF3060C0, 1.0f, 0), D3D_OK);
         // The picture's own target has to come back before the texture is sampled, because a
         // surface cannot be rendered to and read in the same draw. Setting a target also resets
         // the viewport to its full size, so the 8 by 8 one does not linger.
         ASSERT_EQ(t.device->SetRenderTarget(0, t.target), D3D_OK);
         level->Release();
         ASSERT_EQ(t.device->SetTexture(0, rt), D3D_OK);
         stage(t.device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         t.full_quad(kBlack);
         // The stage lets go of the texture before its last reference is dropped.
         ASSERT_EQ(t.device->SetTexture(0, nullptr), D3D_OK);
         rt->Release();
         // Nothing but the Clear wrote to the texture, so this colour proves that rendered
         // contents can be sampled afterwards.
         EXPECT_EQ(t.pixel(5, 5), 0xFF3060C0u);
     }},
    // Vertex processing.
    {"one vertex blend matrix: the world matrix", nullptr, 0,
     [](const D3DCAPS9& c) { return c.MaxVertexBlendMatrices == 1 && c.MaxVertexBlendMatrixIndex == 0; },
     [](PictureTest& t) {
         D3DMATRIX world{};
         world._11 = world._22 = world._33 = world._44 = 1;
         world._41 = 1;  // half the target to the right
         // Vectors are rows in this API, so the translation sits in the fourth row. Clip space is
         // 2 wide, so a shift of 1 turns the quad's x range of -1..1 into 0..2, and the part
         // beyond 1 is clipped away.
         ASSERT_EQ(t.device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
         lit_quad(t);
         EXPECT_EQ(t.pixel(16, 24), 0u);
         EXPECT_EQ(t.pixel(48, 24), 0xFFFFFFFFu);  // no colour, no lighting: white
     }},
    {"tweening", &D3DCAPS9::VertexProcessingCaps, D3DVTXPCAPS_TWEENING, nullptr,
     [](PictureTest& t) {
         // Both shapes sit in one 24-byte vertex. They share the POSITION usage and are told apart
         // by the usage index, 0 for the first and 1 for the second.
         const D3DVERTEXELEMENT9 elements[] = {
             {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
             {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 1},
             D3DDECL_END()};
         IDirect3DVertexDeclaration9* declaration = nullptr;
         ASSERT_EQ(t.device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
         // The first shape is the left half of the target, the second the right half.
         const float v[4][6] = {{-1, 1, 0.5f, 0, 1, 0.5f}, {0, 1, 0.5f, 1, 1, 0.5f},
                                {-1, -1, 0.5f, 0, -1, 0.5f}, {0, -1, 0.5f, 1, -1, 0.5f}};
         ASSERT_EQ(t.device->SetVertexDeclaration(declaration), D3D_OK);
         render(t.device, D3DRS_VERTEXBLEND, D3DVBF_TWEENING);
         // Tweening gives first * (1 - factor) + second * factor, so a factor of 1 selects the
         // second shape completely. Without tweening the left half would be filled instead, and
         // both pixels below would be wrong.
         render(t.device, D3DRS_TWEENFACTOR, bits(1.0f));
         ASSERT_EQ(t.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
         declaration->Release();
         EXPECT_EQ(t.pixel(16, 24), 0u);
         EXPECT_EQ(t.pixel(48, 24), 0xFFFFFFFFu);
     }},
    {"material sources", &D3DCAPS9::VertexProcessingCaps, D3DVTXPCAPS_MATERIALSOURCE7, nullptr,
     [](PictureTest& t) {
         render(t.device, D3DRS_LIGHTING, TRUE);
         render(t.device, D3DRS_AMBIENT, 0xFFFFFFFF);
         // By default the ambient term takes its colour from the material. No light is enabled, so
         // ambient is the only term that contributes, and white ambient leaves the vertex colour
         // as it is.
         render(t.device, D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
         struct V { float x, y, z; D3DCOLOR c; };
         const V v[4] = {{-1, 1, 0.5f, 0xFF804020}, {1, 1, 0.5f, 0xFF804020},
                         {-1, -1, 0.5f, 0xFF804020}, {1, -1, 0.5f, 0xFF804020}};
         ASSERT_EQ(t.device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
         ASSERT_EQ(t.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V)), D3D_OK);
         EXPECT_EQ(t.pixel(5, 5), 0xFF804020u);  // the global ambient times the vertex colour
     }},
    {"directional lights", &D3DCAPS9::VertexProcessingCaps, D3DVTXPCAPS_DIRECTIONALLIGHTS, nullptr,
     [](PictureTest& t) {
         light_on(t, D3DLIGHT_DIRECTIONAL, {0.5f, 0.25f, 1, 1}, {});
         D3DMATERIAL9 m{};
         // A white material returns the light's colour unchanged. Its alpha matters as well, since
         // the lit vertex takes its alpha from the material's diffuse colour and not from the
         // light.
         m.Diffuse = {1, 1, 1, 1};
         ASSERT_EQ(t.device->SetMaterial(&m), D3D_OK);
         lit_quad(t);
         // 0.5 and 0.25 become 127.5 and 63.75 in 8 bits. The first lies midway between two
         // values, hence a comparison with tolerance.
         EXPECT_TRUE(near(t.pixel(5, 5), 0xFF8040FF)) << std::hex << t.pixel(5, 5);
     }},
    {"positional lights", &D3DCAPS9::VertexProcessingCaps, D3DVTXPCAPS_POSITIONALLIGHTS, nullptr,
     [](PictureTest& t) {
         // A point light 1.5 in front of the quad's centre: each corner receives
         // 1.5 / sqrt(4.25) of it, and the centre the same, interpolated.
         light_on(t, D3DLIGHT_POINT, {1, 1, 1, 1}, {});
         D3DMATERIAL9 m{};
         m.Diffuse = {1, 1, 1, 1};
         ASSERT_EQ(t.device->SetMaterial(&m), D3D_OK);
         lit_quad(t);
         // The light is 1.5 away in z and each corner is off by 1 in x and y, so the distance is
         // sqrt(1 + 1 + 2.25). The factor 0.728 gives about 185.5, near 0xBA. Lighting computed at
         // the centre pixel instead of at the vertices would give 0xFF there.
         EXPECT_TRUE(near(t.pixel(32, 24), 0xFFBABABA, 2)) << std::hex << t.pixel(32, 24);
     }},
    {"local viewer", &D3DCAPS9::VertexProcessingCaps, D3DVTXPCAPS_LOCALVIEWER, nullptr,
     [](PictureTest& t) {
         // A specular highlight straight ahead: everywhere for a distant viewer, fading
         // towards the corners for one at the origin.
         light_on(t, D3DLIGHT_DIRECTIONAL, {}, {1, 1, 1, 1});
         render(t.device, D3DRS_SPECULARENABLE, TRUE);
         D3DMATERIAL9 m{};
         // Diffuse is black, so the highlight is all that shows, but its alpha of 1 still makes
         // the pixels opaque.
         m.Diffuse = {0, 0, 0, 1};
         m.Specular = {1, 1, 1, 1};
         m.Power = 10;
         ASSERT_EQ(t.device->SetMaterial(&m), D3D_OK);
         render(t.device, D3DRS_LOCALVIEWER, FALSE);
         lit_quad(t);
         // For a distant viewer the half vector is the same everywhere and equals the normal, so
         // the cosine is 1 and raising it to the power changes nothing.
         EXPECT_EQ(t.pixel(0, 0), 0xFFFFFFFFu);
         render(t.device, D3DRS_LOCALVIEWER, TRUE);
         // Lies at the same depth as the quad before it and replaces it, because the default
         // LESSEQUAL lets equal depths through.
         lit_quad(t);
         // At a corner (-1, 1, 0.5) the direction to the origin is (1, -1, -0.5) / 1.5. The half
         // vector then meets the normal at a cosine of 0.816, whose tenth power is 0.13, or about
         // 0x22 in red.
         EXPECT_LT(channel(t.pixel(0, 0), 16), 0x80);
     }},
    // Primitives.
    {"pre-transformed vertices clipped to depths 0 to 1", &D3DCAPS9::PrimitiveMiscCaps,
     D3DPMISCCAPS_CLIPTLVERTS, nullptr,
     [](PictureTest& t) {
         // With the depth test off, clipping is all that can keep the two out-of-range quads from
         // the target.
         render(t.device, D3DRS_ZENABLE, D3DZB_FALSE);
         t.quad(0, 0, 64, 48, kRed, 1.5f);
         t.quad(0, 0, 64, 48, kGreen, -0.5f);
         EXPECT_EQ(t.pixel(5, 5), 0u);
         // The far limit itself belongs to the range, so a quad at exactly 1 must still appear.
         t.quad(0, 0, 64, 48, kGreen, 1.0f);
         EXPECT_EQ(t.pixel(5, 5), kGreen);
     }},
    {"culling", &D3DCAPS9::PrimitiveMiscCaps,
     D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW, nullptr,
     [](PictureTest& t) {
         // The mode names the winding that is thrown away, not the one that is kept, so CW removes
         // this quad and CCW leaves it.
         render(t.device, D3DRS_CULLMODE, D3DCULL_CW);
         t.quad(0, 0, 64, 48, kRed);  // clockwise on the screen
         EXPECT_EQ(t.pixel(5, 5), 0u);
         render(t.device, D3DRS_CULLMODE, D3DCULL_CCW);
         t.quad(0, 0, 64, 48, kRed);
         EXPECT_EQ(t.pixel(5, 5), kRed);
         render(t.device, D3DRS_CULLMODE, D3DCULL_NONE);
         // Changes colour because red is already on the target from the previous draw and would
         // hide a quad that went missing.
         t.quad(0, 0, 64, 48, kGreen);
         EXPECT_EQ(t.pixel(5, 5), kGreen);
     }},
    // Depth.
    {"depth test", &D3DCAPS9::RasterCaps, D3DPRASTERCAPS_ZTEST, nullptr,
     [](PictureTest& t) {
         t.quad(0, 0, 64, 48, kRed, 0.25f);
         t.quad(0, 0, 64, 48, kGreen, 0.5f);  // behind: LESSEQUAL fails
         EXPECT_EQ(t.pixel(5, 5), kRed);
     }},
    {"depth writes masked", &D3DCAPS9::PrimitiveMiscCaps, D3DPMISCCAPS_MASKZ, nullptr,
     [](PictureTest& t) {
         // With writes on, the red quad would store 0.25 and the green one behind it would be
         // rejected, as in the depth test row.
         render(t.device, D3DRS_ZWRITEENABLE, FALSE);
         t.quad(0, 0, 64, 48, kRed, 0.25f);
         t.quad(0, 0, 64, 48, kGreen, 0.5f);  // the first wrote no depth
         EXPECT_EQ(t.pixel(5, 5), kGreen);
     }},
    {"depth bias", &D3DCAPS9::RasterCaps, D3DPRASTERCAPS_DEPTHBIAS, nullptr,
     [](PictureTest& t) {
         render(t.device, D3DRS_DEPTHBIAS, bits(0.25f));
         t.quad(0, 0, 64, 48, kRed, 0.25f);
         IDirect3DSurface9* depth = nullptr;
         ASSERT_EQ(t.device->GetDepthStencilSurface(&depth), D3D_OK);
         // The bias is a plain offset in depth units: 0.25 + 0.25. Element 100 is column 36 of row
         // 1 in a 64-wide surface, well inside the quad.
         EXPECT_NEAR(device_testing::read_depth(depth)[100], 0.5f, 1e-5f);
         depth->Release();
     }},
    {"slope-scaled depth bias", &D3DCAPS9::RasterCaps, D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS, nullptr,
     [](PictureTest& t) {
         // Depth 0 to 0.64 across 64 pixels, a slope of 0.01: ten times it moves it by 0.1.
         render(t.device, D3DRS_SLOPESCALEDEPTHBIAS, bits(10.0f));
         const ScreenVertex v[4] = {{0, 0, 0, 1, kRed, 0, 0, 0}, {64, 0, 0.64f, 1, kRed, 0, 0, 0},
                                    {0, 48, 0, 1, kRed, 0, 0, 0}, {64, 48, 0.64f, 1, kRed, 0, 0, 0}};
         t.draw(v, 4);
         IDirect3DSurface9* depth = nullptr;
         ASSERT_EQ(t.device->GetDepthStencilSurface(&depth), D3D_OK);
         // Column 32 has a depth of 32 * 0.01 = 0.32, plus the 0.1 of bias. Sampling half a pixel
         // off would move it by 0.005, far beyond the tolerance, so this also pins where pixels
         // are sampled.
         EXPECT_NEAR(device_testing::read_depth(depth)[10 * 64 + 32], 0.42f, 1e-4f);
         depth->Release();
     }},
    {"depth compare functions", &D3DCAPS9::ZCmpCaps, 0xFF, nullptr,
     [](PictureTest& t) {
         // A second quad at the same depth against each function.
         const bool passes[8] = {false, false, true, true, false, false, true, true};
         // The functions are numbered 1 to 8 from NEVER to ALWAYS, hence the index f - 1. With
         // equal depths only EQUAL, LESSEQUAL, GREATEREQUAL and ALWAYS pass.
         for (DWORD f = D3DCMP_NEVER; f <= D3DCMP_ALWAYS; ++f) {
             t.clear(0);
             // The red quad goes down under ALWAYS so that the function left over from the
             // previous round cannot reject it.
             render(t.device, D3DRS_ZFUNC, D3DCMP_ALWAYS);
             t.quad(0, 0, 64, 48, kRed);
             render(t.device, D3DRS_ZFUNC, f);
             t.quad(0, 0, 64, 48, kGreen);
             EXPECT_EQ(t.pixel(5, 5), passes[f - 1] ? kGreen : kRed) << "ZFUNC " << f;
         }
     }},
    // Pixels.
    {"alpha compare functions", &D3DCAPS9::AlphaCmpCaps, 0xFF, nullptr,
     [](PictureTest& t) {
         render(t.device, D3DRS_ALPHATESTENABLE, TRUE);
         // The same value as the alpha of the quad drawn below, so each function is asked about
         // equality and the pass list matches the one for depth.
         render(t.device, D3DRS_ALPHAREF, 0x40);
         const bool passes[8] = {false, false, true, true, false, false, true, true};
         for (DWORD f = D3DCMP_NEVER; f <= D3DCMP_ALWAYS; ++f) {
             t.clear(0);
             render(t.device, D3DRS_ALPHAFUNC, f);
             t.quad(0, 0, 64, 48, 0x4000FF00);
             // A rejected quad leaves the cleared 0 behind.
             EXPECT_EQ(t.pixel(5, 5), passes[f - 1] ? 0x4000FF00u : 0u) << "ALPHAFUNC " << f;
         }
     }},
    {"stencil operations", &D3DCAPS9::StencilCaps, 0xFF, nullptr,
     [](PictureTest& t) {
         // From a stored 1 with reference 3: KEEP ZERO REPLACE INCRSAT DECRSAT INVERT INCR DECR.
         const uint8_t expected[8] = {1, 0, 3, 2, 0, 0xFE, 2, 0};
         render(t.device, D3DRS_STENCILENABLE, TRUE);
         render(t.device, D3DRS_STENCILREF, 3);
         IDirect3DSurface9* depth = nullptr;
         ASSERT_EQ(t.device->GetDepthStencilSurface(&depth), D3D_OK);
         for (DWORD op = D3DSTENCILOP_KEEP; op <= D3DSTENCILOP_DECR; ++op) {
             // Only the stencil is reset to 1 for each operation. Depth keeps the value of the
             // earlier quads, and the next one, at the same depth, still passes, so it is the pass
             // operation that runs each time.
             ASSERT_EQ(t.device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 1), D3D_OK);
             render(t.device, D3DRS_STENCILPASS, op);
             t.quad(0, 0, 64, 48, kRed);
             EXPECT_EQ(device_testing::read_stencil(depth)[100], expected[op - 1]) << "op " << op;
         }
         depth->Release();
     }},
    {"scissor test", &D3DCAPS9::RasterCaps, D3DPRASTERCAPS_SCISSORTEST, nullptr,
     [](PictureTest& t) {
         const RECT scissor{8, 8, 16, 20};
         ASSERT_EQ(t.device->SetScissorRect(&scissor), D3D_OK);
         render(t.device, D3DRS_SCISSORTESTENABLE, TRUE);
         t.quad(0, 0, 64, 48, kRed);
         // The rectangle's right and bottom edges are exclusive: 16 - 8 = 8 columns by 20 - 8 = 12
         // rows. The next check shows that the left and top edges are inclusive.
         EXPECT_EQ(count_of(t.image(), kRed), 8u * 12u);
         EXPECT_EQ(t.pixel(8, 8), kRed);
     }},
    {"colour write masks", &D3DCAPS9::PrimitiveMiscCaps, D3DPMISCCAPS_COLORWRITEENABLE, nullptr,
     [](PictureTest& t) {
         render(t.device, D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED);
         t.quad(0, 0, 64, 48, 0xFFFFFFFF);
         // Alpha is masked off too, so it keeps the cleared 0 although the quad is opaque.
         EXPECT_EQ(t.pixel(5, 5), 0x00FF0000u);
     }},
    {"blend operations", &D3DCAPS9::PrimitiveMiscCaps, D3DPMISCCAPS_BLENDOP, nullptr,
     [](PictureTest& t) {
         t.clear(0xFF808080);
         render(t.device, D3DRS_ALPHABLENDENABLE, TRUE);
         render(t.device, D3DRS_SRCBLEND, D3DBLEND_ONE);
         render(t.device, D3DRS_DESTBLEND, D3DBLEND_ONE);
         // REVSUBTRACT takes the source from the destination: 0x80 - 0x20 = 0x60. Alpha follows
         // the same operation while separate alpha blending is off: 0xFF - 0x40 = 0xBF.
         render(t.device, D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
         t.quad(0, 0, 64, 48, 0x40202020);
         EXPECT_EQ(t.pixel(5, 5), 0xBF606060u);
     }},
    {"separate alpha blending", &D3DCAPS9::PrimitiveMiscCaps, D3DPMISCCAPS_SEPARATEALPHABLEND,
     nullptr,
     [](PictureTest& t) {
         t.clear(0x40000000);
         render(t.device, D3DRS_ALPHABLENDENABLE, TRUE);
         render(t.device, D3DRS_SRCBLEND, D3DBLEND_ONE);
         render(t.device, D3DRS_DESTBLEND, D3DBLEND_ZERO);
         render(t.device, D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
         render(t.device, D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO);
         render(t.device, D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
         t.quad(0, 0, 64, 48, 0xFF123456);
         // Colour comes wholly from the quad and alpha wholly from the target. If the colour
         // factors were used for alpha too, it would read 0xFF.
         EXPECT_EQ(t.pixel(5, 5), 0x40123456u);
     }},
    {"gouraud colour", &D3DCAPS9::ShadeCaps, D3DPSHADECAPS_COLORGOURAUDRGB, nullptr,
     [](PictureTest& t) {
         gradient(t, 0xFFFF0000, 0xFF0000FF);
         // Pixel 32 of 64 is half-way between the edges, so each end contributes 127.5 of its 255.
         EXPECT_TRUE(near(t.pixel(32, 24), 0xFF800080)) << std::hex << t.pixel(32, 24);
     }},
    {"gouraud specular", &D3DCAPS9::ShadeCaps, D3DPSHADECAPS_SPECULARGOURAUDRGB, nullptr,
     [](PictureTest& t) {
         render(t.device, D3DRS_SPECULARENABLE, TRUE);
         // The diffuse colour is black at both ends, so the green seen half-way is the
         // interpolated specular colour that SPECULARENABLE adds to it.
         gradient(t, kBlack, kBlack, 1, 1, 0, 0x0000FF00);
         EXPECT_TRUE(near(t.pixel(32, 24), 0xFF008000)) << std::hex << t.pixel(32, 24);
     }},
    {"gouraud alpha", &D3DCAPS9::ShadeCaps, D3DPSHADECAPS_ALPHAGOURAUDBLEND, nullptr,
     [](PictureTest& t) {
         gradient(t, 0x00FFFFFF, 0xFFFFFFFF);
         EXPECT_TRUE(near(t.pixel(32, 24), 0x80FFFFFF)) << std::hex << t.pixel(32, 24);
     }},
    {"perspective-correct colours", &D3DCAPS9::RasterCaps, D3DPRASTERCAPS_COLORPERSPECTIVE,
     nullptr,
     [](PictureTest& t) {
         // Half-way across the screen with 1/w of 1 and 1/3: a quarter of the way in colour.
         gradient(t, kBlack, 0xFFFFFFFF, 1.0f, 1.0f / 3.0f);
         // Interpolating colour/w and 1/w separately gives (0.5 / 3) / (0.5 + 0.5 / 3) = 0.25, or
         // 0x40. Interpolation straight across the screen would give 0x80.
         EXPECT_TRUE(near(t.pixel(32, 24), 0xFF404040, 2)) << std::hex << t.pixel(32, 24);
     }},
    // Textures.
    {"perspective-correct textures", &D3DCAPS9::TextureCaps, D3DPTEXTURECAPS_PERSPECTIVE, nullptr,
     [](PictureTest& t) {
         // At x = 40 of 64 with 1/w of 1 and 1/3, u = 0.357: the second of four texels
         // (an affine u of 0.625 would read the third).
         const std::vector<D3DCOLOR> texels = {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
         ASSERT_EQ(t.device->SetTexture(0, t.strip(texels)), D3D_OK);
         stage(t.device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         // At 40/64 = 0.625 of the way, u is (0.625 / 3) / (0.375 + 0.625 / 3) = 0.357; times four
         // texels that is 1.43, which falls in texel 1.
         gradient(t, kBlack, kBlack, 1.0f, 1.0f / 3.0f);
         EXPECT_EQ(t.pixel(40, 24), 0xFF0000FFu);
     }},
    {"texture alpha", &D3DCAPS9::TextureCaps, D3DPTEXTURECAPS_ALPHA, nullptr,
     [](PictureTest& t) {
         ASSERT_EQ(t.device->SetTexture(0, t.texture(1, {0x40FFFFFF})), D3D_OK);
         stage(t.device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         t.full_quad(kBlack);
         // The quad's own alpha is 0xFF, so 0x40 can only have come from the texel.
         EXPECT_EQ(t.pixel(5, 5), 0x40FFFFFFu);
     }},
    {"mipmaps", &D3DCAPS9::TextureCaps, D3DPTEXTURECAPS_MIPMAP, nullptr,
     [](PictureTest& t) {
         ASSERT_EQ(t.device->SetTexture(0, t.texture(16, {kRed, kGreen})), D3D_OK);
         stage(t.device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         // The default mip filter is NONE, which reads level 0 alone; without this line the red
         // level would be used at any size.
         sampler(t.device, 0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
         t.quad(0, 0, 8, 8, kBlack);  // two texels per pixel
         EXPECT_EQ(t.pixel(2, 2), kGreen);
     }},
    {"mip level of detail bias", &D3DCAPS9::RasterCaps, D3DPRASTERCAPS_MIPMAPLODBIAS, nullptr,
     [](PictureTest& t) {
         ASSERT_EQ(t.device->SetTexture(0, t.texture(16, {kRed, kGreen})), D3D_OK);
         stage(t.device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         sampler(t.device, 0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
         sampler(t.device, 0, D3DSAMP_MIPMAPLODBIAS, bits(1.0f));
         // One texel per pixel is level of detail log2(1) = 0, so the green of level 1 appears
         // only through the bias.
         t.quad(0, 0, 16, 16, kBlack);  // one texel per pixel, biased to level 1
         EXPECT_EQ(t.pixel(2, 2), kGreen);
     }},
    {"mip filters", &D3DCAPS9::TextureFilterCaps,
     D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR, nullptr,
     [](PictureTest& t) {
         // Level of detail 0.75 (a bias of -0.25 at two texels per pixel): POINT rounds
         // up to level 1, LINEAR takes three quarters of level 1.
         ASSERT_EQ(t.device->SetTexture(0, t.texture(16, {kBlack, 0xFFFFFFFF})), D3D_OK);
         stage(t.device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         sampler(t.device, 0, D3DSAMP_MIPMAPLODBIAS, bits(-0.25f));
         sampler(t.device, 0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
         t.quad(0, 0, 8, 8, kBlack);
         EXPECT_EQ(t.pixel(2, 2), 0xFFFFFFFFu);
         sampler(t.device, 0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
         t.quad(0, 0, 8, 8, kBlack);
         // A quarter of black and three quarters of white: 0.75 * 255 = 191, or 0xBF.
         EXPECT_TRUE(near(t.pixel(2, 2), 0xFFBFBFBF, 2)) << std::hex << t.pixel(2, 2);
     }},
    {"point and linear filters", &D3DCAPS9::TextureFilterCaps,
     D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
         D3DPTFILTERCAPS_MAGFLINEAR, nullptr,
     [](PictureTest& t) {
         // Two texels, black and white, over 64 pixels (magnified) and over 1 (minified),
         // read half-way between their centres.
         const std::vector<D3DCOLOR> texels = {kBlack, 0xFFFFFFFF};
         ASSERT_EQ(t.device->SetTexture(0, t.strip(texels)), D3D_OK);
         stage(t.device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         sampler(t.device, 0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
         for (D3DSAMPLERSTATETYPE which : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER}) {
             // Two texels across 64 pixels magnify; two texels across half a pixel are four per
             // pixel and minify. The width alone decides which of the two filters the draw uses.
             const float size = which == D3DSAMP_MAGFILTER ? 64.0f : 0.5f;
             for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
                 sampler(t.device, 0, which, filter);
                 // Both sizes and both filters are read at the same pixel, so the previous result
                 // has to be wiped before the next draw.
                 t.clear(0);
                 // u = 0.5 at the sampled pixel: x = 32 of 64, or the one pixel of a
                 // half-pixel-wide quad whose u runs 0 .. 1.
                 const float x0 = which == D3DSAMP_MAGFILTER ? 0.0f : 31.75f;
                 t.quad(x0, 0, x0 + size, 48, kBlack);
                 const D3DCOLOR got = t.pixel(32, 24);
                 // u = 0.5 lies on the border between the texels. POINT takes the upper one, since
                 // 0.5 * 2 = 1 is the white texel, while LINEAR weights both equally.
                 EXPECT_TRUE(filter == D3DTEXF_POINT ? got == 0xFFFFFFFFu : near(got, 0xFF808080))
                     << which << " " << filter << std::hex << " " << got;
             }
         }
     }},
    {"address modes", &D3DCAPS9::TextureAddressCaps,
     D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
         D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE,
     nullptr,
     [](PictureTest& t) {
         // Four texels read at u = -0.375 (texel -2) with v clamped: WRAP reads texel 2,
         // MIRROR and MIRRORONCE texel 1, CLAMP texel 0, BORDER the border colour.
         const std::vector<D3DCOLOR> texels = {0xFF000010, 0xFF000020, 0xFF000030, 0xFF000040};
         ASSERT_EQ(t.device->SetTexture(0, t.strip(texels)), D3D_OK);
         stage(t.device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         // V stays on CLAMP while U goes through the modes, which is what lets this row stand for
         // the independent U and V capability.
         sampler(t.device, 0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
         sampler(t.device, 0, D3DSAMP_BORDERCOLOR, 0xFF123456);
         const std::pair<DWORD, D3DCOLOR> modes[] = {
             {D3DTADDRESS_WRAP, texels[2]},   {D3DTADDRESS_MIRROR, texels[1]},
             {D3DTADDRESS_CLAMP, texels[0]},  {D3DTADDRESS_BORDER, 0xFF123456},
             {D3DTADDRESS_MIRRORONCE, texels[1]}};
         for (const auto& [mode, expected] : modes) {
             sampler(t.device, 0, D3DSAMP_ADDRESSU, mode);
             // All four corners carry the same coordinates, so the lookup is constant over the
             // quad and any pixel would do.
             const ScreenVertex v[4] = {{0, 0, 0.5f, 1, 0, 0, -0.375f, 0.5f},
                                        {64, 0, 0.5f, 1, 0, 0, -0.375f, 0.5f},
                                        {0, 48, 0.5f, 1, 0, 0, -0.375f, 0.5f},
                                        {64, 48, 0.5f, 1, 0, 0, -0.375f, 0.5f}};
             t.draw(v, 4);
             EXPECT_EQ(t.pixel(5, 5), expected) << "ADDRESSU " << mode;
         }
     }},
    // Stages.
    {"TEMP as a stage result", &D3DCAPS9::PrimitiveMiscCaps, D3DPMISCCAPS_TSSARGTEMP, nullptr,
     [](PictureTest& t) {
         render(t.device, D3DRS_TEXTUREFACTOR, 0xFF204060);
         stage(t.device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         stage(t.device, 0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
         // With the result sent to TEMP, CURRENT still holds the black diffuse colour. Stage 1 can
         // show the factor only by really reading TEMP.
         stage(t.device, 0, D3DTSS_RESULTARG, D3DTA_TEMP);
         stage(t.device, 1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         stage(t.device, 1, D3DTSS_COLORARG1, D3DTA_TEMP);
         t.full_quad(kBlack);
         EXPECT_EQ(t.pixel(5, 5), 0xFF204060u);
     }},
    {"per-stage constants", &D3DCAPS9::PrimitiveMiscCaps, D3DPMISCCAPS_PERSTAGECONSTANT, nullptr,
     [](PictureTest& t) {
         stage(t.device, 0, D3DTSS_CONSTANT, 0xFF30A050);
         stage(t.device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         stage(t.device, 0, D3DTSS_COLORARG1, D3DTA_CONSTANT);
         t.full_quad(kBlack);
         EXPECT_EQ(t.pixel(5, 5), 0xFF30A050u);
     }},
};
// clang-format on

class CapsTest : public PictureTest {};

TEST_F(CapsTest, EveryReportedCapabilityDraws) {
    D3DCAPS9 caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    for (const CapRow& row : kRows) {
        const bool reported =
            row.field ? (caps.*row.field & row.bits) == row.bits : row.reported(caps);
        // The draws are checked inside lambdas shared through one loop, so this name is what ties
        // a failure to its capability.
        SCOPED_TRACE(row.feature);
        EXPECT_TRUE(reported) << "not reported";
        // The expectation above has already failed the test; the draw is skipped because it would
        // use something the device says it lacks.
        if (!reported) continue;
        open(64, 48);  // fresh states for each row
        clear(0);
        // A fatal failure inside the check returns from that lambda only, so the remaining rows
        // still run.
        row.check(*this);
    }
    EXPECT_EQ(caps.MaxUserClipPlanes, 0u);  // there is no SetClipPlane
    // Lines and points draw nothing: no line feature, no point size.
    EXPECT_EQ(caps.MaxPointSize, 1.0f);
    EXPECT_EQ(caps.FVFCaps & D3DFVFCAPS_PSIZE, 0u);

    // Every bit reported in these fields belongs to a row, so nothing is claimed untested.
    const std::pair<const char*, DWORD D3DCAPS9::*> fields[] = {
        {"PrimitiveMiscCaps", &D3DCAPS9::PrimitiveMiscCaps},
        {"RasterCaps", &D3DCAPS9::RasterCaps},
        {"ShadeCaps", &D3DCAPS9::ShadeCaps},
        {"TextureCaps", &D3DCAPS9::TextureCaps},
        {"TextureFilterCaps", &D3DCAPS9::TextureFilterCaps},
        {"TextureAddressCaps", &D3DCAPS9::TextureAddressCaps},
        {"VertexProcessingCaps", &D3DCAPS9::VertexProcessingCaps},
        {"StencilCaps", &D3DCAPS9::StencilCaps},
        {"ZCmpCaps", &D3DCAPS9::ZCmpCaps},
        {"AlphaCmpCaps", &D3DCAPS9::AlphaCmpCaps},
        {"LineCaps", &D3DCAPS9::LineCaps},
    };
    // LineCaps has no row, so it must be zero. TextureOpCaps is not listed because the next test
    // goes through its bits one by one.
    for (const auto& [name, field] : fields) {
        DWORD covered = 0;
        // Several rows may share a field, and their bits add up: the stencil operations and the
        // two-sided row together cover StencilCaps. Rows with a null field match none of these.
        for (const CapRow& row : kRows)
            if (row.field == field) covered |= row.bits;
        EXPECT_EQ(caps.*field & ~covered, 0u) << name << " reports bits no draw checks";
    }
}

TEST_F(CapsTest, EveryReportedTextureOperationComputesItsFormula) {
    D3DCAPS9 caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, texture(1, {kTexel})), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor), D3D_OK);
    // Only the three-argument operations, MULTIPLYADD and LERP, read this argument. The other two
    // keep their defaults, the texture and CURRENT, which at stage 0 are the texel and the diffuse
    // colour the formulas assume.
    stage(device, 0, D3DTSS_COLORARG0, D3DTA_TFACTOR);
    for (DWORD op = D3DTOP_DISABLE; op <= D3DTOP_LERP; ++op) {
        // Operations count from 1 while their capability bits start at bit 0: MODULATE is 4 and
        // its bit is 1 << 3.
        if (!(caps.TextureOpCaps & (1u << (op - 1)))) continue;
        float expected[3];
        bool documented = true;
        // k = 0, 1, 2 gives shifts 16, 8 and 0, so `expected` holds red, green and blue in the
        // order D3DCOLOR_ARGB takes them.
        for (int k = 0; k < 3; ++k) documented &= documented_op(op, 16 - 8 * k, expected[k]);
        EXPECT_TRUE(documented) << "TextureOpCaps reports operation " << op
                                << ", which the stages do not compute";
        // Without a formula `expected` was never filled in, so there is nothing to compare with.
        if (!documented) continue;
        stage(device, 0, D3DTSS_COLOROP, op);
        clear(0);
        full_quad(kDiffuse);
        const D3DCOLOR got = pixel(5, 5);
        // Adding 0.5 before the cut to int rounds to nearest: MODULATE in red is 192 * 128 / 255 =
        // 96.4, giving 96.
        const D3DCOLOR want =
            D3DCOLOR_ARGB(0, int(expected[0] * 255 + 0.5f), int(expected[1] * 255 + 0.5f),
                          int(expected[2] * 255 + 0.5f));
        // The formulas describe colour only, and alpha has an operation of its own, so it is
        // masked from the pixel and zero in the expected colour.
        EXPECT_TRUE(near(got & 0xFFFFFF, want))
            << "operation " << op << std::hex << ": " << got << ", expected " << want;
    }
}

}  // namespace
}  // namespace d3d9_test
