// The texts of the bump effects: their parameters, techniques and passes, the
// four parts of the parallax text, the mip filter of every stage a pass binds,
// and the values their vertex shaders compute.
#include <string>
#include <vector>

#include "render/builtin_effect_texts.h"
#include "render/bump_effect_fixture.h"
#include "render/effect_text_shape.h"

namespace {

const std::vector<std::string> kLightParameters = {"VECTOR vecLight1", "VECTOR vecLight2",
                                                   "VECTOR vecLight3", "VECTOR vecVar1",
                                                   "VECTOR vecVar2",   "VECTOR vecVar3"};
const std::vector<std::string> kTextureParameters = {"TEXTURE tex", "TEXTURE lightmap",
                                                     "TEXTURE vectors", "TEXTURE bump"};

std::vector<std::string> Joined(std::vector<std::vector<std::string>> lists) {
    std::vector<std::string> joined;
    for (const std::vector<std::string>& list : lists)
        joined.insert(joined.end(), list.begin(), list.end());
    return joined;
}

const TextShape kShapes[] = {
    {FX_BUMP_PS,
     Joined({kTextureParameters, {"DWORD transparent", "MATRIX matWorld", "MATRIX matViewProj"}}),
     {{"P0"}, {"P0", "P1"}, {"P0"}, {"P0", "P1"}, {"P0"}, {"P0"}}},
    {FX_BUMP_VS_LIGHTS,
     Joined({kLightParameters,
             kTextureParameters,
             {"DWORD transparent", "MATRIX matWorld", "MATRIX matViewProj"}}),
     {{"P0"}, {"P0", "P1"}, {"P0"}, {"P0", "P1"}, {"P0"}}},
    {FX_BUMP_PARALLAX,
     Joined({kLightParameters,
             kTextureParameters,
             {"TEXTURE displace", "TEXTURE horizon", "DWORD transparent", "VECTOR Eye",
              "MATRIX matWorld", "MATRIX matViewProj"}}),
     {{"P0", "P1"}, {"P0", "P1"}, {"P0"}, {"P0"}, {"P0", "P1"}, {"P0"}, {"P0", "P1"}, {"P0"}}},
};

// Each text reads as the table says and makes an effect whose techniques
// report their pass counts.
TEST_F(BumpEffectTest, TextsCreateWithTheirParametersTechniquesAndPasses) {
    StartRenderer();
    for (const TextShape& shape : kShapes) ExpectTextShape(*engine, shape);
}

// The parallax effect is made from its four texts joined in order: the
// declarations with T0, then T1, T2, and T3 to T7; the length is their sum.
TEST(BumpParallaxText, IsItsFourPartsJoined) {
    const std::vector<std::vector<std::string>> techniques = {
        {"T0"}, {"T1"}, {"T2"}, {"T3", "T4", "T5", "T6", "T7"}};
    std::string joined;
    for (int part = 0; part < 4; ++part) {
        const std::string_view text = kBumpParallaxTexts[part];
        joined += text;
        std::vector<std::string> found;
        for (size_t at = text.find("technique "); at != std::string_view::npos;
             at = text.find("technique ", at + 1))
            found.emplace_back(text.substr(at + 10, 2));
        EXPECT_EQ(found, techniques[part]) << "part " << part;
        EXPECT_EQ(text.find("TEXTURE") != std::string_view::npos, part == 0) << "part " << part;
    }
    EXPECT_EQ(BuiltinEffectText(FX_BUMP_PARALLAX), joined);
    EXPECT_EQ(BuiltinEffectText(FX_BUMP_PARALLAX).size(),
              kBumpParallaxTexts[0].size() + kBumpParallaxTexts[1].size() +
                  kBumpParallaxTexts[2].size() + kBumpParallaxTexts[3].size());
}

// Every stage a pass binds to a texture parameter filters its mips as the
// role does ("lightmap", "bump", "displace", "horizon" linear, "tex" and
// "vectors" none), but for stage 4 of the parallax T0 first pass (none).
TEST_F(BumpEffectTest, EveryBoundStageFiltersMipsByItsRole) {
    StartRenderer();
    const char* const roles[] = {"tex", "lightmap", "vectors", "bump", "displace", "horizon"};
    const DWORD filters[] = {D3DTEXF_NONE,   D3DTEXF_LINEAR, D3DTEXF_NONE,
                             D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR};
    // A texture of its own for each role, to tell on which stage a pass puts it.
    for (int r = 0; r < 6; ++r) MakeSolidTexture(r + 1, 0xFF000000u | std::uint32_t(r));
    for (const TextShape& shape : kShapes) {
        ID3DXEffect* effect = MakeEffect(shape.slot);
        ASSERT_NE(effect, nullptr);
        for (int r = 0; r < 6; ++r) effect->SetTexture(roles[r], SlotTexture(r + 1));
        for (size_t t = 0; t < shape.passes.size(); ++t) {
            const std::string name = TechniqueName(t);
            ASSERT_EQ(effect->SetTechnique(name.c_str()), D3D_OK);
            UINT passes = 0;
            ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
            for (UINT pass = 0; pass < passes; ++pass) {
                effect->Pass(pass);
                int bound = 0;
                for (DWORD stage = 0; stage < 8; ++stage) {
                    for (int r = 0; r < 6; ++r) {
                        if (StageTexture(stage) != SlotTexture(r + 1)) continue;
                        ++bound;
                        const bool exception =
                            shape.slot == FX_BUMP_PARALLAX && name == "T0" && stage == 4;
                        EXPECT_EQ(SamplerState(stage, D3DSAMP_MIPFILTER),
                                  exception ? DWORD(D3DTEXF_NONE) : filters[r])
                            << shape.slot << " " << name << " pass " << pass << " stage " << stage
                            << " " << roles[r];
                        EXPECT_EQ(SamplerState(stage, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
                        EXPECT_EQ(SamplerState(stage, D3DSAMP_MINFILTER), DWORD(D3DTEXF_LINEAR));
                    }
                }
                // T5 alone binds nothing.
                EXPECT_EQ(bound == 0, shape.slot == FX_BUMP_PS && name == "T5")
                    << shape.slot << " " << name << " pass " << pass;
            }
            effect->End();
        }
    }
}

// One vertex through the lit vertex shader of each effect's first technique
// with a vertex shader: I = 1 - sum(f / D) in the colour's red, green and blue.
struct LitCase {
    const char* name;
    Vector3 position;
    D3DXVECTOR4 lights[3];
    float falloff[3];
    float intensity;
};

const LitCase kLitCases[] = {
    {"distance 2 from light 1, falloff 0.5", {0, 0, 2}, {}, {0.5f, 0, 0}, 0.75f},
    {"distance 4 from light 2, falloff 1", {0, 0, 0}, {{}, {0, 4, 0, 0}, {}}, {0, 1, 0}, 0.75f},
    // All three lights on the vertex: the distance counts as 1e-6.
    {"on its lights, no falloff",
     {1, 2, 3},
     {{1, 2, 3, 0}, {1, 2, 3, 0}, {1, 2, 3, 0}},
     {0, 0, 0},
     1.0f},
    {"on its lights, falloff 1e-6",
     {1, 2, 3},
     {{1, 2, 3, 0}, {1, 2, 3, 0}, {1, 2, 3, 0}},
     {1e-6f, 1e-6f, 1e-6f},
     -2.0f},
    // Just beyond 1e-6 the distance is the vertex's own.
    {"2e-6 from its light", {0, 0, 2e-6f}, {}, {1e-6f, 0, 0}, 0.5f},
};

TEST_F(BumpEffectTest, LitVertexShaderDimsByFalloffOverDistance) {
    StartRenderer();
    struct Pass {
        BuiltinEffect slot;
        const char* technique;
        UINT pass;
    };
    for (const Pass& pass : {Pass{FX_BUMP_VS_LIGHTS, "T0", 0}, Pass{FX_BUMP_VS_LIGHTS, "T2", 0},
                             Pass{FX_BUMP_PARALLAX, "T0", 0}, Pass{FX_BUMP_PARALLAX, "T4", 0}}) {
        ID3DXEffect* effect = MakeEffect(pass.slot);
        ASSERT_NE(effect, nullptr);
        SetIdentityTransforms(effect);
        for (const LitCase& row : kLitCases) {
            SCOPED_TRACE(std::string(row.name) + ", effect " + std::to_string(pass.slot) + " " +
                         pass.technique);
            for (int k = 0; k < 3; ++k) {
                const std::string index = std::to_string(k + 1);
                SetVector(effect, ("vecLight" + index).c_str(), row.lights[k]);
                SetVector(effect, ("vecVar" + index).c_str(),
                          {row.falloff[k], row.falloff[k], row.falloff[k], 0});
            }
            const auto out =
                RunPassVertexShader(effect, pass.technique, pass.pass, row.position, {0, 0, -1});
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.colour[0][c], row.intensity, 1e-5f);
            EXPECT_FLOAT_EQ(out.colour[0][3], 1.0f);
        }
    }
}

// The parallax vertex shader's view vector in the tangent frame: for a normal
// along y the frame is built from (0, 0, -1), otherwise from (0, -1, 0);
// set 3's x flips the first component.
TEST_F(BumpEffectTest, ParallaxViewFollowsTheTangentFrame) {
    StartRenderer();
    ID3DXEffect* effect = MakeEffect(FX_BUMP_PARALLAX);
    ASSERT_NE(effect, nullptr);
    SetIdentityTransforms(effect);
    struct Row {
        const char* name;
        Vector3 normal;
        D3DXVECTOR4 eye;  // from the vertex at the origin
        float handedness;
        float view[3];
    };
    const Row rows[] = {
        // Tn = (1, 0, 0), -Bn = (0, 0, 1); the frame from (0, -1, 0) would be zero.
        {"normal up", {0, 1, 0}, {3, 0, 4, 0}, 1.0f, {0.6f, 0.8f, 0.8f}},
        // Tn = (0, 0, 1), -Bn = (0, 1, 0); from (0, 0, -1) Tn would be (0, -1, 0).
        {"normal along x", {1, 0, 0}, {0, 3, 4, 0}, 1.0f, {0.8f, 0.6f, 0.6f}},
        {"mirrored mapping", {1, 0, 0}, {0, 3, 4, 0}, -1.0f, {-0.8f, 0.6f, 0.6f}},
        // Facing -z: Tn = (1, 0, 0), -Bn = (0, 1, 0).
        {"facing the viewer", {0, 0, -1}, {1000, 0, -1000, 0}, 1.0f, {0.707107f, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetVector(effect, "Eye", row.eye);
        for (const char* technique : {"T0", "T1", "T2"}) {
            const auto first =
                RunPassVertexShader(effect, technique, 0, {0, 0, 0}, row.normal, row.handedness);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(first.texcoord[3][c], row.view[c], 1e-5f);
        }
        // The horizon pass carries it in coordinate 2, sets 0 and 2 in 0 and 1,
        // and a white colour.
        const auto horizon =
            RunPassVertexShader(effect, "T1", 1, {0, 0, 0}, row.normal, row.handedness);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(horizon.texcoord[2][c], row.view[c], 1e-5f);
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(horizon.colour[0][c], 1.0f);
    }
}

}  // namespace
