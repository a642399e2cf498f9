// The texts of the ten shadow-volume effects: their parameters, techniques
// and passes, the technique each device profile can run, and what their
// vertex shaders do to a vertex.
#include <array>
#include <string>
#include <vector>

#include "render/builtin_effect_fixture.h"
#include "render/effect_text_shape.h"

namespace {

// Checks the ten shadow-volume effects in three ways: the shape of each text, the technique chosen
// with and without two-sided stencil, and where the vertex shader puts a vertex. The first two
// tests walk kShapes; the third walks kVertexRows and runs each row through the effects it lists.
// Both tables copy the lists defined before them while the program starts, so a list moved below
// its table would be copied before it is filled.
const std::vector<std::vector<std::string>> kZPassPasses = {{"P0"}, {"P0", "P1"}};
// One inner list per technique: the z-pass texts have T0 with one pass and T1 with two, the z-fail
// texts only T0 with two.
const std::vector<std::vector<std::string>> kZFailPasses = {{"P0", "P1"}};
const std::vector<std::string> kZFailParameters = {"MATRIX matWorld", "MATRIX matViewProj",
                                                   "VECTOR Light", "VECTOR Len"};
const std::vector<std::string> kMorphZFailParameters = {
    "MATRIX matWorld", "MATRIX matViewProj", "VECTOR Light", "VECTOR Len", "VECTOR Interpolant"};

// The parameter lists differ in order as well as content: matView comes first in the z-pass
// entries with W and third in those without. Only the NEAR entries list ZNear.
const TextShape kShapes[] = {
    {FX_SHADOW_ZPASS_NEAR_W,
     {"MATRIX matView", "MATRIX matWorld", "MATRIX matViewProj", "MATRIX matProjNearPlane",
      "VECTOR Light", "VECTOR Len", "VECTOR ZNear"},
     kZPassPasses},
    {FX_SHADOW_ZPASS_NEAR,
     {"MATRIX matWorld", "MATRIX matViewProj", "MATRIX matView", "VECTOR Light", "VECTOR Len",
      "MATRIX matProjNearPlane", "VECTOR ZNear"},
     kZPassPasses},
    {FX_SHADOW_ZPASS_W,
     {"MATRIX matView", "MATRIX matWorld", "MATRIX matViewProj", "MATRIX matProjNearPlane",
      "VECTOR Light", "VECTOR Len"},
     kZPassPasses},
    {FX_SHADOW_ZPASS,
     {"MATRIX matWorld", "MATRIX matViewProj", "MATRIX matView", "MATRIX matProjNearPlane",
      "VECTOR Light", "VECTOR Len"},
     kZPassPasses},
    {FX_SHADOW_MORPH_ZPASS_NEAR_W,
     {"MATRIX matView", "MATRIX matWorld", "MATRIX matViewProj", "MATRIX matProjNearPlane",
      "VECTOR Light", "VECTOR Len", "VECTOR Interpolant", "VECTOR ZNear"},
     kZPassPasses},
    {FX_SHADOW_MORPH_ZPASS_NEAR,
     {"MATRIX matWorld", "MATRIX matViewProj", "MATRIX matView", "MATRIX matProjNearPlane",
      "VECTOR Light", "VECTOR Len", "VECTOR Interpolant", "VECTOR ZNear"},
     kZPassPasses},
    {FX_SHADOW_ZFAIL_W, kZFailParameters, kZFailPasses},
    {FX_SHADOW_ZFAIL, kZFailParameters, kZFailPasses},
    {FX_SHADOW_MORPH_ZFAIL_W, kMorphZFailParameters, kZFailPasses},
    {FX_SHADOW_MORPH_ZFAIL, kMorphZFailParameters, kZFailPasses},
};

// Relies on the order of the enum: the z-pass shadow slots must be numbered up to
// FX_SHADOW_MORPH_ZPASS_NEAR and the z-fail ones after it. A lower slot of another kind would also
// give true, so pass it only slots from kShapes.
bool IsZPass(BuiltinEffect slot) {
    return slot <= FX_SHADOW_MORPH_ZPASS_NEAR;
}

TEST_F(BuiltinEffectTest, ShadowTextsCreateWithTheirParametersTechniquesAndPasses) {
    StartRenderer();
    for (const TextShape& shape : kShapes) ExpectTextShape(*engine, shape);
}

// The z-pass effects need two-sided stencil for T0; the z-fail ones run T0
// everywhere.
class ShadowTechniqueTest : public BuiltinEffectTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ShadowTechniqueTest, SearchFindsTheTechniqueTheProfileRuns) {
    device_testing::Profile profile;
    profile.no_two_sided_stencil = !GetParam();
    StartRenderer(profile);
    for (const TextShape& shape : kShapes) {
        SCOPED_TRACE(shape.slot);
        ASSERT_TRUE(CreateBuiltinEffectIfMissing(*engine, shape.slot));
        ASSERT_TRUE(ChooseTechniqueByValidity(Effect(shape.slot)));
        // Without two-sided stencil FX_SHADOW_ZPASS must give T1 and FX_SHADOW_ZFAIL still T0;
        // with it both give T0.
        EXPECT_TRUE(
            IsTechnique(Effect(shape.slot), IsZPass(shape.slot) && !GetParam() ? "T1" : "T0"));
    }
}

INSTANTIATE_TEST_SUITE_P(Stencil, ShadowTechniqueTest, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "TwoSided" : "OneSided");
                         });

// One vertex through an effect's T0 "P0" shader with world, view and
// view-projection the identity and the light at (0, 10, 0). matProjNearPlane
// moves by (5, 6, 7), so a clamped vertex is easy to tell.
struct VertexRow {
    const char* name;
    std::vector<BuiltinEffect> effects;
    Vector3 position, normal;
    float weight = 1.0f;             // set 0's x
    float length = 5.0f;             // Len
    float zNear = -100.0f;           // below every vertex unless a row says otherwise
    Vector3 position1{}, normal1{};  // stream 1, for the MORPH effects
    D3DXVECTOR4 interpolant{0, 0, 0, 0};
    Vector3 expected;
};

// These push a vertex whose normal faces the light and keep one that faces away; the two in
// kMorphZPass do the reverse. Together the two lists cover the ten effects.
const std::vector<BuiltinEffect> kExtrudeFacing = {
    FX_SHADOW_ZPASS_NEAR_W, FX_SHADOW_ZPASS_NEAR, FX_SHADOW_ZPASS_W,       FX_SHADOW_ZPASS,
    FX_SHADOW_ZFAIL_W,      FX_SHADOW_ZFAIL,      FX_SHADOW_MORPH_ZFAIL_W, FX_SHADOW_MORPH_ZFAIL};
const std::vector<BuiltinEffect> kMorphZPass = {FX_SHADOW_MORPH_ZPASS_NEAR_W,
                                                FX_SHADOW_MORPH_ZPASS_NEAR};
const std::vector<BuiltinEffect> kMorphZFail = {FX_SHADOW_MORPH_ZFAIL_W, FX_SHADOW_MORPH_ZFAIL};
// The half of kExtrudeFacing that scales the push by the weight; kUnweightedFacing is the other
// half.
const std::vector<BuiltinEffect> kWeightedFacing = {FX_SHADOW_ZPASS_NEAR_W, FX_SHADOW_ZPASS_W,
                                                    FX_SHADOW_ZFAIL_W, FX_SHADOW_MORPH_ZFAIL_W};
const std::vector<BuiltinEffect> kUnweightedFacing = {FX_SHADOW_ZPASS_NEAR, FX_SHADOW_ZPASS,
                                                      FX_SHADOW_ZFAIL, FX_SHADOW_MORPH_ZFAIL};
const std::vector<BuiltinEffect> kNear = {FX_SHADOW_ZPASS_NEAR_W, FX_SHADOW_ZPASS_NEAR,
                                          FX_SHADOW_MORPH_ZPASS_NEAR_W, FX_SHADOW_MORPH_ZPASS_NEAR};
const std::vector<BuiltinEffect> kNotNear = {FX_SHADOW_ZPASS_W, FX_SHADOW_ZPASS};
const std::vector<BuiltinEffect> kMorph = {FX_SHADOW_MORPH_ZPASS_NEAR_W, FX_SHADOW_MORPH_ZPASS_NEAR,
                                           FX_SHADOW_MORPH_ZFAIL_W, FX_SHADOW_MORPH_ZFAIL};

VertexRow Row(const char* name, std::vector<BuiltinEffect> effects, Vector3 position,
              Vector3 normal, Vector3 expected) {
    VertexRow row;
    row.name = name;
    row.effects = std::move(effects);
    // Stream 1 starts as a copy of stream 0, so a MORPH effect blends two equal vertices and
    // Interpolant makes no difference until a row changes position1 or normal1.
    row.position = row.position1 = position;
    row.normal = row.normal1 = normal;
    row.expected = expected;
    return row;
}

// The row is taken by value, so the change applies to a copy and a const table entry can depart
// from Row's defaults within one expression.
template <typename Change>
VertexRow With(VertexRow row, Change change) {
    change(row);
    return row;
}

const Vector3 kUp{0, 1, 0}, kDown{0, -1, 0};
// kB is three times kA, so no component is the same in both and a result shows its source: (1, 6,
// 3) is x and z of kA with y of kB.
const Vector3 kA{1, 2, 3}, kB{3, 6, 9};

// With the vertex at the origin and the light at (0, 10, 0), the direction away from the light is
// (0, -1, 0). Times Len 5 and weight 1 that gives (0, -5, 0); weight 0.5 gives (0, -2.5, 0).
const VertexRow kVertexRows[] = {
    // The light is straight above: a normal up faces it, and the push is straight down.
    Row("facing the light: pushed by Len", kExtrudeFacing, {}, kUp, {0, -5, 0}),
    Row("facing away: kept", kExtrudeFacing, {}, kDown, {0, 0, 0}),
    Row("MORPH z-pass, facing the light: kept", kMorphZPass, {}, kUp, {0, 0, 0}),
    Row("MORPH z-pass, facing away: pushed", kMorphZPass, {}, kDown, {0, -5, 0}),
    With(Row("weight 0 keeps the vertex", kWeightedFacing, {}, kUp, {0, 0, 0}),
         [](VertexRow& r) { r.weight = 0.0f; }),
    With(Row("weight 0.5 halves the push", kWeightedFacing, {}, kUp, {0, -2.5f, 0}),
         [](VertexRow& r) { r.weight = 0.5f; }),
    With(
        Row("MORPH z-pass W, weight 0.5", {FX_SHADOW_MORPH_ZPASS_NEAR_W}, {}, kDown, {0, -2.5f, 0}),
        [](VertexRow& r) { r.weight = 0.5f; }),
    With(Row("without W the weight is not read", kUnweightedFacing, {}, kUp, {0, -5, 0}),
         [](VertexRow& r) { r.weight = 0.0f; }),
    With(Row("MORPH z-pass without W", {FX_SHADOW_MORPH_ZPASS_NEAR}, {}, kDown, {0, -5, 0}),
         [](VertexRow& r) { r.weight = 0.0f; }),
    // In front of the plane at ZNear the vertex is projected (moved by 5, 6, 7);
    // Len 0 keeps the push out of it.
    With(Row("NEAR: view z 0.1 is clamped", kNear, {0, 0, 0.1f}, kDown, {5, 6, 7.1f}),
         [](VertexRow& r) { r.length = 0, r.zNear = 0.105f; }),
    With(Row("NEAR: view z 0.2 is not", kNear, {0, 0, 0.2f}, kDown, {0, 0, 0.2f}),
         [](VertexRow& r) { r.length = 0, r.zNear = 0.105f; }),
    With(Row("not NEAR: view z 0.1 is not clamped", kNotNear, {0, 0, 0.1f}, kDown, {0, 0, 0.1f}),
         [](VertexRow& r) { r.length = 0, r.zNear = 0.105f; }),
    // Len 0: only the blend shows.
    With(Row("Interpolant 0 takes stream 0", kMorph, kA, kDown, kA),
         [](VertexRow& r) { r.length = 0, r.position1 = kB; }),
    With(Row("Interpolant 1 takes stream 1", kMorph, kA, kDown, kB),
         [](VertexRow& r) {
             r.length = 0, r.position1 = kB, r.interpolant = {1, 1, 1, 1};
         }),
    With(Row("Interpolant 0.5 gives the midpoint", kMorph, kA, kDown, {2, 4, 6}),
         [](VertexRow& r) {
             // kA + 0.5 * (kB - kA) per component: 1 + 0.5 * 2 = 2, 2 + 0.5 * 4 = 4 and 3 + 0.5 *
             // 6 = 6.
             r.length = 0, r.position1 = kB, r.interpolant = {0.5f, 0.5f, 0.5f, 0.5f};
         }),
    With(Row("z-pass blends component by component", kMorphZPass, kA, kDown, {1, 6, 3}),
         [](VertexRow& r) {
             r.length = 0, r.position1 = kB, r.interpolant = {0, 1, 0, 0};
         }),
    With(Row("z-fail blends by Interpolant.x", kMorphZFail, kA, kDown, kA),
         [](VertexRow& r) {
             // The same Interpolant as in the row before, but here its y of 1 goes unused: x is 0,
             // so kA comes back whole.
             r.length = 0, r.position1 = kB, r.interpolant = {0, 1, 0, 0};
         }),
    // The normal blends too: stream 1's faces the light.
    With(Row("the blended normal decides", kMorphZFail, {}, kDown, {0, -5, 0}),
         [](VertexRow& r) {
             // Stream 0's normal faces away and alone would keep the vertex. At Interpolant 1
             // stream 1's normal counts in full, so the vertex moves by the default Len of 5.
             r.normal1 = kUp, r.interpolant = {1, 1, 1, 1};
         }),
    With(Row("the blended normal decides, z-pass", kMorphZPass, {}, kUp, {0, -5, 0}),
         [](VertexRow& r) {
             r.normal1 = kDown, r.interpolant = {1, 1, 1, 1};
         }),
};

D3DXMATRIX Identity() {
    D3DXMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// w is 1 for normals too, which is what Direct3D fills in for a vertex element of three floats.
std::array<float, 4> Point(Vector3 v) {
    return {v.x, v.y, v.z, 1.0f};
}

TEST_F(BuiltinEffectTest, ShadowVertexShadersPushTheVolume) {
    StartRenderer();
    for (const VertexRow& row : kVertexRows) {
        for (BuiltinEffect slot : row.effects) {
            SCOPED_TRACE(std::string(row.name) + ", effect " + std::to_string(slot));
            ASSERT_TRUE(CreateBuiltinEffectIfMissing(*engine, slot));
            ID3DXEffect* effect = Effect(slot);
            const D3DXMATRIX identity = Identity();
            D3DXMATRIX nearProjection = Identity();
            // Vectors are rows here, so the fourth row is the translation: (0, 0, 0.1) becomes (5,
            // 6, 7.1), the value the clamped row expects.
            nearProjection._41 = 5, nearProjection._42 = 6, nearProjection._43 = 7;
            const D3DXVECTOR4 light{0, 10, 0, 0};
            const D3DXVECTOR4 length{row.length, row.length, row.length, 0};
            const D3DXVECTOR4 zNear{row.zNear, row.zNear, row.zNear, row.zNear};
            // Rows share the effect in a slot, so the values are set again for each run. Results
            // are not checked because some texts lack some names: the z-fail ones have no matView,
            // for instance.
            effect->SetMatrix("matWorld", &identity);
            effect->SetMatrix("matViewProj", &identity);
            effect->SetMatrix("matView", &identity);
            effect->SetMatrix("matProjNearPlane", &nearProjection);
            effect->SetVector("Light", &light);
            effect->SetVector("Len", &length);
            effect->SetVector("ZNear", &zNear);
            effect->SetVector("Interpolant", &row.interpolant);
            device_testing::VertexShaderInputs input{};
            // The order decides which shader input a value reaches: position, normal and set 0 of
            // stream 0, then position and normal of stream 1. The 5 in the loop below must match
            // the length of this list.
            const std::array<float, 4> inputs[] = {Point(row.position),
                                                   Point(row.normal),
                                                   {row.weight, 0, 0, 1},
                                                   Point(row.position1),
                                                   Point(row.normal1)};
            for (int v = 0; v < 5; ++v) std::copy(inputs[v].begin(), inputs[v].end(), input.v[v]);
            const auto outputs = RunPassShader(effect, "T0", 0, input);
            ASSERT_EQ(outputs.size(), 1u);
            const float* position = outputs[0].position;
            EXPECT_NEAR(position[0], row.expected.x, 1e-5f);
            EXPECT_NEAR(position[1], row.expected.y, 1e-5f);
            EXPECT_NEAR(position[2], row.expected.z, 1e-5f);
            // The matrices are affine, so w stays 1 and x, y and z can be compared without
            // dividing by it.
            EXPECT_NEAR(position[3], 1.0f, 1e-5f);
        }
    }
}

}  // namespace
