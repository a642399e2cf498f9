// State names and values of effect text resolved into the device calls a pass makes.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "platform/d3dx9/effect_parser.h"
#include "platform/d3dx9/effect_states.h"

namespace effect {
namespace {

// Checks how parsed assignments become device calls: which target, state number, index and value
// each one gives, or why it is refused. Most tests go through Resolve, which wraps one assignment
// in these declarations and a single pass, parses it, and hands the first state to ResolveState.
// The last test resolves a whole text with ResolveEffectStates to see line numbers in the errors.
// One parameter of each type used here is declared, so that a row can refer to a fitting type or
// to a wrong one.
constexpr char kDeclarations[] = "TEXTURE tex; MATRIX world; VECTOR fade; DWORD coord;\n";

// Resolves the single assignment of a one-pass text.
std::optional<ResolvedState> Resolve(const std::string& assignment, EffectText& text,
                                     std::string& reason) {
    std::vector<EffectError> errors;
    std::optional<EffectText> parsed = ParseEffectText(
        std::string(kDeclarations) + "technique { pass {\n" + assignment + "\n} }", errors);
    if (!parsed) {
        // The prefix tells a text that never parsed from one the resolver refused, since both come
        // back as nullopt.
        reason = "parse: " + FormatEffectErrors(errors);
        return std::nullopt;
    }
    // The tree moves into the caller's object before it is resolved. The result has pointer
    // members, parameter and shaderTokens, and they must not refer to a local that ends with this
    // function. Another call with the same text replaces the tree, so use a result before
    // resolving the next one.
    text = std::move(*parsed);
    // Only the first state is resolved, so the assignment has to be exactly one statement; an
    // empty string would leave no element to index.
    return ResolveState(text.techniques[0].passes[0].states[0], text, reason);
}

TEST(EffectStates, NamesAndValuesResolveToDeviceStates) {
    struct Case {
        const char* assignment;
        StateTarget target;
        DWORD state;
        // The stage or sampler number from the brackets; render states take none and report 0.
        DWORD index;
        DWORD value;
    };
    // Values are the DWORDs the device takes. Flags are combined, so Red | Green | 8 is 1 + 2 + 8
    // = 0xB. Float states carry the bit pattern of the float, not a rounded number. Zbias has no
    // state of its own here and becomes a depth bias with the sign turned: 2 gives -2/65536. Names
    // match without regard to case, as the FALSE and invsrcalpha rows show.
    const Case cases[] = {
        {"AlphaBlendEnable = True;", StateTarget::Render, D3DRS_ALPHABLENDENABLE, 0, 1},
        {"alphablendenable = FALSE;", StateTarget::Render, D3DRS_ALPHABLENDENABLE, 0, 0},
        {"SrcBlend = SrcAlpha;", StateTarget::Render, D3DRS_SRCBLEND, 0, D3DBLEND_SRCALPHA},
        {"DestBlend = invsrcalpha;", StateTarget::Render, D3DRS_DESTBLEND, 0, D3DBLEND_INVSRCALPHA},
        {"ZEnable = UseW;", StateTarget::Render, D3DRS_ZENABLE, 0, D3DZB_USEW},
        {"ZFunc = LessEqual;", StateTarget::Render, D3DRS_ZFUNC, 0, D3DCMP_LESSEQUAL},
        {"CullMode = None;", StateTarget::Render, D3DRS_CULLMODE, 0, D3DCULL_NONE},
        {"AlphaRef = 0x40;", StateTarget::Render, D3DRS_ALPHAREF, 0, 0x40},
        {"StencilRef = 3;", StateTarget::Render, D3DRS_STENCILREF, 0, 3},
        {"TwoSidedStencilMode = True;", StateTarget::Render, D3DRS_TWOSIDEDSTENCILMODE, 0, 1},
        {"CCW_StencilPass = Decr;", StateTarget::Render, D3DRS_CCW_STENCILPASS, 0,
         D3DSTENCILOP_DECR},
        {"ClipPlaneEnable = 0;", StateTarget::Render, D3DRS_CLIPPLANEENABLE, 0, 0},
        {"ColorWriteEnable = Red | Green | 8;", StateTarget::Render, D3DRS_COLORWRITEENABLE, 0,
         0xB},
        {"DepthBias = -0.5;", StateTarget::Render, D3DRS_DEPTHBIAS, 0, std::bit_cast<DWORD>(-0.5f)},
        {"Zbias = 2;", StateTarget::Render, D3DRS_DEPTHBIAS, 0,
         std::bit_cast<DWORD>(-2.0f / 65536.0f)},
        {"ColorOp[1] = Modulate2x;", StateTarget::Stage, D3DTSS_COLOROP, 1, D3DTOP_MODULATE2X},
        {"ColorArg1[0] = Texture | Complement;", StateTarget::Stage, D3DTSS_COLORARG1, 0,
         D3DTA_TEXTURE | D3DTA_COMPLEMENT},
        {"AlphaOp[7] = SelectArg1;", StateTarget::Stage, D3DTSS_ALPHAOP, 7, D3DTOP_SELECTARG1},
        {"TexCoordIndex[2] = CameraSpaceNormal | 1;", StateTarget::Stage, D3DTSS_TEXCOORDINDEX, 2,
         D3DTSS_TCI_CAMERASPACENORMAL | 1},
        {"TexCoordIndex[0] = 1;", StateTarget::Stage, D3DTSS_TEXCOORDINDEX, 0, 1},
        {"BumpEnvMat00[1] = 0.25f;", StateTarget::Stage, D3DTSS_BUMPENVMAT00, 1,
         std::bit_cast<DWORD>(0.25f)},
        {"MinFilter[2] = Linear;", StateTarget::Sampler, D3DSAMP_MINFILTER, 2, D3DTEXF_LINEAR},
        {"AddressU[0] = Mirror_Once;", StateTarget::Sampler, D3DSAMP_ADDRESSU, 0,
         D3DTADDRESS_MIRRORONCE},
        {"VertexBlend = 2Weights;", StateTarget::Render, D3DRS_VERTEXBLEND, 0, D3DVBF_2WEIGHTS},
    };
    for (const Case& row : cases) {
        EffectText text;
        std::string reason;
        const std::optional<ResolvedState> state = Resolve(row.assignment, text, reason);
        ASSERT_TRUE(state) << row.assignment << ": " << reason;
        EXPECT_EQ(state->target, row.target) << row.assignment;
        EXPECT_EQ(state->state, row.state) << row.assignment;
        EXPECT_EQ(state->index, row.index) << row.assignment;
        EXPECT_EQ(state->value, row.value) << row.assignment;
        // The rows hold literal values only, so no parameter may be attached; a reference in <> is
        // covered by the next test.
        EXPECT_EQ(state->parameter, nullptr) << row.assignment;
    }
}

TEST(EffectStates, ParametersConstantsTexturesAndShaders) {
    EffectText text;
    std::string reason;
    std::optional<ResolvedState> state = Resolve("TexCoordIndex[1] = <coord>;", text, reason);
    ASSERT_TRUE(state) << reason;
    // The value isn't known until the parameter is set, so the result names the parameter to read
    // it from.
    ASSERT_NE(state->parameter, nullptr);
    EXPECT_EQ(state->parameter->name, "coord");

    state = Resolve("Texture[3] = <tex>;", text, reason);
    ASSERT_TRUE(state) << reason;
    EXPECT_EQ(state->target, StateTarget::Texture);
    EXPECT_EQ(state->index, 3u);

    state = Resolve("VertexShaderConstant4[8] = <world>;", text, reason);
    ASSERT_TRUE(state) << reason;
    EXPECT_EQ(state->target, StateTarget::VertexShaderConstant);
    EXPECT_EQ(state->index, 8u);
    // A matrix fills four registers of four floats, here c8 to c11.
    EXPECT_EQ(state->registerCount, 4u);

    state = Resolve("VertexShaderConstant[12] = <world>;", text, reason);
    ASSERT_TRUE(state) << reason;
    // The state name has no digit here, so the size can come only from the type of the parameter.
    EXPECT_EQ(state->registerCount, 4u);  // the count follows a MATRIX

    state = Resolve("VertexShaderConstant1[13] = { 0.5f, 1, 2 };", text, reason);
    ASSERT_TRUE(state) << reason;
    // Three values don't fill a register, so the fourth is padded with 0.
    EXPECT_EQ(state->constants, (std::vector<float>{0.5f, 1, 2, 0}));

    state = Resolve("PixelShaderConstant2[6] = (1, 2, 3, 4, 5);", text, reason);
    ASSERT_TRUE(state) << reason;
    EXPECT_EQ(state->target, StateTarget::PixelShaderConstant);
    // Five values need two registers, so the list grows to 2 x 4 = 8 floats.
    EXPECT_EQ(state->constants.size(), 8u);

    state = Resolve("PixelShader = asm { ps.1.4\nmov r0, c0 };", text, reason);
    ASSERT_TRUE(state) << reason;
    EXPECT_EQ(state->target, StateTarget::PixelShader);
    ASSERT_NE(state->shaderTokens, nullptr);
    EXPECT_EQ(state->shaderTokens->front(), 0xFFFF0104u);

    state = Resolve("VertexShader = NULL;", text, reason);
    ASSERT_TRUE(state) << reason;
    // NULL is a valid assignment and resolves with no tokens, unlike a failure, which gives no
    // result at all.
    EXPECT_EQ(state->shaderTokens, nullptr);
}

TEST(EffectStates, BadNamesValuesIndicesAndTypesAreRefused) {
    struct Case {
        const char* assignment;
        const char* reason;
    };
    // Some rows sit just past a limit. A range is checked by its last register:
    // VertexShaderConstant4[93] starts in range but would need c93 to c96, and 96 is refused in
    // the row above it. Others give a known name a value of the wrong form, such as a fraction for
    // AlphaRef, a list for ColorOp or an index on ZEnable.
    const Case cases[] = {
        {"AlphaBlend = True;", "unknown state 'AlphaBlend'"},
        {"SrcBlend = Bright;", "unknown value 'Bright' for SrcBlend"},
        {"SrcBlend = One | Zero;", "takes one value"},
        {"ColorOp[8] = Modulate;", "stage 8 of ColorOp out of range"},
        {"MinFilter[9] = Point;", "out of range"},
        {"Texture[8] = <tex>;", "texture stage 8 out of range"},
        {"VertexShaderConstant1[96] = <fade>;",
         "register index 96 of VertexShaderConstant1 out of range"},
        {"VertexShaderConstant4[93] = <world>;", "out of range"},
        {"PixelShaderConstant1[8] = (1, 1, 1, 1);", "out of range"},
        {"VertexShaderConstant1[0] = { 1, 2, 3, 4, 5 };", "takes at most 4 values"},
        {"Texture[0] = <fade>;", "parameter 'fade' is not a TEXTURE"},
        {"AlphaBlendEnable = <tex>;", "wrong type for AlphaBlendEnable"},
        {"VertexShaderConstant4[0] = <tex>;", "wrong type"},
        {"AlphaRef = 0.5;", "takes an integer"},
        {"Zbias = 17;", "Zbias takes an integer from 0 to 16"},
        {"ZEnable[1] = True;", "ZEnable takes no index"},
        {"PixelShader = True;", "takes a shader block or NULL"},
        {"ColorOp[0] = { 1, 2 };", "unexpected value for ColorOp"},
    };
    for (const Case& row : cases) {
        EffectText text;
        // Empty for each row, so a message from an earlier row can't satisfy the search below.
        std::string reason;
        EXPECT_FALSE(Resolve(row.assignment, text, reason)) << row.assignment;
        EXPECT_NE(reason.find(row.reason), std::string::npos)
            << row.assignment << "\nexpected: " << row.reason << "\ngot: " << reason;
    }
}

TEST(EffectStates, WholeTextResolvesWithLinesOnErrors) {
    std::vector<EffectError> errors;
    const std::optional<EffectText> text = ParseEffectText(
        "TEXTURE t;\ntechnique T0 {\n pass P0 {\n  Texture[0] = <t>;\n  ColorOp[0] = Modulate;\n "
        "}\n"
        " pass P1 {\n  ColorOp[0] = Blur;\n  AlphaOp[9] = Disable;\n }\n}\n",
        errors);
    // The parse succeeds despite Blur and stage 9, because state values and stage limits are
    // checked only when the states are resolved.
    ASSERT_TRUE(text) << FormatEffectErrors(errors);
    EXPECT_FALSE(ResolveEffectStates(*text, errors));
    // Compares the whole text, so order, line numbers and the memory(line) form all count. The
    // list was also passed to the parse, so an error added there would show up here too.
    EXPECT_EQ(FormatEffectErrors(errors),
              "memory(8): error: unknown value 'Blur' for ColorOp\n"
              "memory(9): error: stage 9 of AlphaOp out of range (0 to 7)\n");
}

}  // namespace
}  // namespace effect
