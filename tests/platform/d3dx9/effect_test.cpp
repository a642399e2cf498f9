// Effects on the software device: creation and its errors, parameters and handles,
// technique choice against the device's capabilities, passes applying their states,
// Begin and End saving and restoring, and device loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "effect_fixture.h"

namespace d3dx9_test {
namespace {

// A stencil-volume text: two-sided stencil in one pass, or two passes without it.
constexpr char kZPass[] =
    "MATRIX WorldViewProj;\n"
    "TECHNIQUE T0\n"
    "{\n"
    "  PASS P0\n"
    "  {\n"
    "    ZEnable = True;\n"
    "    ZWriteEnable = False;\n"
    "    ColorWriteEnable = 0;\n"
    "    StencilEnable = True;\n"
    "    TwoSidedStencilMode = True;\n"
    "    CullMode = None;\n"
    "    StencilFunc = Always;\n"
    "    StencilZFail = Incr;\n"
    "    CCW_StencilFunc = Always;\n"
    "    CCW_StencilZFail = Decr;\n"
    "    ClipPlaneEnable = 0;\n"
    "  }\n"
    "}\n"
    "TECHNIQUE T1\n"
    "{\n"
    "  PASS P0\n"
    "  {\n"
    "    StencilEnable = True;\n"
    "    CullMode = Ccw;\n"
    "    StencilZFail = Incr;\n"
    "  }\n"
    "  PASS P1\n"
    "  {\n"
    "    CullMode = Cw;\n"
    "    StencilZFail = Decr;\n"
    "  }\n"
    "}\n";

// Textures, shaders and a matrix bound to constants.
constexpr char kShaded[] =
    "TEXTURE tex;\n"
    "MATRIX WORLD;\n"
    "VECTOR tint;\n"
    "TECHNIQUE T0\n"
    "{\n"
    "  PASS P0\n"
    "  {\n"
    "    Texture[0] = <tex>;\n"
    "    VertexShaderConstant4[0] = <WORLD>;\n"
    "    VertexShaderConstant1[4] = <tint>;\n"
    "    VertexShader = decl { } asm {\n"
    "      vs.1.1\n"
    "      dcl_position v0\n"
    "      m4x4 oPos, v0, c0\n"
    "      mov oD0, c4\n"
    "    };\n"
    "    PixelShader = asm {\n"
    "      ps.1.4\n"
    "      texld r0, t0\n"
    "      mul r0, r0, v0\n"
    "    };\n"
    "  }\n"
    "}\n"
    "TECHNIQUE FIXED\n"
    "{\n"
    "  PASS P0\n"
    "  {\n"
    "    Texture[0] = <tex>;\n"
    "    ColorOp[0] = Modulate;\n"
    "  }\n"
    "}\n";

// Each row is a text with one error, and the message must name the line of the effect text where
// it stands, counted from 1.
TEST_F(EffectTest, CreationRefusesBadTextsWithTheLine) {
    struct Case {
        const char* text;
        // Matched as a substring, so a row can leave the rest of the wording open, as the
        // assembler row does.
        const char* message;
    };
    const Case cases[] = {
        {"technique T {\n pass P {\n Blending = True;\n }\n}",
         "memory(3): error: unknown state 'Blending'"},
        {"technique T {\n pass P {\n\n SrcBlend = SourceAlpha;\n }\n}",
         "memory(4): error: unknown value 'SourceAlpha'"},
        {"technique T {\n pass P {\n ColorOp[8] = Modulate;\n }\n}", "memory(3): error: stage 8"},
        {"technique T {\n pass P {\n VertexShaderConstant1[96] = {1, 2, 3, 4};\n }\n}",
         "memory(3): error: register"},
        {"MATRIX m;\ntechnique T {\n pass P {\n Texture[0] = <m>;\n }\n}",
         "memory(4): error: parameter 'm' is not a TEXTURE"},
        {"TEXTURE t;\ntechnique T {\n pass P {\n AlphaBlendEnable = <t>;\n }\n}",
         "memory(4): error: parameter 't' has the wrong type"},
        {"technique T {\n pass P {\n AlphaBlendEnable = ;\n }\n}",
         "memory(3): error: missing value"},
        {"technique T {\n pass P {\n ZEnable = True;\n }\n", "memory(5): error: missing '}'"},
        {"technique T {\n pass P {\n PixelShader = asm {\n ps.1.4\n frobnicate r0\n };\n }\n}",
         "memory(5): error:"},
        {"TEXTURE a;\nDWORD a;\n", "memory(2): error: parameter 'a' declared twice"},
    };
    // A mismatch does not end the loop, so one run reports each failing row together with its
    // text.
    for (const Case& row : cases) {
        const std::string message = Refuse(row.text);
        EXPECT_NE(message.find(row.message), std::string::npos) << row.text << "\ngot: " << message;
    }
}

TEST_F(EffectTest, CreationChecksItsArguments) {
    ID3DXEffect* effect = nullptr;
    // The text is 8 characters long, and the length passed below leaves out the terminating NUL.
    const char text[] = "DWORD d;";
    // Device, text and result pointer are each null in turn while the others stay valid, so each
    // refusal has a single cause. The error buffer pointer is null throughout and is optional, as
    // the successful call below shows.
    EXPECT_EQ(D3DXCreateEffect(nullptr, text, 8, nullptr, nullptr, 0, nullptr, &effect, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateEffect(device, nullptr, 8, nullptr, nullptr, 0, nullptr, &effect, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateEffect(device, text, 8, nullptr, nullptr, 0, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    // The length is what counts: the text need not end with a NUL, and stops where it says.
    const char unterminated[] = {'D', 'W', 'O', 'R', 'D', ' ', 'd', ';', 'x'};
    // The length of 8 ends just after the semicolon. Reading on would meet the stray x, and there
    // is no NUL to stop at.
    ASSERT_EQ(
        D3DXCreateEffect(device, unterminated, 8, nullptr, nullptr, 0, nullptr, &effect, nullptr),
        D3D_OK);
    EXPECT_EQ(effect->Release(), 0u);
}

// The test interface's creation fault: the nth creation from the arming fails as
// when memory runs out, makes nothing and says so; the ones before and after succeed.
TEST_F(EffectTest, ArmedCreationFaultFailsTheNthCreation) {
    const char text[] = "DWORD d;";
    // Armed with 2, so the first creation below succeeds and the second is the one refused.
    device_testing::fail_effect_creation(2);
    ID3DXEffect* first = nullptr;
    ASSERT_EQ(D3DXCreateEffect(device, text, 8, nullptr, nullptr, 0, nullptr, &first, nullptr),
              D3D_OK);
    // Starts as a non-null dummy, so the null check below proves that the failed call wrote to it.
    ID3DXEffect* refused = reinterpret_cast<ID3DXEffect*>(uintptr_t(1));
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXCreateEffect(device, text, 8, nullptr, nullptr, 0, nullptr, &refused, &errors),
              E_OUTOFMEMORY);
    EXPECT_EQ(refused, nullptr);
    ASSERT_NE(errors, nullptr);
    // Only the word memory is looked for; the rest of the message is free to change.
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("memory"),
              std::string::npos);
    errors->Release();
    // Without an error buffer the refusal is the same; it fires once.
    device_testing::fail_effect_creation();
    EXPECT_EQ(D3DXCreateEffect(device, text, 8, nullptr, nullptr, 0, nullptr, &refused, nullptr),
              E_OUTOFMEMORY);
    // This creation succeeds without any disarming call, because the fault was used up by the
    // refusal above.
    ID3DXEffect* after = nullptr;
    ASSERT_EQ(D3DXCreateEffect(device, text, 8, nullptr, nullptr, 0, nullptr, &after, nullptr),
              D3D_OK);
    EXPECT_EQ(after->Release(), 0u);
    // A final count of 0 shows that the refused creations left the earlier effect's reference
    // count alone.
    EXPECT_EQ(first->Release(), 0u);
}

// Goes from untouched defaults to a set value, then tries several refused calls and reads the same
// value back to show that none of them wrote anything.
TEST_F(EffectTest, ParametersByHandleOrNameWithTypesChecked) {
    ID3DXEffect* effect = Make(kShaded);
    ASSERT_NE(effect, nullptr);
    const D3DXHANDLE world = effect->GetParameterByName(nullptr, "WORLD");
    ASSERT_NE(world, nullptr);
    // Compares pointers, not characters: the handle is a value of its own and not the name passed
    // in.
    EXPECT_NE(world, "WORLD");
    EXPECT_EQ(effect->GetParameterByName(nullptr, "world"), nullptr);  // names match exactly
    EXPECT_EQ(effect->GetParameterByName(nullptr, "missing"), nullptr);

    // Never set: zeros and a null texture.
    D3DXMATRIX m;
    // Filling with 0xFF bytes makes each float a NaN, so the zeros read back must have been
    // written by GetMatrix.
    std::memset(&m, 0xFF, sizeof(m));
    ASSERT_EQ(effect->GetMatrix(world, &m), D3D_OK);
    for (float value : m.m[0]) EXPECT_EQ(value, 0.0f);
    // A non-null dummy, so that null afterwards is known to come from the effect.
    IDirect3DBaseTexture9* texture = reinterpret_cast<IDirect3DBaseTexture9*>(uintptr_t(1));
    ASSERT_EQ(effect->GetTexture("tex", &texture), D3D_OK);
    EXPECT_EQ(texture, nullptr);

    // A handle and the name reach the same parameter.
    D3DXMATRIX set{};
    // Only _41 is non-zero. That marks the stored matrix, and the zero in _11 serves as a second
    // marker further down.
    set._41 = 3.0f;
    ASSERT_EQ(effect->SetMatrix("WORLD", &set), D3D_OK);
    ASSERT_EQ(effect->GetMatrix(world, &m), D3D_OK);
    EXPECT_EQ(m._41, 3.0f);

    // The wrong type or an unknown name fails and changes nothing.
    const D3DXVECTOR4 v{1, 2, 3, 4};
    // WORLD is a MATRIX and tint a VECTOR, so these calls fail on type, whether the parameter is
    // given by handle or by name. The last two fail because the name is unknown or null.
    EXPECT_EQ(effect->SetVector(world, &v), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetInt("WORLD", 5), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetMatrix("tint", &set), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetTexture("WORLD", nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetVector("nothing", &v), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetMatrix(nullptr, &set), D3DERR_INVALIDCALL);
    ASSERT_EQ(effect->GetMatrix(world, &m), D3D_OK);
    EXPECT_EQ(m._41, 3.0f);
    // The refused SetVector would have put 1 here if it had written its first component into the
    // matrix.
    EXPECT_EQ(m._11, 0.0f);

    ASSERT_EQ(effect->SetVector("tint", &v), D3D_OK);
    D3DXVECTOR4 back{};
    ASSERT_EQ(effect->GetVector("tint", &back), D3D_OK);
    EXPECT_EQ(back.w, 4.0f);
    EXPECT_EQ(effect->Release(), 0u);
}

// Integers and booleans share one DWORD parameter type. The test reads each value through the
// other's getter, then follows both into device states.
TEST_F(EffectTest, DwordParametersTakeIntsAndBools) {
    ID3DXEffect* effect = Make(
        "DWORD coord; DWORD blend; technique T { pass P {\n"
        " TexCoordIndex[1] = <coord>;\n AlphaBlendEnable = <blend>;\n } }");
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->SetInt("coord", 1), D3D_OK);
    // A boolean is normalised when stored, so GetInt below reads 1 and not 7.
    ASSERT_EQ(effect->SetBool("blend", 7), D3D_OK);  // stored as 1
    INT n = 0;
    ASSERT_EQ(effect->GetInt("blend", &n), D3D_OK);
    EXPECT_EQ(n, 1);
    BOOL b = FALSE;
    // The conversion also works the other way: an integer 1 reads back as TRUE.
    ASSERT_EQ(effect->GetBool("coord", &b), D3D_OK);
    EXPECT_EQ(b, TRUE);
    // A float is refused by a DWORD parameter and not converted, so the coordinate index is still
    // 1 when the pass applies it.
    EXPECT_EQ(effect->SetFloat("coord", 1.0f), D3DERR_INVALIDCALL);

    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), 1u);
    EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), 1u);
    // A later Set takes effect at the next Pass.
    ASSERT_EQ(effect->SetBool("blend", FALSE), D3D_OK);
    // The effect is still open here. Setting a parameter is allowed between Begin and End, but the
    // device changes only when a pass is applied again.
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), 0u);
    ASSERT_EQ(effect->End(), D3D_OK);
    EXPECT_EQ(effect->Release(), 0u);
}

// An integer bias n, held to 0 to 16, becomes a depth bias of -n / 65536. A larger bias therefore
// pulls the geometry nearer.
TEST_F(EffectTest, ZbiasFromAParameterIsTheOlderIntegerBias) {
    ID3DXEffect* effect = Make(
        "DWORD bias; VECTOR fbias; technique T { pass P { Zbias = <bias>; } }\n"
        "technique V { pass P { Zbias = <fbias>; } }");
    ASSERT_NE(effect, nullptr);
    // 4 gives -4/65536. 40 is cut to 16 and gives -16/65536, and -3 is raised to 0.
    const struct {
        INT bias;
        float depthBias;
    } cases[] = {
        {4, -4.0f / 65536.0f}, {0, 0.0f}, {40, -16.0f / 65536.0f}, {-3, 0.0f}};  // held to 0 .. 16
    UINT passes = 0;
    for (const auto& c : cases) {
        ASSERT_EQ(effect->SetInt("bias", c.bias), D3D_OK);
        ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
        ASSERT_EQ(effect->Pass(0), D3D_OK);
        // The render state carries the bits of a float in a DWORD, so they are reinterpreted and
        // not converted numerically.
        EXPECT_EQ(std::bit_cast<float>(Render(D3DRS_DEPTHBIAS)), c.depthBias) << c.bias;
        ASSERT_EQ(effect->End(), D3D_OK);
    }
    // For a VECTOR parameter the first component supplies the bias, so 2.0 here gives -2/65536.
    const D3DXVECTOR4 two{2.0f, 0, 0, 0};
    ASSERT_EQ(effect->SetVector("fbias", &two), D3D_OK);
    // The technique is changed only after End, since SetTechnique is refused while the effect is
    // open.
    ASSERT_EQ(effect->SetTechnique("V"), D3D_OK);
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(std::bit_cast<float>(Render(D3DRS_DEPTHBIAS)), -2.0f / 65536.0f);
    ASSERT_EQ(effect->End(), D3D_OK);
    EXPECT_EQ(effect->Release(), 0u);
}

// Three kinds of state are followed through Begin, Pass and End: those the pass sets, one the
// application set before Begin and one it set in between.
TEST_F(EffectTest, PassSetsItsStatesAndEndRestoresThem) {
    ID3DXEffect* effect = Make(kZPass);
    ASSERT_NE(effect, nullptr);
    // The pass writes 0 to this state, so a value of 1 after End can only come from restoring.
    // Alpha testing is not named by the pass and must stay on throughout.
    ASSERT_EQ(device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE), D3D_OK);
    // Read from the device and not assumed, so the check after End does not depend on the default
    // cull mode.
    const DWORD cullBefore = Render(D3DRS_CULLMODE);

    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 1u);
    // A state no pass names, set between Begin and Pass, stays in force and survives End.
    ASSERT_EQ(device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE), D3D_OK);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(Render(D3DRS_TWOSIDEDSTENCILMODE), 1u);
    EXPECT_EQ(Render(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    EXPECT_EQ(Render(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(Render(D3DRS_COLORWRITEENABLE), 0u);
    EXPECT_EQ(Render(D3DRS_STENCILZFAIL), DWORD(D3DSTENCILOP_INCR));
    EXPECT_EQ(Render(D3DRS_CCW_STENCILZFAIL), DWORD(D3DSTENCILOP_DECR));
    EXPECT_EQ(Render(D3DRS_CCW_STENCILFUNC), DWORD(D3DCMP_ALWAYS));
    EXPECT_EQ(Render(D3DRS_CLIPPLANEENABLE), 0u);
    // Replace was set after Begin and the pass does not mention this state, so applying the pass
    // must not reset it.
    EXPECT_EQ(Render(D3DRS_STENCILPASS), DWORD(D3DSTENCILOP_REPLACE));
    EXPECT_EQ(Render(D3DRS_ALPHATESTENABLE), DWORD(TRUE));
    ASSERT_EQ(effect->End(), D3D_OK);

    // From here on, states named by the pass must hold their values from before Begin.
    EXPECT_EQ(Render(D3DRS_TWOSIDEDSTENCILMODE), 0u);
    EXPECT_EQ(Render(D3DRS_CULLMODE), cullBefore);
    EXPECT_EQ(Render(D3DRS_ZWRITEENABLE), DWORD(TRUE));
    EXPECT_EQ(Render(D3DRS_COLORWRITEENABLE), 0xFu);
    EXPECT_EQ(Render(D3DRS_STENCILZFAIL), DWORD(D3DSTENCILOP_KEEP));
    EXPECT_EQ(Render(D3DRS_CLIPPLANEENABLE), 1u);
    // Restoring covers only what the technique names. Putting back a full snapshot from Begin
    // would lose this value.
    EXPECT_EQ(Render(D3DRS_STENCILPASS), DWORD(D3DSTENCILOP_REPLACE));
    EXPECT_EQ(Render(D3DRS_ALPHATESTENABLE), DWORD(TRUE));
    EXPECT_EQ(effect->Release(), 0u);
}

// T1 is used because it has two passes, which allows a check of what one pass leaves for the next
// as well as of the call order.
TEST_F(EffectTest, PassesAndBeginFailWhenOutOfOrder) {
    ID3DXEffect* effect = Make(kZPass);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->SetTechnique("T1"), D3D_OK);
    EXPECT_EQ(effect->Pass(0), D3DERR_INVALIDCALL);  // outside Begin
    EXPECT_EQ(effect->End(), D3DERR_INVALIDCALL);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 2u);
    // An arbitrary value that shows the refused Begin does not write the pass count.
    UINT again = 77;
    EXPECT_EQ(effect->Begin(&again, 0), D3DERR_INVALIDCALL);  // already open
    EXPECT_EQ(again, 77u);
    // The technique is fixed while the effect is open, so the pass numbers below still refer to
    // T1.
    EXPECT_EQ(effect->SetTechnique("T0"), D3DERR_INVALIDCALL);

    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(Render(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    ASSERT_EQ(effect->Pass(1), D3D_OK);
    EXPECT_EQ(Render(D3DRS_CULLMODE), DWORD(D3DCULL_CW));
    EXPECT_EQ(Render(D3DRS_STENCILZFAIL), DWORD(D3DSTENCILOP_DECR));
    EXPECT_EQ(Render(D3DRS_STENCILENABLE), DWORD(TRUE));  // pass 1 leaves pass 0's state
    // Valid pass numbers are 0 and 1. The refused call applies nothing, so the cull mode from pass
    // 1 is still in force.
    EXPECT_EQ(effect->Pass(2), D3DERR_INVALIDCALL);
    EXPECT_EQ(Render(D3DRS_CULLMODE), DWORD(D3DCULL_CW));
    ASSERT_EQ(effect->End(), D3D_OK);
    EXPECT_EQ(Render(D3DRS_STENCILENABLE), DWORD(FALSE));
    // End closes the effect, so a pass is refused again, and the restored cull mode below shows
    // that it changed nothing.
    EXPECT_EQ(effect->Pass(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(Render(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));  // the default, restored
    EXPECT_EQ(effect->Release(), 0u);
}

// What a pass of kShaded binds, and what End leaves, for each save flag, one effect
// taking the flags in turn (and the first again, after the others).
TEST_F(EffectTest, BeginSavesTexturesShadersAndConstantsAsFlagsSay) {
    // The expected results after End for one flag value. Shader constants follow the same
    // expectation as the shaders.
    struct Case {
        DWORD flags;
        bool restoresTexture;
        bool restoresShaders;
    };
    // The repeated rows show that flags belong to a single Begin and do not carry over to the next
    // one.
    const Case cases[] = {
        {0, true, true},
        {D3DXFX_DONOTSAVESHADERSTATE, true, false},
        {D3DXFX_DONOTSAVESTATE, false, false},
        {0, true, true},
        {D3DXFX_DONOTSAVESHADERSTATE, true, false},
    };
    ID3DXEffect* effect = Make(kShaded);
    ASSERT_NE(effect, nullptr);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.flags);
        // Two different textures tell the results apart: own is what the pass binds, before is
        // what End must put back when state is saved.
        IDirect3DTexture9* own = SolidTexture(0xFF00FF00);
        IDirect3DTexture9* before = SolidTexture(0xFFFF0000);
        ASSERT_EQ(effect->SetTexture("tex", own), D3D_OK);
        D3DXMATRIX world{};
        // Element [row][column] holds 4 * row + column, so each value tells where it came from and
        // a transposed upload is visible.
        for (int i = 0; i < 16; ++i) world.m[i / 4][i % 4] = float(i);
        ASSERT_EQ(effect->SetMatrix("WORLD", &world), D3D_OK);
        ASSERT_EQ(device->SetTexture(0, before), D3D_OK);
        // Fills c0 and c1 with a value that differs from the matrix elements checked below, so
        // restored and overwritten registers cannot be confused.
        const float nines[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        ASSERT_EQ(device->SetVertexShaderConstantF(0, nines, 2), D3D_OK);

        UINT passes = 0;
        ASSERT_EQ(effect->Begin(&passes, row.flags), D3D_OK);
        ASSERT_EQ(effect->Pass(0), D3D_OK);
        EXPECT_EQ(BoundTexture(0), own);
        EXPECT_NE(BoundVertexShader(), nullptr);
        EXPECT_NE(BoundPixelShader(), nullptr);
        float registers[16] = {};
        ASSERT_EQ(device->GetVertexShaderConstantF(0, registers, 4), D3D_OK);
        // One column of the matrix per register.
        EXPECT_EQ(registers[0], 0.0f);
        // c0 holds column 0 of the matrix: 0, 4, 8, 12. c1 starts column 1, so its first value is
        // 1.
        EXPECT_EQ(registers[1], 4.0f);
        EXPECT_EQ(registers[3], 12.0f);
        EXPECT_EQ(registers[4], 1.0f);
        EXPECT_EQ(registers[15], 15.0f);
        ASSERT_EQ(effect->End(), D3D_OK);

        // Without saving, End leaves the texture that the pass bound.
        EXPECT_EQ(BoundTexture(0),
                  row.restoresTexture ? static_cast<IDirect3DBaseTexture9*>(before) : own);
        EXPECT_EQ(BoundVertexShader() == nullptr, row.restoresShaders);
        EXPECT_EQ(BoundPixelShader() == nullptr, row.restoresShaders);
        ASSERT_EQ(device->GetVertexShaderConstantF(0, registers, 1), D3D_OK);
        // 9 is the value from before Begin; 4 is the second element of the matrix column left in
        // c0.
        EXPECT_EQ(registers[1], row.restoresShaders ? 9.0f : 4.0f);

        // Rows that do not restore leave the effect's bindings on the device. Clearing them lets
        // the next row read a null shader after End as proof of restoring.
        ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
        ASSERT_EQ(device->SetVertexShader(nullptr), D3D_OK);
        ASSERT_EQ(device->SetPixelShader(nullptr), D3D_OK);
        own->Release();
        before->Release();
    }
    EXPECT_EQ(effect->Release(), 0u);
}

// Two passes set vertex registers c2 to c5, c0 and c7 (c2 twice) and pixel registers
// c1 to c2 and c4. End gives each of those back the value it had at Begin, and
// leaves what the application set between Begin and End in the registers no pass
// names.
TEST_F(EffectTest, EndRestoresEveryConstantRegisterThePassesSetAndNoOther) {
    // The register sets have gaps on purpose: c1 and c6 for vertices and c3 for pixels lie between
    // registers that are set. Saving one continuous range would overwrite them at End.
    ID3DXEffect* effect = Make(
        "MATRIX M;\n"
        "TECHNIQUE T\n"
        "{\n"
        "  PASS P0\n"
        "  {\n"
        "    VertexShaderConstant4[2] = <M>;\n"
        "    PixelShaderConstant2[1] = {1, 1, 1, 1, 2, 2, 2, 2};\n"
        "  }\n"
        "  PASS P1\n"
        "  {\n"
        "    VertexShaderConstant1[0] = {3, 3, 3, 3};\n"
        "    VertexShaderConstant1[2] = {4, 4, 4, 4};\n"
        "    VertexShaderConstant1[7] = {5, 5, 5, 5};\n"
        "    PixelShaderConstant1[4] = {6, 6, 6, 6};\n"
        "  }\n"
        "}\n");
    ASSERT_NE(effect, nullptr);
    // Each count reaches one register past the highest one set, c7 and c4, so a restore that runs
    // too far is noticed as well.
    constexpr UINT kVertexRegisters = 9, kPixelRegisters = 6;
    // Numbers the components consecutively from base, so each register has distinct contents.
    // Vertex c2, for example, starts as 108 to 111.
    auto registers = [](float base, UINT count) {
        std::vector<float> values(4 * count);
        for (size_t i = 0; i < values.size(); ++i) values[i] = base + float(i);
        return values;
    };
    const std::vector<float> vertex = registers(100, kVertexRegisters);
    const std::vector<float> pixel = registers(200, kPixelRegisters);
    ASSERT_EQ(device->SetVertexShaderConstantF(0, vertex.data(), kVertexRegisters), D3D_OK);
    ASSERT_EQ(device->SetPixelShaderConstantF(0, pixel.data(), kPixelRegisters), D3D_OK);

    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    // This pass writes c2 a second time. End must still give back 108 to 111 and not the matrix
    // values left by the first pass.
    ASSERT_EQ(effect->Pass(1), D3D_OK);
    const float app[4] = {-1, -1, -1, -1};
    // Exactly the registers within the range read back that neither pass sets. The next line does
    // the same for the pixel registers.
    for (UINT r : {1u, 6u, 8u}) ASSERT_EQ(device->SetVertexShaderConstantF(r, app, 1), D3D_OK);
    for (UINT r : {0u, 3u, 5u}) ASSERT_EQ(device->SetPixelShaderConstantF(r, app, 1), D3D_OK);
    ASSERT_EQ(effect->End(), D3D_OK);

    // Takes the initial values by copy and overwrites the four floats of each register that the
    // application set; the others must match their values at Begin.
    auto expected = [&](std::vector<float> values, std::initializer_list<UINT> set_by_app) {
        for (UINT r : set_by_app) std::fill_n(values.begin() + 4 * r, 4, -1.0f);
        return values;
    };
    std::vector<float> got(4 * kVertexRegisters);
    ASSERT_EQ(device->GetVertexShaderConstantF(0, got.data(), kVertexRegisters), D3D_OK);
    EXPECT_EQ(got, expected(vertex, {1, 6, 8}));
    got.assign(4 * kPixelRegisters, 0.0f);
    ASSERT_EQ(device->GetPixelShaderConstantF(0, got.data(), kPixelRegisters), D3D_OK);
    EXPECT_EQ(got, expected(pixel, {0, 3, 5}));
    EXPECT_EQ(effect->Release(), 0u);
}

// Reference counts and the number of live managed textures show when the effect takes its
// reference and when it lets go.
TEST_F(EffectTest, TheEffectHoldsItsOwnTextureReferences) {
    ID3DXEffect* effect = Make(kShaded);
    ASSERT_NE(effect, nullptr);
    IDirect3DTexture9* texture = SolidTexture(0xFF0000FF);
    ASSERT_EQ(effect->SetTexture("tex", texture), D3D_OK);
    ASSERT_EQ(effect->SetTexture("tex", texture), D3D_OK);  // the same one again
    // Gives up the test's own reference. Exactly one remains although the texture was set twice,
    // so setting it again must not add another.
    EXPECT_EQ(texture->Release(), 1u);                      // the effect's reference remains
    EXPECT_EQ(device_testing::live_objects(D3DPOOL_MANAGED), 1u);

    ASSERT_EQ(effect->SetTechnique("FIXED"), D3D_OK);
    UINT passes = 0;
    // With saving off, End does not rebind an earlier texture, so stage 0 stays as the last pass
    // left it.
    ASSERT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(BoundTexture(0), texture);
    // Null clears the parameter: the reference goes and the pass binds no texture.
    ASSERT_EQ(effect->SetTexture("tex", nullptr), D3D_OK);
    // Clearing the parameter does not touch the device; stage 0 is emptied only when the pass is
    // applied again.
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    EXPECT_EQ(BoundTexture(0), nullptr);
    ASSERT_EQ(effect->End(), D3D_OK);
    // With both the parameter and the stage cleared, nothing keeps the texture alive, even though
    // the effect still exists.
    EXPECT_EQ(device_testing::live_objects(D3DPOOL_MANAGED), 0u);
    EXPECT_EQ(effect->Release(), 0u);
}

// Such a text is accepted and its parameters work, while anything that needs a technique finds
// nothing or is refused.
TEST_F(EffectTest, ATextWithoutTechniquesMakesAnEffectWithoutTechniques) {
    ID3DXEffect* effect = Make("// parameters only\nTEXTURE tex;\nDWORD mode;\nMATRIX m;\n");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->SetInt("mode", 3), D3D_OK);
    EXPECT_EQ(effect->GetTechniqueByName("T0"), nullptr);
    EXPECT_EQ(effect->GetCurrentTechnique(), nullptr);
    // A non-null dummy: finding no technique counts as success, so the null written here is the
    // only sign of it.
    D3DXHANDLE next = "stale";
    EXPECT_TRUE(SUCCEEDED(effect->FindNextValidTechnique(nullptr, &next)));
    EXPECT_EQ(next, nullptr);
    UINT passes = 5;
    EXPECT_EQ(effect->Begin(&passes, 0), D3DERR_INVALIDCALL);
    // The refused Begin leaves the caller's count as it was.
    EXPECT_EQ(passes, 5u);
    EXPECT_EQ(effect->Pass(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->Release(), 0u);
}

// Selection works by name or by handle, and a refused selection keeps the current technique.
TEST_F(EffectTest, TechniquesByNameAndHandle) {
    ID3DXEffect* effect = Make(kZPass);
    ASSERT_NE(effect, nullptr);
    const D3DXHANDLE t0 = effect->GetTechniqueByName("T0");
    const D3DXHANDLE t1 = effect->GetTechniqueByName("T1");
    ASSERT_NE(t0, nullptr);
    ASSERT_NE(t1, nullptr);
    // Technique names are case-sensitive, as parameter names are.
    EXPECT_EQ(effect->GetTechniqueByName("t1"), nullptr);
    EXPECT_EQ(effect->GetCurrentTechnique(), t0);  // the first after creation
    ASSERT_EQ(effect->SetTechnique("T1"), D3D_OK);
    EXPECT_EQ(effect->GetCurrentTechnique(), t1);
    // Neither null nor an unknown name falls back to the first technique; T1 stays current.
    EXPECT_EQ(effect->SetTechnique(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetTechnique("T9"), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->GetCurrentTechnique(), t1);
    ASSERT_EQ(effect->SetTechnique(t0), D3D_OK);
    EXPECT_EQ(effect->GetCurrentTechnique(), t0);
    // A handle of the other kind is refused, not read as a name.
    const D3DXHANDLE matrix = effect->GetParameterByName(nullptr, "WorldViewProj");
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(effect->SetTechnique(matrix), D3DERR_INVALIDCALL);
    const D3DXMATRIX m{};
    // The same rule in the other direction: a technique handle does not pass for a parameter.
    EXPECT_EQ(effect->SetMatrix(t1, &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->Release(), 0u);
}

// Techniques a device cannot run are skipped, in text order, and refused by ValidateTechnique.
TEST_F(EffectTest, FindNextValidTechniqueSkipsWhatTheDeviceCannotRun) {
    // Each technique but the last needs a feature that one of the profiles below takes away, in
    // the same order. PLAIN uses only stage 0 and runs on all of them.
    constexpr char kChoices[] =
        "TEXTURE a;\n"
        "technique PS { pass P { PixelShader = asm { ps.1.4\n mov r0, v0\n }; } }\n"
        "technique TWOSIDED { pass P { TwoSidedStencilMode = True; } }\n"
        "technique DOT3 { pass P { ColorOp[0] = DotProduct3; } }\n"
        "technique STAGES { pass P { Texture[1] = <a>; ColorOp[1] = Modulate; } }\n"
        "technique PLAIN { pass P { ColorOp[0] = Modulate; } }\n";
    struct Case {
        const char* profile;
        device_testing::Profile settings;
        const char* first;
    };
    // The profiles build on each other, each copying the one before and removing one more feature.
    // The first technique that can run therefore moves down the text by one place per row.
    device_testing::Profile noPixelShaders;
    noPixelShaders.no_pixel_shaders = true;
    device_testing::Profile noTwoSided = noPixelShaders;
    noTwoSided.no_two_sided_stencil = true;
    device_testing::Profile noDot3 = noTwoSided;
    noDot3.removed_texture_ops = D3DTEXOPCAPS_DOTPRODUCT3;
    device_testing::Profile oneStage = noDot3;
    oneStage.one_texture_stage = true;
    const Case cases[] = {
        {"full", device_testing::Profile{}, "PS"},
        {"no pixel shaders", noPixelShaders, "TWOSIDED"},
        {"no two-sided stencil", noTwoSided, "DOT3"},
        {"no dot3", noDot3, "STAGES"},
        {"one stage", oneStage, "PLAIN"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.profile);
        // Must come before Make, so that the effect is judged against this row's capabilities.
        create(row.settings);
        ID3DXEffect* effect = Make(kChoices);
        ASSERT_NE(effect, nullptr);
        D3DXHANDLE found = nullptr;
        ASSERT_EQ(effect->FindNextValidTechnique(nullptr, &found), D3D_OK);
        EXPECT_EQ(found, effect->GetTechniqueByName(row.first));
        EXPECT_EQ(effect->ValidateTechnique(row.first), D3D_OK);
        EXPECT_EQ(effect->ValidateTechnique("PLAIN"), D3D_OK);
        // PS can run only under the full profile; in the other rows pixel shaders are absent.
        if (std::string(row.first) != "PS") {
            EXPECT_TRUE(FAILED(effect->ValidateTechnique("PS")));
        }
        // The search starts after the technique given.
        ASSERT_EQ(effect->FindNextValidTechnique("STAGES", &found), D3D_OK);
        // STAGES serves as a starting point even on the profile where it cannot run itself.
        EXPECT_EQ(found, effect->GetTechniqueByName("PLAIN"));
        D3DXHANDLE none = "stale";
        // PLAIN is the last technique, so the search succeeds and yields null without wrapping
        // round to the start.
        EXPECT_TRUE(SUCCEEDED(effect->FindNextValidTechnique("PLAIN", &none)));
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(effect->Release(), 0u);
    }
}

// Without pixel shaders T0 cannot run but FIXED can, which separates creating an effect and
// choosing a technique from actually starting one.
TEST_F(EffectTest, InvalidTechniqueCannotBegin) {
    device_testing::Profile profile;
    profile.no_pixel_shaders = true;
    create(profile);
    ID3DXEffect* effect = Make(kShaded);
    ASSERT_NE(effect, nullptr);  // the effect stands; only its technique is out
    // Selecting does not check the device's capabilities; the failure comes at Begin.
    EXPECT_EQ(effect->SetTechnique("T0"), D3D_OK);
    UINT passes = 0;
    EXPECT_TRUE(FAILED(effect->Begin(&passes, 0)));
    ASSERT_EQ(effect->SetTechnique("FIXED"), D3D_OK);
    // The failed Begin did not leave the effect open, otherwise this one and the SetTechnique
    // before it would be refused.
    EXPECT_EQ(effect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(effect->End(), D3D_OK);
    EXPECT_EQ(effect->Release(), 0u);
}

// Walks through a recovery whose first Reset fails, so OnLostDevice is called twice before the
// single OnResetDevice that follows the loss.
TEST_F(EffectTest, SurvivesDeviceLossAndRepeatedRecovery) {
    ID3DXEffect* effect = Make(kShaded);
    ASSERT_NE(effect, nullptr);
    IDirect3DTexture9* texture = SolidTexture(0xFF808080);
    ASSERT_EQ(effect->SetTexture("tex", texture), D3D_OK);
    ASSERT_EQ(effect->SetTechnique("FIXED"), D3D_OK);

    EXPECT_EQ(effect->OnResetDevice(), D3D_OK);  // without a loss: harmless
    device_testing::lose_device(device);
    EXPECT_EQ(effect->OnLostDevice(), D3D_OK);
    device_testing::end_device_loss(device);
    // Makes the first Reset fail even though the loss has ended, which forces the application's
    // recovery to start over.
    device_testing::fail_next_reset(device);
    EXPECT_TRUE(FAILED(device->Reset(&params)));
    // The effect has already released what it had to, so a second call with no reset in between
    // must also succeed.
    EXPECT_EQ(effect->OnLostDevice(), D3D_OK);  // the recovery runs again
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(effect->OnResetDevice(), D3D_OK);

    // Parameters, textures and the current technique are kept.
    EXPECT_EQ(effect->GetCurrentTechnique(), effect->GetTechniqueByName("FIXED"));
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(effect->Pass(0), D3D_OK);
    // The texture was set before the loss and not again since, so the parameter kept it through
    // both attempts.
    EXPECT_EQ(BoundTexture(0), texture);
    EXPECT_EQ(Stage(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    ASSERT_EQ(effect->End(), D3D_OK);
    // Nothing was bound to stage 0 at Begin, so restoring leaves it empty.
    EXPECT_EQ(BoundTexture(0), nullptr);
    texture->Release();
    EXPECT_EQ(effect->Release(), 0u);
}

// A loss between Begin and End must drop the saved bindings, or their references would outlive the
// loss.
TEST_F(EffectTest, LossDuringBeginLetsGoOfTheSavedState) {
    ID3DXEffect* effect = Make(kShaded);
    ASSERT_NE(effect, nullptr);
    IDirect3DTexture9* texture = SolidTexture(0xFF808080);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);  // saves stage 0's texture
    // Besides letting go of the saved state, this closes the effect, which is why the End below is
    // refused.
    EXPECT_EQ(effect->OnLostDevice(), D3D_OK);
    EXPECT_EQ(effect->End(), D3DERR_INVALIDCALL);
    // Takes away the device's own binding, so the count of 0 on the next line shows that the
    // effect holds no reference either.
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(effect->Release(), 0u);
}

// AddRef and Release return the new count, which is used here to read the totals directly.
TEST_F(EffectTest, ReferencesCountAndHoldTheDevice) {
    ID3DXEffect* effect = Make(kShaded);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->AddRef(), 2u);
    EXPECT_EQ(effect->Release(), 1u);
    // The effect adds exactly one device reference, however many passes and shaders its text has.
    EXPECT_EQ(device->AddRef(), 3u);  // the application's, the effect's, this one
    device->Release();
    EXPECT_EQ(effect->Release(), 0u);
}

}  // namespace
}  // namespace d3dx9_test
