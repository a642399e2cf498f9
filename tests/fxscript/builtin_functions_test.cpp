// The built-in functions, statement by statement, against their exact lines.
// The feather context gives fade c12, zero c13, one c14, half c15, trigo_cst
// c17, WORLD c0, iPos v0, iPos2 and iWeights v1, iNorm v3, iNorm2 v4, and in
// the pixel shader psone c0, Tex0 t0 and Tex1 t1.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler_fixture.h"

namespace {

using Expected = std::vector<std::string>;

// An aggregate whose last two members have defaults, so a plain vertex shader case gives just
// name, statements and lines. A pixel shader case that should succeed must spell out nullptr for
// error to reach the last member. When error is set, lines is not compared.
struct BuiltinCase {
    const char* name;
    const char* statements;  // separated by ";"
    Expected lines;
    const char* error = nullptr;  // the first message begins with it
    bool pixelShader = false;
};

// Compiles each case in a new context loaded with the feather script, so register numbers do not
// depend on the cases before it.
void RunCases(const BuiltinCase* begin, const BuiltinCase* end) {
    for (const BuiltinCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        EffectScriptCompiler context;
        ScriptOutline outline;
        LoadFeather(context, outline);
        // Set after the script is loaded and before the registers are prepared, so both steps
        // below run in the mode the case asks for.
        context.pixelShaderMode = c->pixelShader;
        std::string text = Block(c->statements);
        // Must see the same text that CompileBlock gets next, since the registers are prepared for
        // the names in this block.
        context.PrepareShaderRegisters(text.c_str());
        LineList lines;
        context.CompileBlock(text.c_str(), lines);
        if (c->error == nullptr) {
            EXPECT_FALSE(context.errors.Failed()) << context.errorText;
            EXPECT_EQ(Lines(lines), c->lines);
        } else {
            // Compares just the beginning, so a message may go on with details the case does not
            // list.
            EXPECT_EQ(std::string(context.errorText).substr(0, std::strlen(c->error)), c->error)
                << context.errorText;
            EXPECT_TRUE(context.ScriptRefused());
        }
    }
}

// In these vertex cases x is r0, so a compiled argument goes to r1 and is computed before the
// instruction that reads it: mul(one+half,fade) adds into r1 first, then multiplies r1 by c12.
TEST(BuiltinFunctionsTest, ProductsDotsAndBlends) {
    const BuiltinCase cases[] = {
        {"mul_x2", "x=mul_x2(one,half)", {"mul_x2 r0,c14,c15"}},
        {"mul_x4", "x=mul_x4(one,half)", {"mul_x4 r0,c14,c15"}},
        {"mul_sat", "x=mul_sat(one,half)", {"mul_sat r0,c14,c15"}},
        {"mul", "x=mul(one,half)", {"mul r0,c14,c15"}},
        {"mul with a compiled argument",
         "x=mul(one+half,fade)",
         {"add r1,c14,c15", "mul r0,r1,c12"}},
        {"a call inside the first argument",
         "x=mul(dot(one,half),fade)",
         {"dp3 r1,c14,c15", "mul r0,r1,c12"}},
        {"dot_sat", "x=dot_sat(one,half)", {"dp3_sat r0,c14,c15"}},
        {"dot", "x=dot(one,half)", {"dp3 r0,c14,c15"}},
        {"dotbx2 puts the bias before the selection",
         "Out=dotbx2(r1,r2.b)",
         {"dp3_x2 r0,r1_bias,-r2_bias.b"},
         nullptr,
         true},
        {"dotofbx2", "Out=dotofbx2(r1.a,r2)", {"dp3_x2 r0,r1_bias.a,-r2_bias"}, nullptr, true},
        {"a dot product's own components need no selection",
         "Out=dotbx2(r1.xyz,r2.rgb)",
         {"dp3_x2 r0,r1_bias,-r2_bias"},
         nullptr,
         true},
        {"lerp", "x=lerp(one,half,fade)", {"lrp r0,c14,c15,c12"}},
        {"lerp_sat is its own function", "x=lerp_sat(one,half,fade)", {"lrp_sat r0,c14,c15,c12"}},
        {"lerp with a compiled last argument",
         "x=lerp(one,half,fade*zero)",
         {"mul r1,c12,c13", "lrp r0,c14,c15,r1"}},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// Pixel shader 1.4 allows a sample at computed coordinates only in its second phase, so the first
// such sample brings the phase marker and later ones must not repeat it. Its texcrd instruction
// writes at most three components, hence the .rgb mask for a whole register.
TEST(BuiltinFunctionsTest, PixelShaderFunctions) {
    // The sample's stage number is also its target register, so sample(0,Tex0) lands in r0 and x,
    // which has r1, needs a mov. With the six registers r0 to r5, stage 5 is the last one.
    const BuiltinCase cases[] = {
        {"coord into a whole register", "r1=coord(Tex1)", {"texcrd r1.rgb,t1"}, nullptr, true},
        {"coord into a masked register", "r1.xy=coord(Tex1)", {"texcrd r1.xy,t1"}, nullptr, true},
        {"a dependent sample starts the second phase once",
         "r1=sample(1,r2.rgb);r3=sample(3,r2.rgb)",
         {"phase", "texld r1,r2.rgb", "texld r3,r2.rgb"},
         nullptr,
         true},
        {"after a phase statement no marker is added",
         "phase;r1=sample(1,r2.rgb)",
         {"phase", "texld r1,r2.rgb"},
         nullptr,
         true},
        {"the sample's register is its stage's, then moved",
         "y=psone;x=sample(0,Tex0)",
         {"mov r0,c0", "texld r0,t0", "mov r1,r0"},
         nullptr,
         true},
        {"a stage past 5", "r1=sample(6,Tex0)", {}, "Error: the sample stage \"6\"", true},
        {"a stage that is no number",
         "r1=sample(a,Tex0)",
         {},
         "Error: the sample stage \"a\"",
         true},
        {"coordinates that are an expression",
         "r1=sample(0,Tex0*psone)",
         {},
         "Error: an argument of sample must be a name or register",
         true},
        {"coord of an expression",
         "r1=coord(Tex0+Tex1)",
         {},
         "Error: an argument of coord must be a name or register",
         true},
        {"phase called as a function",
         "r1=phase(Tex0)",
         {},
         "Error: \"phase(Tex0)\": phase marks",
         true},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// normalise, norme and inv share their first steps. For (0, 3, 4), dp3 gives 25 and rsq gives 0.2;
// inv stops there, normalise multiplies to (0, 0.6, 0.8), and norme takes the reciprocal, 5.
TEST(BuiltinFunctionsTest, ReciprocalsAndScalars) {
    // For floor, expp leaves the fractional part in y, so one component needs two instructions:
    // -1.25 has the fraction 0.75, and -1.25 - 0.75 = -2. A mask such as xz skips the other
    // components. Output registers cannot be read back, so abs works in r0 and moves the result to
    // oPos at the end.
    const BuiltinCase cases[] = {
        {"rsq returns its temporary", "x=rsq(fade)", {"rsq r1,c12.w", "mov r0,r1"}},
        {"rsq of a compiled value",
         "x=rsq(one+half)",
         {"add r0,c14,c15", "rsq r1,r0.w", "mov r0,r1"}},
        {"rsq of a selected component", "x=rsq(fade.x)", {"rsq r1,c12.x", "mov r0,r1"}},
        {"normalise", "x=normalise(iNorm)", {"dp3 r1,v3,v3", "rsq r1,r1.w", "mul r0,v3,r1"}},
        {"norme", "x=norme(iNorm)", {"dp3 r1,v3,v3", "rsq r1,r1.w", "rcp r0,r1.w"}},
        {"inv", "x=inv(iNorm)", {"dp3 r1,v3,v3", "rsq r0,r1.w"}},
        {"rcp writes the destination", "x=rcp(fade)", {"rcp r0,c12.w"}},
        {"rcp of a compiled value", "x=rcp(one+half)", {"add r1,c14,c15", "rcp r0,r1.w"}},
        {"lit", "x=lit(fade)", {"lit r0,c12"}},
        {"log2", "x=log2(fade)", {"log r0,c12"}},
        {"exp2", "x=exp2(fade)", {"exp r0,c12"}},
        {"abs", "x=abs(fade)", {"max r0,c12,-c12"}},
        {"abs of a negated operand", "x=abs(-fade)", {"max r0,-c12,c12"}},
        {"abs of a compiled value", "x=abs(one-half)", {"sub r0,c14,c15", "max r0,r0,-r0"}},
        {"abs into an output works in a temporary",
         "oPos=abs(iPos-one)",
         {"sub r0,v0,c14", "max r0,r0,-r0", "mov oPos,r0"}},
        {"floor of a whole value",
         "x=floor(fade)",
         {"expp r1.y,c12.x", "add r0.x,-r1.y,c12.x", "expp r1.y,c12.y", "add r0.y,-r1.y,c12.y",
          "expp r1.y,c12.z", "add r0.z,-r1.y,c12.z", "expp r1.y,c12.w", "add r0.w,-r1.y,c12.w"}},
        {"floor of a component into a component",
         "x.x=floor(fade.x)",
         {"expp r1.y,c12.x", "add r0.x,-r1.y,c12.x"}},
        {"floor of a component into a whole register",
         "x=floor(fade.x)",
         {"expp r1.y,c12.x", "add r0.x,-r1.y,c12.x", "mov r0.yzw,r0.x"}},
        {"floor of a whole value into a mask",
         "x.xz=floor(fade)",
         {"expp r1.y,c12.x", "add r0.x,-r1.y,c12.x", "expp r1.y,c12.z", "add r0.z,-r1.y,c12.z"}},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// equation builds a plane from a normal and a point: dp3 with the negated point fills r1, then mov
// restores x, y and z and leaves the distance in w. Normal (0, 1, 0) and point (5, 2, 7) give (0,
// 1, 0, -2). plane works on a copy of the point, so setting w does not change p itself.
TEST(BuiltinFunctionsTest, PairsComparisonsAndPlanes) {
    // For sge and slt, a compiled argument may use the destination register only while the other
    // argument does not need it; with x as an operand, the sum goes to r1 so the old x survives. A
    // vertex shader 1.1 instruction can read just one input register, so weights held in iWeights
    // are first copied to temporaries, while constant weights are used directly.
    const BuiltinCase cases[] = {
        {"max writes the destination", "x=max(one,half)", {"max r0,c14,c15"}},
        {"max of two compiled values keeps the first's temporary",
         "x=max(one+half,fade+zero)",
         {"add r1,c14,c15", "add r2,c12,c13", "max r1,r1,r2", "mov r0,r1"}},
        {"min after the second argument",
         "x=min(one,half*fade)",
         {"mul r1,c15,c12", "min r1,c14,r1", "mov r0,r1"}},
        {"nested calls",
         "x=max(min(one,half),fade)",
         {"min r1,c14,c15", "max r1,r1,c12", "mov r0,r1"}},
        {"tgt", "x=tgt(iNorm,fade)", {"dp3 r1,v3,c12", "mad r0,-r1,c12,v3"}},
        {"equation", "n=iNorm;x=equation(n,iPos)", {"mov r0,v3", "dp3 r1,r0,-v0", "mov r1.xyz,r0"}},
        {"equation into its own normal",
         "n=iNorm;n=equation(n,iPos)",
         {"mov r0,v3", "dp3 r1,r0,-v0", "mov r1.xyz,r0", "mov r0,r1"}},
        {"equation of a compiled normal",
         "x=equation(iNorm+fade,iPos)",
         {"add r1,v3,c12", "dp3 r2,r1,-v0", "mov r2.xyz,r1", "mov r0,r2"}},
        {"plane",
         "p=iPos;x=plane(p,fade)",
         {"mov r0,v0", "mov r2,r0", "mov r2.w,c17.z", "dp4 r1,r2,c12"}},
        {"sge", "x=sge(fade,one)", {"sge r0,c12,c14"}},
        {"sge compiles into the destination",
         "x=sge(one+half,fade)",
         {"add r0,c14,c15", "sge r0,r0,c12"}},
        {"sge of two compiled values",
         "x=sge(one+half,fade+zero)",
         {"add r1,c14,c15", "add r0,c12,c13", "sge r0,r1,r0"}},
        {"sge whose second argument is the destination",
         "x=one;x=sge(half+fade,x)",
         {"mov r0,c14", "add r1,c15,c12", "sge r0,r1,r0"}},
        {"slt whose first argument is the destination",
         "x=one;x=slt(x,half+fade)",
         {"mov r0,c14", "add r1,c15,c12", "slt r0,r0,r1"}},
        {"interpolation",
         "x=interpolation(iPos,iPos2,fade.x,fade.y,WORLD)",
         {"mul r1,v0,c12.x", "mad r1,v1,c12.y,r1", "m4x4 r0,r1,c0"}},
        {"interpolation reads one input per instruction",
         "x=interpolation(iPos,iNorm,iWeights.x,iWeights.y,WORLD)",
         {"mov r2,v1.x", "mul r1,v0,r2", "mov r3,v1.y", "mad r1,v3,r3,r1", "m4x4 r0,r1,c0"}},
        {"normal_interpolation",
         "x=normal_interpolation(iNorm,iNorm2,fade.x,fade.y,WORLD)",
         {"mul r1.xyz,v3,c12.x", "mad r1.xyz,v4,c12.y,r1", "m3x3 r0.xyz,r1,c0", "mov r0.w,c17.x"}},
        {"interpolation of an expression",
         "x=interpolation(iPos,iPos2,fade.x*one.x,fade.y,WORLD)",
         {},
         "Error: an argument of interpolation must be a name or register"},
    };
    // m3x3 writes only x, y and z, which is why normal_interpolation ends by setting w from c17.x.
    RunCases(std::begin(cases), std::end(cases));
}

// The variables start with max, lit and phase, so recognising a function by its first letters
// would break them. In max(,one) the count of two is right, and the empty operand is what gets
// refused.
TEST(BuiltinFunctionsTest, NamesMatchWholeAndArgumentsAreCounted) {
    const BuiltinCase cases[] = {
        {"names that begin like built-ins are variables",
         "x=maxValue+tangent;y=litColor*phaseAngle",
         {"add r0,r2,r3", "mul r1,r5,r4"}},
        {"too few arguments", "x=max(one)", {}, "Error: max takes 2 arguments, not 1"},
        {"too many arguments",
         "x=lerp(one,half,fade,zero)",
         {},
         "Error: lerp takes 3 arguments, not 4"},
        {"no argument", "x=rsq()", {}, "Error: rsq takes 1 arguments, not 0"},
        {"an empty argument", "x=max(,one)", {}, "Error: an empty operand"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

}  // namespace
