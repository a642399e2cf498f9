/*
 * Checks the fixed-function texture stages by drawing over a 4x4 target and comparing one pixel
 * with a result worked out by hand. The operation tests go through run, which builds a fresh scene
 * per call and sets up stage 0, so no state passes from one case to the next. The tests of missing
 * textures, two stages and added specular build their own scenes, since they need other vertices
 * or several draws on one state. Each test runs once per SIMD form.
 */
#include <gtest/gtest.h>

#include "platform/raster/raster_scene.h"

namespace raster {
namespace {

using testing::make_texture;
using testing::near_colour;
using testing::Scene;
using testing::TLVertex;

// The parameter reaches the pipeline only through the Scene constructor, so a test that builds its
// own scene has to pass GetParam() as well.
class Stages : public ::testing::TestWithParam<SimdForm> {
protected:
    // One stage on known inputs: texture T (1x1), diffuse D, TFACTOR F, specular S.
    uint32_t run(uint32_t colour_op, uint32_t arg1, uint32_t arg2, uint32_t alpha_op,
                 uint32_t aarg1, uint32_t aarg2, uint32_t arg0 = ta::Current) {
        Scene s(4, 4, Format::A8R8G8B8, GetParam());
        s.clear(0);
        testing::bind(s.state, 0, {make_texture(1, 1, {kTexture})});
        auto& t = s.state.stage_states[0];
        t[tss::ColorOp] = colour_op;
        t[tss::ColorArg1] = arg1;
        t[tss::ColorArg2] = arg2;
        // One arg0 serves both the colour and the alpha side. Two-argument operations don't read
        // it, so their callers leave the default.
        t[tss::ColorArg0] = arg0;
        t[tss::AlphaOp] = alpha_op;
        t[tss::AlphaArg1] = aarg1;
        t[tss::AlphaArg2] = aarg2;
        t[tss::AlphaArg0] = arg0;
        s.state.render_states[rs::TextureFactor] = kFactor;
        std::vector<uint8_t> bytes;
        // The member order is the layout FVF 0x1C4 describes: position with rhw, diffuse,
        // specular, one coordinate pair. Change the two together.
        struct V {
            float x, y, z, rhw;
            uint32_t diffuse, specular;
            float u, v;
        };
        // The colours are equal at all four corners and the texture has a single texel, so
        // interpolation and filtering cannot alter the stage's inputs.
        std::vector<V> v = {{0, 0, 0, 1, kDiffuse, kSpecular, 0, 0},
                            {4, 0, 0, 1, kDiffuse, kSpecular, 1, 0},
                            {0, 4, 0, 1, kDiffuse, kSpecular, 0, 1},
                            {4, 4, 0, 1, kDiffuse, kSpecular, 1, 1}};
        s.draw(0x1C4, v, prim::TriangleStrip);
        // The centre of this pixel, (1.5, 1.5), lies inside the strip's first triangle, clear of
        // the diagonal x + y = 4.
        return s.pixel(1, 1);
    }

    // The four inputs have different alphas (0x80, 0x40, 0xFF, 0), so a blend that takes its
    // factor from the wrong source gives another colour.
    static constexpr uint32_t kTexture = 0x80C04020;  // a 0.5, r 0.75, g 0.25, b 0.125
    static constexpr uint32_t kDiffuse = 0x40808080;  // a 0.25, rgb 0.5
    static constexpr uint32_t kFactor = 0xFF204060;
    // Shows only where an argument names ta::Specular: run does not set SpecularEnable, and the
    // expected colours have no specular added.
    static constexpr uint32_t kSpecular = 0x00102030;
};

struct OpCase {
    uint32_t op, arg1, arg2;
    uint32_t expect_rgb;  // 0x00RRGGBB
};

TEST_P(Stages, ColourOperations) {
    // T = (.753, .251, .125, .502), D = (.502, .502, .502, .251), F = (.125, .251, .376, 1).
    const OpCase cases[] = {
        {top::SelectArg1, ta::Texture, ta::Diffuse, 0xC04020},
        {top::SelectArg2, ta::Texture, ta::Diffuse, 0x808080},
        {top::Modulate, ta::Texture, ta::Diffuse, 0x602010},
        {top::Modulate2x, ta::Texture, ta::Diffuse, 0xC14020},
        {top::Modulate4x, ta::Texture, ta::Diffuse, 0xFF8141},
        {top::Add, ta::Texture, ta::Diffuse, 0xFFC0A0},
        {top::AddSigned, ta::Texture, ta::Diffuse, 0xC04121},
        {top::AddSigned2x, ta::Texture, ta::Diffuse, 0xFF8242},
        {top::Subtract, ta::Texture, ta::Diffuse, 0x400000},
        {top::AddSmooth, ta::Texture, ta::Diffuse, 0xE0A090},
        {top::BlendDiffuseAlpha, ta::Texture, ta::TFactor, 0x484050},  // .25 T + .75 F
        {top::BlendTextureAlpha, ta::Texture, ta::TFactor, 0x704040},  // .5 T + .5 F
        {top::BlendFactorAlpha, ta::Texture, ta::TFactor, 0xC04020},   // F.a = 1
        {top::BlendTextureAlphaPm, ta::Texture, ta::TFactor, 0xD06050},
        {top::ModulateAlphaAddColor, ta::Texture, ta::Diffuse, 0xFF8060},
        {top::ModulateColorAddAlpha, ta::Texture, ta::Diffuse, 0xE0A090},
        {top::ModulateInvAlphaAddColor, ta::Texture, ta::Diffuse, 0xFF8060},
        {top::ModulateInvColorAddAlpha, ta::Texture, ta::Diffuse, 0xA0E0F0},
        {top::SelectArg1, ta::Texture | ta::Complement, ta::Diffuse, 0x3FBFDF},
        {top::SelectArg1, ta::Texture | ta::AlphaReplicate, ta::Diffuse, 0x808080},
        {top::SelectArg1, ta::TFactor, ta::Diffuse, 0x204060},
        {top::SelectArg1, ta::Specular, ta::Diffuse, 0x102030},
    };
    for (const OpCase& c : cases) {
        uint32_t got = run(c.op, c.arg1, c.arg2, top::SelectArg1, ta::Texture, ta::Diffuse);
        // The expected bytes are rounded products and sums, hence near_colour. ADDSIGNED's red,
        // for example, is 192 + 128 - 127.5 = 192.5, which falls between two bytes.
        EXPECT_TRUE(near_colour(got & 0xFFFFFF, c.expect_rgb))
            << "op " << c.op << std::hex << " got " << got;
        // The alpha side selects the texture's alpha in each case, so 0x80 must come back exactly,
        // whatever the colour operation did, even one that reads an alpha.
        EXPECT_EQ(got >> 24, 0x80u) << "op " << c.op;
    }
}

TEST_P(Stages, ThreeArgumentOperations) {
    // MULTIPLYADD: A0 + A1 * A2; LERP: A0 * A1 + (1 - A0) * A2, A0 = TFACTOR.
    uint32_t mad = run(top::MultiplyAdd, ta::Texture, ta::Diffuse, top::SelectArg1, ta::Texture,
                       ta::Diffuse, ta::TFactor);
    // Red: .125 + .753 * .502 = .503, or 0x80; green: .251 + .251 * .502 = .377, or 0x60.
    EXPECT_TRUE(near_colour(mad & 0xFFFFFF, 0x806070)) << std::hex << mad;
    uint32_t lerp = run(top::Lerp, ta::Texture, ta::Diffuse, top::SelectArg1, ta::Texture,
                        ta::Diffuse, ta::TFactor);
    // r: .125*.753 + .875*.502 = .533; g: .251*.251 + .749*.502 = .439; b: .376*.125 + .624*.502 =
    // .361
    EXPECT_TRUE(near_colour(lerp & 0xFFFFFF, 0x88705C)) << std::hex << lerp;
}

TEST_P(Stages, AlphaOperationsAndDisabledAlphaPassesCurrent) {
    // 128 * 64 / 255 = 32.1, or 0x20. The shift leaves the alpha alone to compare.
    EXPECT_EQ(
        run(top::SelectArg1, ta::Texture, ta::Diffuse, top::Modulate, ta::Texture, ta::Diffuse) >>
            24,
        0x20u);
    EXPECT_EQ(
        run(top::SelectArg1, ta::Texture, ta::Diffuse, top::SelectArg2, ta::Texture, ta::Diffuse) >>
            24,
        0x40u);
    // .502 + 1 goes past one and saturates.
    EXPECT_EQ(
        run(top::SelectArg1, ta::Texture, ta::Diffuse, top::Add, ta::Texture, ta::TFactor) >> 24,
        0xFFu);
    // ALPHAOP DISABLE with the colour on: the alpha of CURRENT (the diffuse at stage 0) passes
    // through.
    EXPECT_EQ(
        run(top::SelectArg1, ta::Texture, ta::Diffuse, top::Disable, ta::Texture, ta::Diffuse) >>
            24,
        0x40u);
}

TEST_P(Stages, DotProduct3WritesAllFourChannels) {
    // T' = (.506, -.498, -.749), D' = 0: expanded to signed and saturated -> 0.
    EXPECT_EQ(
        run(top::DotProduct3, ta::Texture, ta::Diffuse, top::SelectArg1, ta::Texture, ta::Diffuse),
        0u);
    // T' . F' = .253 * -.375 + -.249 * -.249 + -.375 * -.124 = .0135, times 4, into alpha
    // too whatever ALPHAOP says; T with itself saturates.
    uint32_t d =
        run(top::DotProduct3, ta::Texture, ta::TFactor, top::SelectArg1, ta::Diffuse, ta::Diffuse);
    // 4 * .0135 = .054, or 0x0E in each channel. Had ALPHAOP been obeyed, the alpha would be the
    // diffuse's 0x40.
    EXPECT_TRUE(near_colour(d, 0x0E0E0E0E)) << std::hex << d;
    // .253 * .253 + .249 * .249 + .375 * .375 = .267, times 4 is 1.07, which saturates to one in
    // all four channels.
    EXPECT_EQ(
        run(top::DotProduct3, ta::Texture, ta::Texture, top::SelectArg1, ta::Diffuse, ta::Diffuse),
        0xFFFFFFFFu);
}

TEST_P(Stages, MissingTextureEndsTheCascade) {
    Scene s(4, 4, Format::A8R8G8B8, GetParam());
    s.clear(0);
    // Stage 0 modulates a texture that is not bound: the diffuse colour shows.
    s.quad(0, 0, 4, 4, 0xFF336699);
    EXPECT_EQ(s.pixel(1, 1), 0xFF336699u);
    // Stage 1 reads a missing texture: stage 0's result stands.
    testing::bind(s.state, 0, {make_texture(1, 1, {0xFF808080})});
    s.state.stage_states[1][tss::ColorOp] = top::Add;
    s.state.stage_states[1][tss::AlphaOp] = top::SelectArg1;
    // With a white diffuse, stage 0's product is the texel itself, so anything stage 1 added would
    // show in the exact comparison.
    s.quad(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(s.pixel(1, 1), 0xFF808080u);
}

TEST_P(Stages, BuiltInEffectCombinations) {
    // Two textures: stage 0 MODULATE2X texture and diffuse, stage 1 ADDSIGNED with its
    // texture, the stages' coordinate sets swapped by TEXCOORDINDEX.
    Scene s(4, 4, Format::A8R8G8B8, GetParam());
    s.clear(0);
    // 2x1 textures: the left texel is read at u = 0.25, the right one at u = 0.75.
    testing::bind(s.state, 0, {make_texture(2, 1, {0xFF404040, 0xFF000000})});
    testing::bind(s.state, 1, {make_texture(2, 1, {0xFF000000, 0xFFC0C0C0})});
    // A reference into the scene's state: what is set through it stays for the second draw below,
    // except where it is overwritten.
    auto& t = s.state.stage_states;
    t[0][tss::ColorOp] = top::Modulate2x;
    t[0][tss::ColorArg1] = ta::Texture;
    t[0][tss::ColorArg2] = ta::Diffuse;
    t[1][tss::ColorOp] = top::AddSigned;
    t[1][tss::ColorArg1] = ta::Texture;
    t[1][tss::ColorArg2] = ta::Current;
    t[1][tss::AlphaOp] = top::SelectArg2;
    t[0][tss::TexCoordIndex] = 1;  // stage 0 reads set 1 (u = 0.25), stage 1 reads set 0 (u = 0.75)
    t[1][tss::TexCoordIndex] = 0;
    struct V {
        float x, y, z, rhw;
        uint32_t diffuse;
        float u0, v0, u1, v1;
    };
    // Each vertex carries the same coordinates, so the whole target reads one texel per stage, at
    // its centre.
    std::vector<V> v = {{0, 0, 0, 1, 0xFF808080, .75f, .5f, .25f, .5f},
                        {4, 0, 0, 1, 0xFF808080, .75f, .5f, .25f, .5f},
                        {0, 4, 0, 1, 0xFF808080, .75f, .5f, .25f, .5f},
                        {4, 4, 0, 1, 0xFF808080, .75f, .5f, .25f, .5f}};
    s.draw(0x244, v, prim::TriangleStrip);
    // stage 0: 2 * .251 * .502 = .252; stage 1: .753 + .252 - .5 = .505.
    uint32_t got = s.pixel(1, 1);
    // Without the swap both stages would read their black texels, and 0 + 0 - .5 would saturate to
    // black. The alpha is 0xFF because every texture and diffuse alpha here is.
    EXPECT_TRUE(near_colour(got, 0xFF818181)) << std::hex << got;

    // SELECTARG2 with TEMP as the result of stage 0 and the final colour read from it.
    t[0][tss::ColorOp] = top::SelectArg2;
    t[0][tss::ResultArg] = ta::Temp;
    // Ends the cascade after stage 0, so stage 1's texture, still bound, no longer counts.
    t[1][tss::ColorOp] = top::Disable;
    s.draw(0x244, v, prim::TriangleStrip);
    EXPECT_EQ(s.pixel(1, 1) & 0xFFFFFF, 0x808080u);
}

TEST_P(Stages, SpecularIsAddedWhenEnabled) {
    Scene s(4, 4, Format::A8R8G8B8, GetParam());
    s.clear(0);
    s.state.render_states[rs::SpecularEnable] = 1;
    struct V {
        float x, y, z, rhw;
        uint32_t diffuse, specular;
    };
    // No coordinates and no texture: the diffuse passes through the stages, as in
    // MissingTextureEndsTheCascade, and the specular is added to it. Red is 128 + 255, saturated;
    // green 128 + 32 = 0xA0; blue 128 + 16 = 0x90.
    std::vector<V> v = {{0, 0, 0, 1, 0x80808080, 0x00FF2010},
                        {4, 0, 0, 1, 0x80808080, 0x00FF2010},
                        {0, 4, 0, 1, 0x80808080, 0x00FF2010},
                        {4, 4, 0, 1, 0x80808080, 0x00FF2010}};
    s.draw(0x0C4, v, prim::TriangleStrip);
    EXPECT_EQ(s.pixel(1, 1), 0x80FFA090u);  // saturated, alpha unchanged
}

// Both forms are held to the same expected values, so neither serves as the reference for the
// other.
INSTANTIATE_TEST_SUITE_P(BothSimdForms, Stages,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

}  // namespace
}  // namespace raster
