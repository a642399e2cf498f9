/*
 * Draws small frames through the last stage of the rasteriser (alpha test, stencil, depth,
 * blending, write masks and storing in the target's format) and compares the result with values
 * worked out in the tests. The usual path is to build a Scene, set render states, record a clear
 * and one or more quads, then read colour, depth or stencil back. Draws stay pending until a
 * flush, and states are captured by the draw that follows them, so states come before their draw
 * and direct surface reads come after a flush or a pixel read. The expected values come from plain
 * scalar formulas, so each SIMD form is held to the same reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/raster/clear.h"
#include "platform/raster/raster_scene.h"

namespace raster {
namespace {

using testing::near_colour;
using testing::Scene;

// The parameter is the SIMD form, which every test passes to its Scene through GetParam(); the
// instantiation at the end of the file supplies the values.
class OutputMerger : public ::testing::TestWithParam<SimdForm> {};

// Reference for the alpha and depth tests, with the incoming value as a and the reference or
// stored value as b. Operands are unsigned, and the default branch stands for ALWAYS, the one
// function in the tested range without a case of its own.
bool compare(uint32_t func, uint32_t a, uint32_t b) {
    switch (func) {
        case cmp::Never:
            return false;
        case cmp::Less:
            return a < b;
        case cmp::Equal:
            return a == b;
        case cmp::LessEqual:
            return a <= b;
        case cmp::Greater:
            return a > b;
        case cmp::NotEqual:
            return a != b;
        case cmp::GreaterEqual:
            return a >= b;
        default:
            return true;
    }
}

TEST_P(OutputMerger, AlphaTestFunctions) {
    // Pixel alpha 0x40 against references below, at and above it; ALPHAREF uses its low 8 bits.
    for (uint32_t func = cmp::Never; func <= cmp::Always; ++func)
        for (uint32_t ref : {0x3Fu, 0x40u, 0x41u, 0x140u}) {
            // A new scene for each combination keeps the render states and pixels of one case out
            // of the next.
            Scene s(4, 4, Format::A8R8G8B8, GetParam());
            s.clear(0xFF0000FF);
            s.state.render_states[rs::AlphaTestEnable] = 1;
            s.state.render_states[rs::AlphaFunc] = func;
            s.state.render_states[rs::AlphaRef] = ref;
            s.quad(0, 0, 4, 4, 0x40FFFFFF);
            // Reference 0x140 masks to 0x40, so it must give the same results as 0x40: EQUAL
            // passes and LESS fails. Without the mask, 0x40 would count as less than 0x140.
            bool pass = compare(func, 0x40, ref & 0xFF);
            // A passing pixel replaces the whole background, alpha included, so 0x40 in the top
            // byte shows the source was stored unblended.
            EXPECT_EQ(s.pixel(1, 1), pass ? 0x40FFFFFFu : 0xFF0000FFu) << func << " " << ref;
        }
}

TEST_P(OutputMerger, DepthFunctionsWithBias) {
    // Buffer at 0.5; the quad at z 0.25, 0.5, 0.75, or 0.25 moved to 0.5 by DEPTHBIAS.
    struct Z {
        float z, bias;
    };
    for (uint32_t func = cmp::Never; func <= cmp::Always; ++func)
        for (Z z : {Z{0.25f, 0}, Z{0.5f, 0}, Z{0.75f, 0}, Z{0.25f, 0.25f}}) {
            Scene s(4, 4, Format::A8R8G8B8, GetParam());
            s.state.render_states[rs::ZEnable] = 1;
            s.state.render_states[rs::ZFunc] = func;
            // The render state is a 32-bit integer, so the bias travels as the bit pattern of the
            // float.
            s.state.render_states[rs::DepthBias] = float_bits(z.bias);
            s.clear(0xFF000000, 0.5f);
            s.quad(0, 0, 4, 4, 0xFFFFFFFF, z.z);
            // Same scaling to 24 bits as the buffer: 0.5 * 16777215 + 0.5 is 8388608, or 0x800000,
            // the stored value. With z 0.25 and bias 0.25 the incoming value is also 0x800000, so
            // the biased quad must behave exactly like the one at 0.5.
            uint32_t stored = 0x800000, incoming = uint32_t((z.z + z.bias) * 16777215.0f + 0.5f);
            bool pass = compare(func, incoming, stored);
            // This read has to come before the depth read below: s.pixel renders the pending
            // draws, while depth_bits_at looks at the surface as it is.
            EXPECT_EQ(s.pixel(1, 1), pass ? 0xFFFFFFFFu : 0xFF000000u) << func << " " << z.z;
            EXPECT_EQ(s.depth->depth_bits_at(1, 1), pass ? incoming : stored) << func << " " << z.z;
        }
    // ZWRITEENABLE FALSE tests without writing; ZENABLE FALSE neither tests nor writes.
    Scene s(4, 4, Format::A8R8G8B8, GetParam());
    s.state.render_states[rs::ZEnable] = 1;
    s.state.render_states[rs::ZWriteEnable] = 0;
    s.clear(0, 0.5f);
    // The quad lies in front of the buffer and is drawn, but the stored depth must stay 0x800000
    // instead of becoming 0x400000.
    s.quad(0, 0, 4, 4, 0xFFFFFFFF, 0.25f);
    EXPECT_EQ(s.pixel(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(s.depth->depth_bits_at(1, 1), 0x800000u);
    // Depth writes are turned back on here, so only ZENABLE can keep this quad at 0.75, behind the
    // stored 0.5, from being rejected or from changing the buffer.
    s.state.render_states[rs::ZEnable] = 0;
    s.state.render_states[rs::ZWriteEnable] = 1;
    s.quad(0, 0, 4, 4, 0xFF00FF00, 0.75f);
    EXPECT_EQ(s.pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(s.depth->depth_bits_at(1, 1), 0x800000u);
}

TEST_P(OutputMerger, DepthFormatsTestAndWrite) {
    // Every depth format, with and without the depth write, on a buffer whose right and
    // bottom blocks lie partly outside it: a triangle at 0.25 over a buffer at 0.5, then
    // a full quad at 0.375 with LESS, which fails only where the triangle wrote 0.25.
    // 0.5 in D32 is above 2^31, so its lanes must compare unsigned; D24S8 keeps stencil.
    for (Format f : {Format::D24S8, Format::D24X8, Format::D32, Format::D16})
        for (bool write : {true, false}) {
            Scene s(70, 5, Format::A8R8G8B8, GetParam());
            // The draws take their depth buffer from the state and the checks below read s.depth,
            // so both must refer to the new surface.
            s.depth = Surface::create(f, 70, 5);
            s.state.depth_stencil = s.depth;
            s.state.render_states[rs::ZEnable] = 1;
            s.state.render_states[rs::ZWriteEnable] = write;
            s.clear(0, 0.5f, 0x5A);
            // White vertices on a target cleared to 0 mark the covered pixels, so the loop below
            // can learn the coverage from the colour instead of computing it.
            std::vector<testing::TLVertex> tri = {{1.5f, 0.5f, 0.25f, 1, ~0u, 0, 0},
                                                  {69.5f, 1.5f, 0.25f, 1, ~0u, 0, 0},
                                                  {3.5f, 5, 0.25f, 1, ~0u, 0, 0}};
            s.draw(0x144, tri);
            // The loop reads the surfaces directly, so the triangle has to be rendered first.
            s.pipeline.flush();
            // Expected depths are quantised to the bit count of the format under test, since the
            // same 0.5 is stored as a different integer in each depth size.
            const uint32_t bits = depth_bits(f), half = quantize_depth(0.5f, bits),
                           quarter = quantize_depth(0.25f, bits);
            uint32_t covered = 0;
            for (uint32_t y = 0; y < 5; ++y)
                for (uint32_t x = 0; x < 70; ++x) {
                    bool in = s.target->argb_at(x, y) == 0xFFFFFFFFu;
                    covered += in;
                    // Without the depth write, covered pixels change colour but must still hold
                    // the cleared depth.
                    EXPECT_EQ(s.depth->depth_bits_at(x, y), in && write ? quarter : half)
                        << int(f) << " " << x << "," << y;
                    if (f == Format::D24S8) {
                        // Stencil shares its word with depth in D24S8, so a depth write that
                        // overwrote the full word would lose the 0x5A from the clear.
                        EXPECT_EQ(s.depth->stencil_at(x, y), 0x5A);
                    }
                }
            // Keeps the comparison from passing on an empty or full frame. The triangle's area is
            // (68 * 4.5 - 2 * 1) / 2 = 152 pixels of the 350 in the target.
            EXPECT_GT(covered, 60u);
            EXPECT_LT(covered, 300u);
            s.state.render_states[rs::ZFunc] = cmp::Less;
            s.quad(0, 0, 70, 5, 0xFFFF0000, 0.375f);
            // With writes on, 0.375 fails against the triangle's 0.25 and passes elsewhere,
            // leaving 350 - covered red pixels. With writes off the buffer is still 0.5
            // throughout, so the quad covers all 350.
            EXPECT_EQ(s.count(0xFFFF0000), write ? 350 - covered : 350u)
                << int(f) << " write " << write;
        }
}

TEST_P(OutputMerger, SlopeScaledDepthBias) {
    // A quad whose depth rises 1/64 per pixel along x; SLOPESCALEDEPTHBIAS 2 adds 2/64.
    Scene s(8, 4, Format::A8R8G8B8, GetParam());
    s.state.render_states[rs::ZEnable] = 1;
    // ALWAYS lets every pixel write its biased depth, so the result does not depend on the cleared
    // value.
    s.state.render_states[rs::ZFunc] = cmp::Always;
    s.state.render_states[rs::SlopeScaleDepthBias] = float_bits(2.0f);
    s.clear(0, 1.0f);
    std::vector<testing::TLVertex> v = {{0, 0, 0, 1, ~0u, 0, 0},
                                        {8, 0, 0.125f, 1, ~0u, 0, 0},
                                        {0, 4, 0, 1, ~0u, 0, 0},
                                        {8, 4, 0.125f, 1, ~0u, 0, 0}};
    s.draw(0x144, v, prim::TriangleStrip);
    s.pipeline.flush();
    // Pixel 2 samples at x = 2, where the plane is 2/64 deep, and the bias adds 2 * 1/64, giving
    // 4/64 = 0.0625. Depth is constant along y, so the x slope alone sets the bias.
    EXPECT_NEAR(s.depth->depth_at(2, 1), 2.0f / 64 + 2.0f / 64, 1e-6);
}

TEST_P(OutputMerger, StencilOperations) {
    struct Case {
        uint32_t op;
        uint32_t before, after;
    };
    // STENCILREF 0x35, write mask 0x7F: bit 7 of the stored value stays (INCRSAT 0x7F gives 0x80,
    // masked to 0).
    const Case cases[] = {
        {stencilop::Keep, 0x81, 0x81},    {stencilop::Zero, 0x81, 0x80},
        {stencilop::Replace, 0x81, 0xB5}, {stencilop::IncrSat, 0x7F, 0x00},
        {stencilop::IncrSat, 0x10, 0x11}, {stencilop::DecrSat, 0x00, 0x00},
        {stencilop::DecrSat, 0x10, 0x0F}, {stencilop::Invert, 0x0F, 0x70},
        {stencilop::Incr, 0xFF, 0x80},    {stencilop::Decr, 0x00, 0x7F},
        {stencilop::Decr, 0x80, 0xFF},
    };
    // The operation works on the full 8-bit value, then the mask merges it with the old one.
    // REPLACE on 0x81 gives (0x81 & 0x80) | 0x35 = 0xB5; INCR on 0xFF wraps to 0 and keeps bit 7,
    // giving 0x80; DECR on 0x80 gives 0x7F with bit 7 put back, 0xFF.
    for (const Case& c : cases)
        for (int outcome = 0; outcome < 3; ++outcome) {  // stencil fails, depth fails, both pass
            Scene s(4, 4, Format::A8R8G8B8, GetParam());
            s.clear(0, 0.5f, c.before);
            auto& r = s.state.render_states;
            r[rs::ZEnable] = 1;
            r[rs::StencilEnable] = 1;
            r[rs::StencilRef] = 0x35;
            r[rs::StencilWriteMask] = 0x7F;
            r[rs::StencilFunc] = outcome == 0 ? cmp::Never : cmp::Always;
            // Only the slot belonging to this outcome gets the operation and the other two are
            // KEEP, so running the wrong slot would leave the stencil at its old value.
            r[rs::StencilFail] = outcome == 0 ? c.op : stencilop::Keep;
            r[rs::StencilZFail] = outcome == 1 ? c.op : stencilop::Keep;
            r[rs::StencilPass] = outcome == 2 ? c.op : stencilop::Keep;
            // 0.75 lies behind the cleared 0.5 and fails the depth test; 0.25 passes it. With
            // outcome 0 the depth would have passed, so the pixel is rejected by the stencil test
            // alone.
            s.quad(0, 0, 4, 4, 0xFFFFFFFF, outcome == 1 ? 0.75f : 0.25f);
            EXPECT_EQ(s.pixel(1, 1), outcome == 2 ? 0xFFFFFFFFu : 0u);
            // The stored result is the same for all three outcomes, because the outcome selects
            // which operation runs, not how it works.
            EXPECT_EQ(s.depth->stencil_at(1, 1), c.after)
                << "op " << c.op << " outcome " << outcome;
            // Depth is written only when both tests pass: 0x400000 is 0.25 and 0x800000 the
            // cleared 0.5. A stencil failure must leave it alone although 0.25 is nearer.
            EXPECT_EQ(s.depth->depth_bits_at(1, 1), outcome == 2 ? 0x400000u : 0x800000u);
        }
}

TEST_P(OutputMerger, StencilComparesMaskedReferenceAndTwoSidedFaces) {
    Scene s(8, 4, Format::A8R8G8B8, GetParam());
    s.clear(0, 1.0f, 0x12);
    auto& r = s.state.render_states;
    r[rs::StencilEnable] = 1;
    r[rs::StencilRef] = 0x13;
    // The mask applies to the reference and the stored value alike. Unmasked, 0x13 LESSEQUAL 0x12
    // would fail and the left triangle would leave its stencil unchanged.
    r[rs::StencilMask] = 0xF0;  // 0x10 LESSEQUAL 0x10 passes
    r[rs::StencilFunc] = cmp::LessEqual;
    r[rs::StencilPass] = stencilop::Incr;
    r[rs::TwoSidedStencilMode] = 1;
    r[rs::CcwStencilFunc] = cmp::Always;
    r[rs::CcwStencilPass] = stencilop::Decr;
    // Clockwise on the left half, counter-clockwise on the right.
    std::vector<testing::TLVertex> v = {{0, 0, 0, 1, ~0u, 0, 0}, {4, 0, 0, 1, ~0u, 0, 0},
                                        {0, 4, 0, 1, ~0u, 0, 0}, {4, 0, 0, 1, ~0u, 0, 0},
                                        {4, 4, 0, 1, ~0u, 0, 0}, {8, 0, 0, 1, ~0u, 0, 0}};
    s.draw(0x144, v);
    s.pipeline.flush();
    // The clockwise face increments 0x12 to 0x13, and the other face uses the CCW states and
    // decrements it to 0x11. Both probes lie inside their triangle.
    EXPECT_EQ(s.depth->stencil_at(0, 0), 0x13);
    EXPECT_EQ(s.depth->stencil_at(6, 0), 0x11);
}

TEST_P(OutputMerger, BlendFactors) {
    // Source (.5, .25, .75, .25) over destination (.25, .5, 1, .5).
    const float S[4] = {128 / 255.f, 64 / 255.f, 191 / 255.f, 64 / 255.f};
    const float D[4] = {64 / 255.f, 128 / 255.f, 1.0f, 128 / 255.f};
    const float F[4] = {0x10 / 255.f, 0x20 / 255.f, 0x30 / 255.f,
                        0x40 / 255.f};  // BLENDFACTOR 0x40102030
    // Reference factor for one channel, where ch 0 to 2 are red, green and blue and 3 is alpha.
    // src_side matters only for the two BOTH factors, which give the source one weight and the
    // destination its complement; the default branch is INVBLENDFACTOR.
    auto factor = [&](uint32_t f, int ch, bool src_side) -> float {
        switch (f) {
            case blend::Zero:
                return 0;
            case blend::One:
                return 1;
            case blend::SrcColor:
                return S[ch];
            case blend::InvSrcColor:
                return 1 - S[ch];
            case blend::SrcAlpha:
                return S[3];
            case blend::InvSrcAlpha:
                return 1 - S[3];
            case blend::DestAlpha:
                return D[3];
            case blend::InvDestAlpha:
                return 1 - D[3];
            case blend::DestColor:
                return D[ch];
            case blend::InvDestColor:
                return 1 - D[ch];
            case blend::SrcAlphaSat:
                // Colour channels take the smaller of source alpha and the room left in
                // destination alpha, here min(0.25, 0.5) = 0.25; the alpha channel takes 1.
                return ch == 3 ? 1 : std::min(S[3], 1 - D[3]);
            case blend::BothSrcAlpha:
                return src_side ? S[3] : 1 - S[3];
            case blend::BothInvSrcAlpha:
                return src_side ? 1 - S[3] : S[3];
            case blend::BlendFactor:
                return F[ch];
            default:
                return 1 - F[ch];
        }
    };
    // Blending reads the source as 8-bit channels from stages that only select and
    // modulate, and as float from others: MULTIPLYADD of the diffuse colour and the
    // zero temporary register leaves the colour as it is but runs in float.
    for (bool float_source : {false, true})
        for (uint32_t sf = blend::Zero; sf <= blend::InvBlendFactor; ++sf)
            for (uint32_t op = blend::OpAdd; op <= blend::OpMax; ++op) {
                // Pairs each source factor with one destination factor instead of running the full
                // grid. SRCALPHA, 5, gets (5 + 4) % 11 + 1 = 10, INVDESTCOLOR; 6 gives 11 and 7
                // wraps to 1. The BOTH factors stay out of the destination side.
                uint32_t df = (sf + 4) % 11 + 1;  // destination factors ZERO .. SRCALPHASAT
                Scene s(4, 4, Format::A8R8G8B8, GetParam());
                s.clear(0x804080FF);
                if (float_source) {
                    auto& t = s.state.stage_states[0];
                    // MULTIPLYADD computes arg0 + arg1 * arg2, so with both multiplied arguments
                    // zero the result is the diffuse colour.
                    t[tss::ColorOp] = t[tss::AlphaOp] = top::MultiplyAdd;
                    t[tss::ColorArg0] = t[tss::AlphaArg0] = ta::Diffuse;
                    t[tss::ColorArg1] = t[tss::ColorArg2] = t[tss::AlphaArg1] = t[tss::AlphaArg2] =
                        ta::Temp;
                }
                auto& r = s.state.render_states;
                r[rs::AlphaBlendEnable] = 1;
                r[rs::SrcBlend] = sf;
                r[rs::DestBlend] = df;
                r[rs::BlendOp] = op;
                r[rs::BlendFactor] = 0x40102030;
                s.quad(0, 0, 4, 4, 0x408040BF);
                uint32_t want = 0;
                for (int ch = 0; ch < 4; ++ch) {
                    bool both = sf == blend::BothSrcAlpha || sf == blend::BothInvSrcAlpha;
                    // A BOTH source factor also decides the destination weight, and the DESTBLEND
                    // value set above is then ignored.
                    float fs = factor(sf, ch, true),
                          fd = both ? factor(sf, ch, false) : factor(df, ch, false);
                    float v;
                    switch (op) {
                        case blend::OpAdd:
                            v = S[ch] * fs + D[ch] * fd;
                            break;
                        case blend::OpSubtract:
                            v = S[ch] * fs - D[ch] * fd;
                            break;
                        case blend::OpRevSubtract:
                            v = D[ch] * fd - S[ch] * fs;
                            break;
                        case blend::OpMin:
                            // MIN and MAX compare the raw channels; the factors play no part in
                            // them.
                            v = std::min(S[ch], D[ch]);
                            break;
                        default:
                            v = std::max(S[ch], D[ch]);
                            break;
                    }
                    // The subtractions can go below 0 and ADD above 1, and converting a negative
                    // float to uint32_t would be undefined.
                    v = std::clamp(v, 0.0f, 1.0f);
                    // Bit positions of red, green, blue and alpha in an A8R8G8B8 pixel, in the
                    // channel order of S, D and F.
                    static constexpr int kShift[4] = {16, 8, 0, 24};
                    want |= uint32_t(v * 255 + 0.5f) << kShift[ch];
                }
                EXPECT_TRUE(near_colour(s.pixel(1, 1), want))
                    << sf << "/" << df << " op " << op << " float " << float_source << std::hex
                    << " got " << s.pixel(1, 1) << " want " << want;
            }
}

// SRCALPHA, ONE, ADD of an 8-bit source runs in integers: over every source channel
// value and alpha, against destinations that differ by channel and round, it gives the
// float blend's bits, both those of the formula and those of the general path (the
// same blend as SRCALPHA, BLENDFACTOR with a white factor).
TEST_P(OutputMerger, SourceAlphaAddMatchesTheFloatBlendExactly) {
    constexpr uint32_t N = 256;
    // Source texel (x, y): red x, green 255 - x, blue x + 128, alpha y.
    std::vector<uint32_t> source(N * N), dest(N * N);
    for (uint32_t y = 0; y < N; ++y)
        for (uint32_t x = 0; x < N; ++x)
            source[y * N + x] = y << 24 | x << 16 | (255 - x) << 8 | ((x + 128) & 255);
    // Copies dest into the target with an unblended quad, then blends source over it with SRCALPHA
    // and the given destination factor. Both draws share one scene, and blending is switched on
    // only after the first is recorded.
    auto blend_over = [&](uint32_t dest_factor) {
        Scene s(N, N, Format::A8R8G8B8, GetParam());
        auto& ss = s.state.sampler_states[0];
        ss[ss::MagFilter] = ss[ss::MinFilter] = texfilter::Point;
        s.state.stage_states[0][tss::ColorOp] = top::SelectArg1;
        testing::bind(s.state, 0, {testing::make_texture(N, N, dest)});
        s.quad(0, 0, N, N, 0xFFFFFFFF);
        testing::bind(s.state, 0, {testing::make_texture(N, N, source)});
        auto& r = s.state.render_states;
        r[rs::AlphaBlendEnable] = 1;
        r[rs::SrcBlend] = blend::SrcAlpha;
        r[rs::DestBlend] = dest_factor;
        r[rs::BlendFactor] = 0xFFFFFFFF;
        s.quad(0, 0, N, N, 0xFFFFFFFF);
        return s.pixels(N, N);
    };
    // The comparison is exact, so channels are multiplied by this rounded constant; dividing by
    // 255 could give different last bits.
    const float k = 1.0f / 255.0f;  // as the float path scales 8-bit channels
    for (uint32_t round = 0; round < 3; ++round) {
        // The shift term offsets the channels from one another and the round term moves the whole
        // pattern. Pixel 0 in round 0 has blue 0, green 488 % 256 = 232, red 208 and alpha 184.
        for (uint32_t i = 0; i < N * N; ++i) {
            uint32_t d = 0;
            for (uint32_t shift = 0; shift < 32; shift += 8)
                d |= ((i % N) * 151 + (i / N) * 97 + shift * 61 + round * 89) % 256 << shift;
            dest[i] = d;
        }
        const std::vector<uint32_t> integer = blend_over(blend::One);
        const std::vector<uint32_t> general = blend_over(blend::BlendFactor);
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < N * N; ++i) {
            const float a = float(source[i] >> 24) * k;
            uint32_t want = 0;
            for (uint32_t shift = 0; shift < 32; shift += 8) {
                const float sc = float((source[i] >> shift) & 255) * k;
                const float dc = float((dest[i] >> shift) & 255) * k;
                // Source alpha scales the alpha channel too. For channel 200, alpha 128 and
                // destination 100 the sum is about 200.39 / 255, which rounds to 200.
                want |= uint32_t(std::clamp(sc * a + dc, 0.0f, 1.0f) * 255.0f + 0.5f) << shift;
            }
            // The count goes up for every mismatch, but only the first five of a round are
            // printed.
            if ((integer[i] != want || general[i] != want) && ++wrong <= 5)
                ADD_FAILURE() << std::hex << "source " << source[i] << " dest " << dest[i]
                              << " integer " << integer[i] << " general " << general[i] << " float "
                              << want;
        }
        EXPECT_EQ(wrong, 0u) << "round " << round;
    }
}

// SRCALPHA, INVSRCALPHA of an 8-bit source gives round((s * a + d * (255 - a)) / 255) per
// channel: over every alpha, inside the quad's edges and beyond them, with the triangles'
// walk writing (no fused loop), into targets whose tiles all lie inside them, with and
// without a stored alpha, and into one whose edge tiles stick out.
TEST_P(OutputMerger, SourceAlphaLerpGivesTheRoundedBlend) {
    struct Target {
        Format format;
        uint32_t width, height;
    };
    for (const Target t : {Target{Format::A8R8G8B8, 128, 96}, Target{Format::X8R8G8B8, 128, 96},
                           Target{Format::A8R8G8B8, 150, 99}}) {
        const uint32_t w = t.width, h = t.height;
        std::vector<uint32_t> source(w * h), dest(w * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                source[y * w + x] = ((x * 7 + y * 29) & 255) << 24 | (x * 3) % 256 << 16 |
                                    (255 - y) % 256 << 8 | (x + y * 5) % 256;
                dest[y * w + x] = (x * 11 + y) % 256 << 24 | (y * 9) % 256 << 16 |
                                  (x * 5 + 17) % 256 << 8 | (255 - x) % 256;
            }
        Scene s(w, h, t.format, GetParam());
        s.pipeline.set_fused_quads(false);
        auto& ss = s.state.sampler_states[0];
        ss[ss::MagFilter] = ss[ss::MinFilter] = texfilter::Point;
        s.state.stage_states[0][tss::ColorOp] = top::SelectArg1;
        s.state.stage_states[0][tss::AlphaOp] = top::SelectArg1;
        testing::bind(s.state, 0, {testing::make_texture(w, h, dest)});
        // Pixel centres fall on texel centres: every pixel reads its own texel.
        const float du = 0.5f / float(w), dv = 0.5f / float(h);
        // The half-texel offset puts pixel x at u = (x + 0.5) / w, so pixel 10 of 150 reads the
        // middle of texel 10. At x / w it would sit on the border between two texels, where
        // rounding could pick the neighbour.
        s.quad(0, 0, float(w), float(h), 0xFFFFFFFF, 0.5f, du, dv, 1 + du, 1 + dv);
        testing::bind(s.state, 0, {testing::make_texture(w, h, source)});
        auto& r = s.state.render_states;
        r[rs::AlphaBlendEnable] = 1;
        r[rs::SrcBlend] = blend::SrcAlpha;
        r[rs::DestBlend] = blend::InvSrcAlpha;
        // Pixels 1 .. w - 2 and 1 .. h - 2.
        s.quad(1, 1, float(w - 1), float(h - 1), 0xFFFFFFFF, 0.5f, 1.0f / float(w) + du,
               1.0f / float(h) + dv, float(w - 1) / float(w) + du, float(h - 1) / float(h) + dv);
        const std::vector<uint32_t> got = s.pixels(w, h);
        const bool opaque = t.format == Format::X8R8G8B8;
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // A target without stored alpha reads back as opaque, so the expected destination
                // alpha is 255 whatever the texture held.
                const uint32_t i = y * w + x, d = dest[i] | (opaque ? 0xFF000000u : 0u);
                uint32_t want = d;
                // The blended quad leaves a one-pixel border, which must still hold the copied
                // destination; x + 2 <= w means x is at most w - 2.
                if (x >= 1 && x + 2 <= w && y >= 1 && y + 2 <= h) {
                    const uint32_t a = source[i] >> 24;
                    want = 0;
                    for (uint32_t shift = 0; shift < 32; shift += 8) {
                        const uint32_t sc = (source[i] >> shift) & 255, dc = (d >> shift) & 255;
                        // Adding 127 before the division rounds to nearest, and 255 is odd, so
                        // there are no ties. For source 201, alpha 128 and destination 100, (25728
                        // + 12700 + 127) / 255 gives 151, where the exact quotient is about 150.7.
                        want |= (sc * a + dc * (255 - a) + 127) / 255 << shift;
                    }
                    // The blend formula also ran on the alpha channel, but this format does not
                    // store its result, so the readback is 0xFF again.
                    if (opaque) want |= 0xFF000000u;
                }
                if (got[i] != want && ++wrong <= 5)
                    ADD_FAILURE() << std::hex << "at " << std::dec << x << ", " << y << std::hex
                                  << " source " << source[i] << " dest " << d << " got " << got[i]
                                  << " want " << want;
            }
        EXPECT_EQ(wrong, 0u) << w << " x " << h << (opaque ? ", no stored alpha" : "");
    }
}

TEST_P(OutputMerger, WriteMaskDestAlphaAndNarrowTargets) {
    Scene s(4, 4, Format::A8R8G8B8, GetParam());
    s.clear(0x11223344);
    s.state.render_states[rs::ColorWriteEnable] = 0x1 | 0x8;  // red and alpha
    s.quad(0, 0, 4, 4, 0xAABBCCDD);
    // Alpha AA and red BB come from the quad, while green 33 and blue 44 survive from the clear.
    EXPECT_EQ(s.pixel(1, 1), 0xAABB3344u);
    // DESTALPHA on an X8R8G8B8 target reads 1: ONE * src + DESTALPHA * dst saturates.
    Scene x(4, 4, Format::X8R8G8B8, GetParam());
    x.clear(0x00404040);
    x.state.render_states[rs::AlphaBlendEnable] = 1;
    // With a ZERO source factor the result is the destination times its own alpha. The clear
    // colour carries alpha 0, so using that value would turn the pixel black; reading alpha as 1
    // keeps 0x40.
    x.state.render_states[rs::SrcBlend] = blend::Zero;
    x.state.render_states[rs::DestBlend] = blend::DestAlpha;
    x.quad(0, 0, 4, 4, 0x00FFFFFF);
    EXPECT_EQ(x.pixel(1, 1), 0xFF404040u);
    // 16-bit targets store the nearest value.
    Scene n(4, 4, Format::R5G6B5, GetParam());
    n.clear(0);
    n.quad(0, 0, 4, 4, 0xFF808080);
    // 0x80 becomes 16 of 31 in the five-bit channels and 32 of 63 in green, which expand back to
    // 0x84 and 0x82.
    EXPECT_TRUE(near_colour(n.pixel(1, 1), 0xFF848284, 4)) << std::hex << n.pixel(1, 1);
}

// Runs each test above once per SIMD form, so a new TEST_P in this suite is covered in both
// without further setup.
INSTANTIATE_TEST_SUITE_P(BothSimdForms, OutputMerger,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

}  // namespace
}  // namespace raster
