// The ten shadow-volume effects. Their vertex shaders push the vertices on one
// side of the light away from it by Len, so that the stretched mesh is the
// volume, and their passes count the volume's faces into the stencil buffer
// while colour (blended ZERO, ONE) and depth (not written) stay as they were.
//   z-pass: faces in front of the scene count, in one two-sided pass (T0) or
//           one pass per winding (T1); the NEAR effects also move vertices in
//           front of the near plane onto a plane just beyond it.
//   z-fail: faces behind the scene count, one pass per winding.
// The W effects scale each vertex's push by the weight in set 0's x; the MORPH
// effects first blend stream 0 with stream 1.
//
// The ten texts share their passes' common states and most of their shaders,
// so each is written once, on first use, from the shape of its effect.
#include <algorithm>
#include <array>
#include <string>

#include "render/builtin_effect_texts.h"

namespace {

// How the shader forms the world-space position P (r0) and normal N (r1).
enum class Blend {
    None,         // p and n of stream 0 only
    ObjectSpace,  // p and n blended component by component by Interpolant, then transformed
    WorldSpace,   // both streams transformed, then blended by Interpolant.x
};

// How a z-pass effect's passes count faces, as effect-text values.
struct ZPassCounting {
    const char* pass;     // T0: STENCILPASS (clockwise faces)
    const char* ccwPass;  // T0: CCW_STENCILPASS
    const char* cull[2];  // T1 "P0", "P1"
    const char* passOp[2];
    bool zFuncLess[3];   // ZFUNC LESS in T0 "P0", T1 "P0", T1 "P1"
    bool clipPlanesOff;  // CLIPPLANEENABLE 0 in every pass
};

// How a z-fail effect's two passes count faces.
struct ZFailCounting {
    const char* cull[2];  // "P0", "P1"
    const char* zFail[2];
};

struct EffectShape {
    BuiltinEffect slot;
    std::string_view parameters;  // the declarations, in the effect's order
    Blend blend;
    bool extrudeFacingAway;  // e = 1 where dot(D, N) >= 0, instead of < 0
    bool weighted;           // e x the weight in set 0's x
    bool nearClamp;          // vertices in front of the plane at ZNear projected onto it
    bool zPass;              // binds matView and counts by z-pass
    int lengthRegister;      // the register of Len
    int zeroRegister;        // the register holding (0, 0, 0, 0)
    ZPassCounting zPassCounting;
    ZFailCounting zFailCounting;
};

// The two static NEAR effects set ZFUNC LESS and CLIPPLANEENABLE 0 in every
// pass, FX_SHADOW_ZPASS_W sets ZFUNC in T1 "P1" only, FX_SHADOW_ZPASS neither.
constexpr ZPassCounting kZPassNearCounting = {
    "Incr", "Decr", {"Ccw", "Cw"}, {"Decr", "Incr"}, {true, true, true}, true};
constexpr ZPassCounting kZPassWCounting = {
    "Incr", "Decr", {"Ccw", "Cw"}, {"Decr", "Incr"}, {false, false, true}, false};
constexpr ZPassCounting kZPassCounting = {
    "Incr", "Decr", {"Ccw", "Cw"}, {"Decr", "Incr"}, {false, false, false}, false};
// The MORPH pair counts the other way round.
constexpr ZPassCounting kMorphZPassCounting = {
    "Decr", "Incr", {"Cw", "Ccw"}, {"Decr", "Incr"}, {true, true, true}, false};
// The main meshes count clockwise faces up; their companions the other way round.
constexpr ZFailCounting kMainZFail = {{"Ccw", "Cw"}, {"Incr", "Decr"}};
constexpr ZFailCounting kCompanionZFail = {{"Cw", "Ccw"}, {"Incr", "Decr"}};

constexpr std::string_view kZPassNearWParameters = R"(MATRIX matView;
MATRIX matWorld;
MATRIX matViewProj;
MATRIX matProjNearPlane;
VECTOR Light;
VECTOR Len;
VECTOR ZNear;
)";
constexpr std::string_view kZPassNearParameters = R"(MATRIX matWorld;
MATRIX matViewProj;
MATRIX matView;
VECTOR Light;
VECTOR Len;
MATRIX matProjNearPlane;
VECTOR ZNear;
)";
constexpr std::string_view kZPassWParameters = R"(MATRIX matView;
MATRIX matWorld;
MATRIX matViewProj;
MATRIX matProjNearPlane;
VECTOR Light;
VECTOR Len;
)";
constexpr std::string_view kZPassParameters = R"(MATRIX matWorld;
MATRIX matViewProj;
MATRIX matView;
MATRIX matProjNearPlane;
VECTOR Light;
VECTOR Len;
)";
constexpr std::string_view kMorphZPassNearWParameters = R"(MATRIX matView;
MATRIX matWorld;
MATRIX matViewProj;
MATRIX matProjNearPlane;
VECTOR Light;
VECTOR Len;
VECTOR Interpolant;
VECTOR ZNear;
)";
constexpr std::string_view kMorphZPassNearParameters = R"(MATRIX matWorld;
MATRIX matViewProj;
MATRIX matView;
MATRIX matProjNearPlane;
VECTOR Light;
VECTOR Len;
VECTOR Interpolant;
VECTOR ZNear;
)";
constexpr std::string_view kZFailParameters = R"(MATRIX matWorld;
MATRIX matViewProj;
VECTOR Light;
VECTOR Len;
)";
constexpr std::string_view kMorphZFailParameters = R"(MATRIX matWorld;
MATRIX matViewProj;
VECTOR Light;
VECTOR Len;
VECTOR Interpolant;
)";

using enum Blend;

// In the slots' order, from FX_SHADOW_ZPASS_NEAR_W. Columns: slot, parameters,
// blend, extrude facing away, weighted, near clamp, z-pass, Len and zero
// registers, z-pass counting, z-fail counting.
// clang-format off
const EffectShape kShapes[] = {
    {FX_SHADOW_ZPASS_NEAR_W, kZPassNearWParameters, None, false, true, true, true, 10, 9,
     kZPassNearCounting, {}},
    {FX_SHADOW_ZPASS_NEAR, kZPassNearParameters, None, false, false, true, true, 10, 9,
     kZPassNearCounting, {}},
    {FX_SHADOW_ZPASS_W, kZPassWParameters, None, false, true, false, true, 10, 9,
     kZPassWCounting, {}},
    {FX_SHADOW_ZPASS, kZPassParameters, None, false, false, false, true, 10, 9,
     kZPassCounting, {}},
    {FX_SHADOW_MORPH_ZPASS_NEAR_W, kMorphZPassNearWParameters, ObjectSpace, true, true, true, true,
     10, 9, kMorphZPassCounting, {}},
    {FX_SHADOW_MORPH_ZPASS_NEAR, kMorphZPassNearParameters, ObjectSpace, true, false, true, true,
     10, 9, kMorphZPassCounting, {}},
    {FX_SHADOW_ZFAIL_W, kZFailParameters, None, false, true, false, false, 10, 9, {},
     kMainZFail},
    {FX_SHADOW_ZFAIL, kZFailParameters, None, false, false, false, false, 10, 9, {},
     kCompanionZFail},
    {FX_SHADOW_MORPH_ZFAIL_W, kMorphZFailParameters, WorldSpace, false, true, false, false, 10, 9,
     {}, kMainZFail},
    {FX_SHADOW_MORPH_ZFAIL, kMorphZFailParameters, WorldSpace, false, false, false, false, 9, 10,
     {}, kCompanionZFail},
};
// clang-format on

std::string Register(int index) {
    std::string name = "c";  // appended: GCC's -O3 warnings misjudge "c" + std::string
    name += std::to_string(index);
    return name;
}

void Line(std::string& text, int indent, const std::string& line) {
    text.append(std::size_t(indent), ' ');
    text += line;
    text += '\n';
}

// One shader instruction, its comment in the column the others use.
void Step(std::string& shader, std::string code, const char* comment = nullptr) {
    if (comment != nullptr) {
        code.resize(std::max<std::size_t>(code.size() + 1, 28), ' ');
        code += "; ";
        code += comment;
    }
    Line(shader, 12, code);
}

std::string Binding(int index, int count, const std::string& value) {
    return "VertexShaderConstant" + std::to_string(count) + "[" + std::to_string(index) +
           "] = " + value + ";";
}

// Every pass binds the same registers.
std::string ConstantBindings(const EffectShape& e) {
    const std::string zero = "(0.0f,0.0f,0.0f,0.0f)";
    std::string text;
    Line(text, 8, Binding(0, 4, "<matWorld>"));
    Line(text, 8, Binding(4, 4, "<matViewProj>"));
    Line(text, 8, Binding(8, 1, "<Light>"));
    for (int index : {9, 10})
        Line(text, 8, Binding(index, 1, index == e.lengthRegister ? "<Len>" : zero));
    if (e.blend != None) {
        Line(text, 8, Binding(11, 1, "(1.0f,1.0f,1.0f,1.0f)"));
        Line(text, 8, Binding(12, 1, "<Interpolant>"));
    }
    if (e.nearClamp) Line(text, 8, Binding(13, 1, "<ZNear>"));
    if (e.blend == WorldSpace) Line(text, 8, Binding(13, 1, zero));
    if (e.zPass) Line(text, 8, Binding(16, 4, "<matView>"));
    if (e.nearClamp) Line(text, 8, Binding(20, 4, "<matProjNearPlane>"));
    return text;
}

// Steps 1 and 2: P in r0, N in r1.xyz.
void WorldPositionAndNormal(std::string& s, Blend blend) {
    switch (blend) {
        case None:
            Step(s, "m4x4 r0, v0, c0", "P, the position in world space");
            Step(s, "m3x3 r1.xyz, v1, c0", "N, the normal in world space");
            break;
        case ObjectSpace:
            Step(s, "mov r2, c12");
            Step(s, "sub r2, c11, r2", "1 - Interpolant");
            Step(s, "mul r3, v0, r2");
            Step(s, "mad r3, v3, c12, r3", "p, blended in object space");
            Step(s, "mul r4, v1, r2");
            Step(s, "mad r4, v4, c12, r4", "n");
            Step(s, "m4x4 r0, r3, c0", "P");
            Step(s, "m3x3 r1.xyz, r4, c0", "N");
            break;
        case WorldSpace:
            Step(s, "m4x4 r2, v0, c0", "both positions in world space");
            Step(s, "m4x4 r3, v3, c0");
            Step(s, "m3x3 r4.xyz, v1, c0", "and both normals");
            Step(s, "m3x3 r5.xyz, v4, c0");
            Step(s, "mov r6.x, c12.x");
            Step(s, "sub r6.x, c11.x, r6.x", "1 - t");
            Step(s, "mul r0, r2, r6.x");
            Step(s, "mad r0, r3, c12.x, r0", "P, blended in world space");
            Step(s, "mul r1.xyz, r4, r6.x");
            Step(s, "mad r1.xyz, r5, c12.x, r1", "N");
            break;
    }
}

std::string VertexShader(const EffectShape& e) {
    std::string s;
    Step(s, "vs.1.1");
    Step(s, "dcl_position v0");
    Step(s, "dcl_normal v1");
    Step(s, "dcl_texcoord0 v2");
    if (e.blend != None) {
        Step(s, "dcl_position1 v3");
        Step(s, "dcl_normal1 v4");
    }
    WorldPositionAndNormal(s, e.blend);
    Step(s, "sub r7.xyz, r0, c8");
    Step(s, "dp3 r7.w, r7, r7");
    Step(s, "rsq r7.w, r7.w");
    Step(s, "mul r7.xyz, r7, r7.w", "D, from the light to the vertex");
    Step(s, "dp3 r8.x, r7, r1");
    if (e.extrudeFacingAway)
        Step(s, "sge r8.x, r8.x, " + Register(e.zeroRegister) + ".x",
             "e: the normal faces away from the light");
    else
        Step(s, "slt r8.x, r8.x, " + Register(e.zeroRegister) + ".x",
             "e: the normal faces the light");
    if (e.weighted) Step(s, "mul r8.x, r8.x, v2.x", "times the vertex's weight");
    Step(s, "mul r7.xyz, r7, r8.x");
    Step(s, "mad r0.xyz, r7, " + Register(e.lengthRegister) + ", r0", "P + e D Len");
    if (e.nearClamp) {
        // P or its projection onto the plane, chosen by two complementary
        // selectors so that either is kept exactly.
        Step(s, "m4x4 r2, r0, c16", "P in view space");
        Step(s, "slt r3.x, r2.z, c13.z", "1 in front of the plane at ZNear");
        Step(s, "sge r3.y, r2.z, c13.z", "1 behind it");
        Step(s, "m4x4 r4, r0, c20", "P projected from the light onto it");
        Step(s, "mul r0, r0, r3.y");
        Step(s, "mad r0, r4, r3.x, r0");
    }
    Step(s, "m4x4 oPos, r0, c4");
    return s;
}

const std::string_view kCommonStates = R"(        ColorOp[0] = Disable;
        AlphaOp[0] = Disable;
        AlphaBlendEnable = True;
        SrcBlend = Zero;
        DestBlend = One;
        ZWriteEnable = False;
        ShadeMode = Flat;
        StencilEnable = True;
        StencilRef = 1;
        StencilMask = 0xFFFFFFFF;
        StencilWriteMask = 0xFFFFFFFF;
        StencilFunc = Always;
        StencilFail = Keep;
)";

void Pass(std::string& text, const char* name, const std::string& bindings,
          const std::string& states, const std::string& shader) {
    Line(text, 4, std::string("pass ") + name);
    Line(text, 4, "{");
    text += bindings;
    text += '\n';
    text += kCommonStates;
    text += states;
    text += '\n';
    Line(text, 8, "VertexShader =");
    Line(text, 8, "decl");
    Line(text, 8, "{");
    Line(text, 8, "}");
    Line(text, 8, "asm");
    Line(text, 8, "{");
    text += shader;
    Line(text, 8, "};");
    Line(text, 4, "}");
}

void Technique(std::string& text, const char* name) {
    text += '\n';
    text += "technique ";
    text += name;
    text += "\n{\n";
}

std::string State(const char* name, const char* value) {
    return std::string(8, ' ') + name + " = " + value + ";\n";
}

std::string ZPassStates(const ZPassCounting& z, int pass) {
    std::string states;
    if (z.zFuncLess[pass]) states += State("ZFunc", "Less");
    if (z.clipPlanesOff) states += State("ClipPlaneEnable", "0");
    return states;
}

void ZPassTechniques(std::string& text, const EffectShape& e, const std::string& bindings,
                     const std::string& shader) {
    const ZPassCounting& z = e.zPassCounting;
    Technique(text, "T0");
    const std::string twoSided = State("TwoSidedStencilMode", "True") + State("CullMode", "None") +
                                 State("Ccw_StencilFunc", "Always") +
                                 State("Ccw_StencilFail", "Keep") + State("StencilZFail", "Keep") +
                                 State("Ccw_StencilZFail", "Keep") + State("StencilPass", z.pass) +
                                 State("Ccw_StencilPass", z.ccwPass) + ZPassStates(z, 0);
    Pass(text, "P0", bindings, twoSided, shader);
    text += "}\n";
    Technique(text, "T1");
    for (int pass = 0; pass < 2; ++pass) {
        const std::string states = State("CullMode", z.cull[pass]) + State("StencilZFail", "Keep") +
                                   State("StencilPass", z.passOp[pass]) + ZPassStates(z, pass + 1);
        if (pass == 1) text += '\n';
        Pass(text, pass == 0 ? "P0" : "P1", bindings, states, shader);
    }
    text += "}\n";
}

void ZFailTechnique(std::string& text, const EffectShape& e, const std::string& bindings,
                    const std::string& shader) {
    const ZFailCounting& z = e.zFailCounting;
    Technique(text, "T0");
    for (int pass = 0; pass < 2; ++pass) {
        const std::string states = State("ZEnable", "True") + State("StencilPass", "Keep") +
                                   State("CullMode", z.cull[pass]) +
                                   State("StencilZFail", z.zFail[pass]);
        if (pass == 1) text += '\n';
        Pass(text, pass == 0 ? "P0" : "P1", bindings, states, shader);
    }
    text += "}\n";
}

std::string EffectText(const EffectShape& e) {
    std::string text(e.parameters);
    const std::string bindings = ConstantBindings(e);
    const std::string shader = VertexShader(e);
    if (e.zPass)
        ZPassTechniques(text, e, bindings, shader);
    else
        ZFailTechnique(text, e, bindings, shader);
    return text;
}

}  // namespace

std::string_view ShadowEffectText(BuiltinEffect effect) {
    static const std::array<std::string, std::size(kShapes)> kTexts = [] {
        std::array<std::string, std::size(kShapes)> texts;
        for (std::size_t i = 0; i < std::size(kShapes); ++i) texts[i] = EffectText(kShapes[i]);
        return texts;
    }();
    for (std::size_t i = 0; i < std::size(kShapes); ++i)
        if (kShapes[i].slot == effect) return kTexts[i];
    return {};
}
