// The texts of the environment-map and two-texture effects: their parameters,
// techniques and passes, the technique each device profile can run, and the
// values their vertex shaders compute.
#include <string>
#include <vector>

#include "render/builtin_effect_fixture.h"
#include "render/effect_text_shape.h"

namespace {

const std::vector<std::string> kBlendParameters = {"TEXTURE tex1", "TEXTURE tex2", "DWORD coord0",
                                                   "DWORD coord1"};
const std::vector<std::vector<std::string>> kBlendPasses = {{"P0"}, {"P0", "P1"}};

const TextShape kShapes[] = {
    {FX_ENV_ONE_LIGHT,
     {"TEXTURE texMap", "TEXTURE texEnvMap", "MATRIX matWorld", "MATRIX matViewProj",
      "MATRIX matLight", "VECTOR vecLight", "VECTOR posCamera"},
     {{"P00"}, {"P10", "P11"}}},
    {FX_ENV_TWO_LIGHTS,
     {"TEXTURE texMap", "TEXTURE texEnvMap", "MATRIX matWorld", "MATRIX matViewProj",
      "MATRIX matLight", "VECTOR vecLight", "VECTOR vecLight2", "VECTOR posCamera",
      "VECTOR ambient"},
     {{"P0"}, {"P0", "P1"}}},
    {FX_BLEND_MOD_MOD, kBlendParameters, kBlendPasses},
    {FX_BLEND_MOD_ADD, kBlendParameters, kBlendPasses},
    {FX_BLEND_ADD_MOD, kBlendParameters, kBlendPasses},
    {FX_BLEND_ADD_ADD, kBlendParameters, kBlendPasses},
};

// Each text reads as the table says and makes an effect whose techniques
// report their pass counts.
TEST_F(BuiltinEffectTest, TextsCreateWithTheirParametersTechniquesAndPasses) {
    StartRenderer();
    for (const TextShape& shape : kShapes) ExpectTextShape(*engine, shape);
}

struct ProfileRow {
    const char* name;
    device_testing::Profile profile;
    const char* blendModAdd;  // MOD_ADD's technique
    const char* others;       // every other effect's
};

ProfileRow MakeProfileRow(const char* name, void (*change)(device_testing::Profile&),
                          const char* blendModAdd, const char* others) {
    ProfileRow row{name, {}, blendModAdd, others};
    change(row.profile);
    return row;
}

const ProfileRow kProfiles[] = {
    MakeProfileRow(
        "Full", [](device_testing::Profile&) {}, "T0", "T0"),
    MakeProfileRow(
        "NoPixelShaders", [](device_testing::Profile& p) { p.no_pixel_shaders = true; }, "T0",
        "T0"),
    MakeProfileRow(
        "OneTextureStage", [](device_testing::Profile& p) { p.one_texture_stage = true; }, "T1",
        "T1"),
    MakeProfileRow(
        "NoAddSigned",
        [](device_testing::Profile& p) { p.removed_texture_ops = D3DTEXOPCAPS_ADDSIGNED; }, "T1",
        "T0"),
};

void PrintTo(const ProfileRow& row, std::ostream* out) {
    *out << row.name;
}

class BuiltinTechniqueTest : public BuiltinEffectTest,
                             public ::testing::WithParamInterface<ProfileRow> {};

// The first technique the device can run: T0 where two stages and the
// operations are there, T1 on one stage, and for MOD_ADD also without ADDSIGNED.
TEST_P(BuiltinTechniqueTest, SearchFindsTheTechniqueTheProfileRuns) {
    StartRenderer(GetParam().profile);
    for (const TextShape& shape : kShapes) {
        SCOPED_TRACE(shape.slot);
        ASSERT_TRUE(CreateBuiltinEffectIfMissing(*engine, shape.slot));
        ASSERT_TRUE(ChooseTechniqueByValidity(Effect(shape.slot)));
        EXPECT_TRUE(IsTechnique(Effect(shape.slot), shape.slot == FX_BLEND_MOD_ADD
                                                        ? GetParam().blendModAdd
                                                        : GetParam().others));
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, BuiltinTechniqueTest, ::testing::ValuesIn(kProfiles),
                         [](const auto& info) { return std::string(info.param.name); });

// One vertex through a pass's shader with the constants the pass bound.
struct VertexCase {
    const char* name;
    BuiltinEffect slot;
    const char* technique;
    UINT pass;
    Vector3 position, normal;
    D3DXVECTOR4 vecLight, vecLight2, ambient, posCamera;
    float lightScale;  // matLight is this times the identity
    int envOutput;     // the oT register of the environment coordinates, -1 none
    float env[2];      // their expected u, v
    float diffuse;     // expected in red, green and blue; -1 when not written
};

// clang-format off
const VertexCase kVertexCases[] = {
    // The normal faces the light: full diffuse; S = N gives (0.5, 1.0).
    {"one light facing", FX_ENV_ONE_LIGHT, "T0", 0, {0, 0, 0}, {0, 1, 0},
     {0, -1, 0, 1}, {}, {}, {}, 1.0f, 0, {0.5f, 1.0f}, 1.0f},
    {"one light, T1 first pass", FX_ENV_ONE_LIGHT, "T1", 0, {0, 0, 0}, {0, 1, 0},
     {0, -1, 0, 1}, {}, {}, {}, 1.0f, 0, {0.5f, 1.0f}, 1.0f},
    // No lights and no ambient: no diffuse at all.
    {"two lights, none", FX_ENV_TWO_LIGHTS, "T0", 0, {0, 0, 5}, {0, 1, 0},
     {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1.0f, 1, {0.5f, 0.947214f}, 0.0f},
    // Facing away from both: each light gives its ambient floor.
    {"two lights, away", FX_ENV_TWO_LIGHTS, "T0", 0, {0, 0, 5}, {0, 1, 0},
     {0, 1, 0, 1}, {0, 1, 0, 1}, {0.2f, 0.2f, 0.2f, 0}, {0, 0, 0, 0},
     1.0f, 1, {0.5f, 0.947214f}, 0.4f},
    {"two lights, away, T1", FX_ENV_TWO_LIGHTS, "T1", 0, {0, 0, 5}, {0, 1, 0},
     {0, 1, 0, 1}, {0, 1, 0, 1}, {0.2f, 0.2f, 0.2f, 0}, {0, 0, 0, 0}, 1.0f, -1, {}, 0.4f},
    // Both facing fully: the sum held to 1.
    {"two lights, facing", FX_ENV_TWO_LIGHTS, "T0", 0, {0, 0, 5}, {0, 1, 0},
     {0, -1, 0, 1}, {0, -1, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1.0f, 1, {0.5f, 0.947214f}, 1.0f},
    // The view ray (0, 0, 1) reflected by (0, -1, 0): S = (0, -0.894, -0.447);
    // by (0, 1, 0) above, S = (0, 0.894, -0.447).
    {"two lights, T1 environment", FX_ENV_TWO_LIGHTS, "T1", 1, {0, 0, 5}, {0, -1, 0},
     {}, {}, {}, {0, 0, 0, 0}, 1.0f, 0, {0.5f, 0.5f - 0.447214f}, -1.0f},
    // A stretching light matrix: T0 holds S to -1..1, T1's second pass does not.
    {"two lights, T0 clamps", FX_ENV_TWO_LIGHTS, "T0", 0, {0, 0, 5}, {0, -1, 0},
     {}, {}, {}, {0, 0, 0, 0}, 3.0f, 1, {0.5f, 0.0f}, 0.0f},
    {"two lights, T1 does not", FX_ENV_TWO_LIGHTS, "T1", 1, {0, 0, 5}, {0, -1, 0},
     {}, {}, {}, {0, 0, 0, 0}, 3.0f, 0, {0.5f, 0.5f - 1.341641f}, -1.0f},
};
// clang-format on

TEST_F(BuiltinEffectTest, VertexShadersComputeDiffuseAndEnvironment) {
    StartRenderer();
    for (const VertexCase& row : kVertexCases) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(CreateBuiltinEffectIfMissing(*engine, row.slot));
        ID3DXEffect* effect = Effect(row.slot);
        D3DXMATRIX identity{};
        identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
        D3DXMATRIX light = identity;
        light._11 = light._22 = light._33 = row.lightScale;
        effect->SetMatrix("matWorld", &identity);
        effect->SetMatrix("matViewProj", &identity);
        effect->SetMatrix("matLight", &light);
        effect->SetVector("vecLight", &row.vecLight);
        effect->SetVector("vecLight2", &row.vecLight2);
        effect->SetVector("ambient", &row.ambient);
        effect->SetVector("posCamera", &row.posCamera);
        device_testing::VertexShaderInputs input{};
        const float position[4] = {row.position.x, row.position.y, row.position.z, 1};
        const float normal[4] = {row.normal.x, row.normal.y, row.normal.z, 1};
        const float uv[4] = {0.125f, 0.625f, 0, 1};
        std::copy(position, position + 4, input.v[0]);
        std::copy(normal, normal + 4, input.v[1]);
        std::copy(uv, uv + 4, input.v[2]);
        const auto outputs = RunPassShader(effect, row.technique, row.pass, input);
        ASSERT_EQ(outputs.size(), 1u);
        const device_testing::VertexShaderOutputs& out = outputs[0];
        EXPECT_FLOAT_EQ(out.position[2], row.position.z);
        if (row.envOutput >= 0) {
            EXPECT_NEAR(out.texcoord[row.envOutput][0], row.env[0], 1e-5f);
            EXPECT_NEAR(out.texcoord[row.envOutput][1], row.env[1], 1e-5f);
            // T0 carries the vertex's own set in the other register.
            const int uvOutput = 1 - row.envOutput;
            if (std::string(row.technique) == "T0") {
                EXPECT_FLOAT_EQ(out.texcoord[uvOutput][0], uv[0]);
                EXPECT_FLOAT_EQ(out.texcoord[uvOutput][1], uv[1]);
            }
        } else {
            EXPECT_FLOAT_EQ(out.texcoord[0][0], uv[0]);
        }
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out.colour[0][c], row.diffuse < 0 ? 1.0f : row.diffuse, 1e-5f)
                << "channel " << c;
    }
}

}  // namespace
