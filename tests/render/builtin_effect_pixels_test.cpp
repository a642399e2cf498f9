// What the environment-map and two-texture effects draw, whole container by
// whole container, with the technique the device's profile leaves them: the
// full device runs T0, a device with one texture stage T1.
#include "render/builtin_effect_fixture.h"

namespace {

enum class Kind { EnvOneLight, EnvTwoLights, TwoTextures };

struct Texels {
    D3DCOLOR left, right;  // read by sets whose u is 0.25 and 0.75
};

struct PixelRow {
    const char* name;
    Kind kind;
    std::uint32_t flags;
    std::int32_t stage0Op, stage1Op;
    Texels stage0, stage1;
    D3DCOLOR vertex;
    D3DCOLOR byT0, byT1;
};

constexpr std::uint32_t kLit = CF_NORMAL | CF_TEX0 | CF_ENV_MAP;
constexpr std::uint32_t kTwoSets = CF_DIFFUSE | CF_TEX1;                // code 4, sets 0 and 1
constexpr std::uint32_t kTwoSetsSwapped = CF_DIFFUSE | CF_TEX_SWAPPED;  // code 6, sets 1 and 0
constexpr std::int32_t kMod = D3DTOP_MODULATE;
constexpr std::int32_t kAdd = D3DTOP_ADD;

Texels Solid(D3DCOLOR c) {
    return {c, c};
}
float R(D3DCOLOR c) {
    return ((c >> 16) & 255) / 255.0f;
}
float G(D3DCOLOR c) {
    return ((c >> 8) & 255) / 255.0f;
}
float B(D3DCOLOR c) {
    return (c & 255) / 255.0f;
}
// a x b + c (or + c - 0.5, signed) per channel, each term saturated in turn.
D3DCOLOR MulAdd(D3DCOLOR a, D3DCOLOR b, D3DCOLOR c, float bias = 0.0f) {
    auto f = [bias](float x, float y, float z) { return std::clamp(x * y, 0.0f, 1.0f) + z + bias; };
    return Rgb(f(R(a), R(b), R(c)), f(G(a), G(b), G(c)), f(B(a), B(b), B(c)));
}
D3DCOLOR AddMul(D3DCOLOR a, D3DCOLOR b, D3DCOLOR c) {
    auto f = [](float x, float y, float z) { return std::clamp(x + y, 0.0f, 1.0f) * z; };
    return Rgb(f(R(a), R(b), R(c)), f(G(a), G(b), G(c)), f(B(a), B(b), B(c)));
}
D3DCOLOR Mul3(D3DCOLOR a, D3DCOLOR b, D3DCOLOR c) {
    return Rgb(R(a) * R(b) * R(c), G(a) * G(b) * G(c), B(a) * B(b) * B(c));
}
D3DCOLOR Add3(D3DCOLOR a, D3DCOLOR b, D3DCOLOR c) {
    return Rgb(R(a) + R(b) + R(c), G(a) + G(b) + G(c), B(a) + B(b) + B(c));
}

constexpr D3DCOLOR kHalf = 0xFF808080;  // the lit rows' diffuse, 0.5 as a colour
constexpr D3DCOLOR kBlack = 0xFF000000;
constexpr D3DCOLOR kWhite = 0xFFFFFFFF;

// Environment on stage 0, the object's texture on stage 1. The lit rows'
// normal (0, 0, -0.5) gives diffuse 0.5 from a light straight ahead.
const D3DCOLOR kEnvA = 0xFFC86428, kTexA = 0xFF14283C;
const D3DCOLOR kTexB = 0xFFC86428, kEnvB = 0xFF14283C;
const D3DCOLOR kA1 = 0xFFC8A078, kB1 = 0xFF80FFC8, kD1 = 0xFFFFFF80;
const D3DCOLOR kA2 = 0xFFC8A078, kB2 = 0xFF6496C8, kD2 = 0xFF808080;
const D3DCOLOR kA3 = 0xFF3C1E14, kB3 = 0xFFC864FA, kD3 = 0xFF808080;
const D3DCOLOR kA4 = 0xFF14283C, kB4 = 0xFF323C46, kD4 = 0xFF1E1E1E;

const PixelRow kRows[] = {
    {"one light: environment x diffuse + texture", Kind::EnvOneLight, kLit, kMod, kMod,
     Solid(kEnvA), Solid(kTexA), kWhite, MulAdd(kEnvA, kHalf, kTexA), MulAdd(kEnvA, kHalf, kTexA)},
    {"two lights: texture x diffuse + environment, T1 the plain sum", Kind::EnvTwoLights, kLit,
     kMod, kMod, Solid(kEnvB), Solid(kTexB), kWhite, MulAdd(kTexB, kHalf, kEnvB),
     MulAdd(kTexB, kWhite, kEnvB)},
    {"modulate, modulate", Kind::TwoTextures, kTwoSets, kMod, kMod, Solid(kA1), Solid(kB1), kD1,
     Mul3(kA1, kD1, kB1), Mul3(kA1, kD1, kB1)},
    {"modulate, add signed (T1 adds plainly)", Kind::TwoTextures, kTwoSets, kMod, kAdd, Solid(kA2),
     Solid(kB2), kD2, MulAdd(kA2, kD2, kB2, -0.5f), MulAdd(kA2, kD2, kB2)},
    {"add, modulate (T1 modulates)", Kind::TwoTextures, kTwoSets, kAdd, kMod, Solid(kA3),
     Solid(kB3), kD3, AddMul(kA3, kD3, kB3), Mul3(kA3, kD3, kB3)},
    {"add, add", Kind::TwoTextures, kTwoSets, kAdd, kAdd, Solid(kA4), Solid(kB4), kD4,
     Add3(kA4, kD4, kB4), Add3(kA4, kD4, kB4)},
    // tex1 is white then red, tex2 white then blue: sets 0 and 1 read white
    // from tex1 and blue from tex2; swapped, red from tex1 and white from tex2.
    {"sets 0, 1",
     Kind::TwoTextures,
     kTwoSets,
     kMod,
     kMod,
     {kWhite, 0xFFFF0000},
     {kWhite, 0xFF0000FF},
     kWhite,
     0xFF0000FF,
     0xFF0000FF},
    {"sets 1, 0",
     Kind::TwoTextures,
     kTwoSetsSwapped,
     kMod,
     kMod,
     {kWhite, 0xFFFF0000},
     {kWhite, 0xFF0000FF},
     kWhite,
     0xFFFF0000,
     0xFFFF0000},
};

BuiltinEffect EffectOf(const PixelRow& row) {
    if (row.kind == Kind::EnvOneLight) return FX_ENV_ONE_LIGHT;
    if (row.kind == Kind::EnvTwoLights) return FX_ENV_TWO_LIGHTS;
    if (row.stage0Op == kMod) return row.stage1Op == kMod ? FX_BLEND_MOD_MOD : FX_BLEND_MOD_ADD;
    return row.stage1Op == kMod ? FX_BLEND_ADD_MOD : FX_BLEND_ADD_ADD;
}

class BuiltinPixelTest : public BuiltinEffectTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BuiltinPixelTest, EachEffectCombinesItsTexturesColoursAndLights) {
    const bool oneStage = GetParam();
    device_testing::Profile profile;
    profile.one_texture_stage = oneStage;
    StartRenderer(profile);
    // Straight ahead of the origin, the object's place in every row.
    DefinePointLight(0, {0, 0, -5});
    for (const PixelRow& row : kRows) {
        SCOPED_TRACE(row.name);
        MakeTwoTexelTexture(1, row.stage0.left, row.stage0.right);
        MakeTwoTexelTexture(2, row.stage1.left, row.stage1.right);
        engine->BindTexture(1);
        engine->BindTextureStage1(2);
        engine->stage0Op = row.stage0Op;
        engine->stage1Op = row.stage1Op;
        SetK(row.kind == Kind::EnvTwoLights ? 1 : 0);
        QuadLook look;
        look.argb = row.vertex;
        if (row.kind != Kind::TwoTextures) look.normal = {0, 0, -0.5f};
        VertexBufferContainer& c = MakeFlatQuad(row.flags, look);
        c.lightPosition = {0, 0, -5};
        device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
        device_testing::mark(device);
        Render(c);
        EXPECT_EQ(device_testing::draws_since_mark(device), oneStage ? 2u : 1u);
        EXPECT_TRUE(IsTechnique(Effect(EffectOf(row)), oneStage ? "T1" : "T0"));
        EXPECT_TRUE(RgbNear(Frame().argb(32, 24), oneStage ? row.byT1 : row.byT0));
        EXPECT_TRUE(StagesReset());
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, BuiltinPixelTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OneStage" : "Full"; });

}  // namespace
