// The trigonometric expansions: their lines, and the values they compute when
// the layer's device runs them as vertex shaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "platform/testing/device_testing.h"
#include "test_device.h"

namespace {

using Expected = std::vector<std::string>;

// The feather context (trigo_mod c16 to trigo_cst4 c20) with the arcsine
// constant in c21, as the output phase declares it for a script calling asin.
std::vector<std::string> CompileStatements(const std::string& statements, std::string* error) {
    EffectScriptCompiler context;
    ScriptOutline outline;
    LoadFeather(context, outline);
    EXPECT_TRUE(context.DeclareConstant(CopyText("trigo_cst5"), CT_VECTOR));
    // x is assigned first, so the statement's temporaries come after it.
    std::string text = Block("x=iPos;" + statements);
    context.PrepareShaderRegisters(text.c_str());
    LineList lines;
    context.CompileBlock(text.c_str(), lines);
    *error = context.errorText;
    std::vector<std::string> out = Lines(lines);
    // The leading x=iPos gives exactly this one line. It is checked and dropped, so index 0 in the
    // callers is the first line of their own statement.
    EXPECT_EQ(out.front(), "mov r0,v0");
    out.erase(out.begin());
    return out;
}

TEST(TrigFunctionsTest, SineLineByLine) {
    // The sine wraps x into -pi to pi, folds its magnitude about pi/2, sums y - y^3/6 + y^5/120
    // and restores the sign. For x = 4: the fraction of (4 + pi) / 2pi is 0.1366, which scales
    // back to -2.2832; the magnitude is past pi/2, so y = pi - 2.2832 = 0.8584; the series gives
    // 0.7569 and the sign makes it -0.7569, against a true -0.7568.
    std::string error;
    // x is r0, y r1; T1 r2 and T2 r3 are taken after the argument.
    EXPECT_EQ(CompileStatements("y=sin(x)", &error), (Expected{
                                                         "add r3.x,r0.x,c16.x",
                                                         "mul r3.x,r3.x,c16.y",
                                                         "expp r2.y,r3.x",
                                                         "mad r3.w,r2.y,c16.z,-c16.x",
                                                         "sge r3.x,r3.w,c17.x",
                                                         "add r2.y,c17.z,-r3.x",
                                                         "mul r2.x,r3.w,r3.x",
                                                         "mad r2.x,-r3.w,r2.y,r2.x",
                                                         "sge r2.y,r2.x,c17.y",
                                                         "add r2.z,c17.w,-r2.x",
                                                         "add r2.w,c17.z,-r2.y",
                                                         "mul r3.y,r2.x,r2.w",
                                                         "mad r3.y,r2.z,r2.y,r3.y",
                                                         "slt r3.z,r3.w,c17.x",
                                                         "add r3.x,r3.x,-r3.z",
                                                         "mul r2.x,r3.y,r3.y",
                                                         "mul r2.y,r2.x,r3.y",
                                                         "mul r2.z,r2.x,r2.y",
                                                         "mad r2.x,-r2.y,c18.x,r3.y",
                                                         "mad r2.x,r2.z,c18.y,r2.x",
                                                         "mul r1.x,r3.x,r2.x",
                                                         "mov r1.yzw,r1.x",
                                                     }));
    EXPECT_EQ(error, "");
    std::vector<std::string> cosine = CompileStatements("y=cos(x)", &error);
    std::vector<std::string> sine = CompileStatements("y=sin(x)", &error);
    // The comparison below walks sine to cosine's length, so unequal sizes must stop the test
    // here.
    ASSERT_EQ(cosine.size(), sine.size());
    // Adding 3pi/2 (c16.w) where sine adds pi makes the wrapped angle x + pi/2, whose sine is
    // cos(x). For x = 0 the fraction is 0.75, which scales to 4.712, and less pi that is pi/2. No
    // other line has to differ.
    EXPECT_EQ(cosine[0], "add r3.x,r0.x,c16.w");
    EXPECT_TRUE(std::equal(cosine.begin() + 1, cosine.end(), sine.begin() + 1));
}

TEST(TrigFunctionsTest, LineCountsAndLastLines) {
    struct Case {
        const char* function;
        std::size_t lines;  // into a whole register; one fewer into a selected one
        const char* last;   // the last line into "y.x"
    } const cases[] = {
        {"sin", 22, "mul r1.x,r3.x,r2.x"},       {"cos", 22, "mul r1.x,r3.x,r2.x"},
        {"tan", 12, "mad r1.x,c19.z,r2.y,r2.x"}, {"atan", 9, "mad r1.x,c20.z,r2.y,r2.x"},
        {"asin", 9, "mad r1.x,c21.z,r2.y,r2.x"}, {"acos", 10, "add r1.x,c17.y,-r2.x"},
    };
    // Each function is compiled into y and then into y.x. The whole register needs a closing mov
    // to spread x over yzw; the selected one does not, so its last line is the last step of the
    // arithmetic. For acos that step is pi/2 less the arcsine, hence one line more than asin.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        std::string error;
        std::vector<std::string> whole =
            CompileStatements(std::string("y=") + c.function + "(x)", &error);
        EXPECT_EQ(error, "");
        ASSERT_EQ(whole.size(), c.lines);
        EXPECT_EQ(whole.back(), "mov r1.yzw,r1.x");
        std::vector<std::string> selected =
            CompileStatements(std::string("y.x=") + c.function + "(x)", &error);
        ASSERT_EQ(selected.size(), c.lines - 1);
        EXPECT_EQ(selected.back(), c.last);
    }
    // The arcsine series reads its own constant, the arctangent series trigo_cst4.
    std::string error;
    std::vector<std::string> asin = CompileStatements("y=asin(x)", &error);
    EXPECT_EQ(asin[5], "mad r2.x,c21.x,r2.z,r2.x");
    // A compiled argument goes into the destination first.
    std::vector<std::string> product = CompileStatements("y=sin(one*half)", &error);
    // Sine's 22 lines and one mul for the argument. The product sits in r1, the destination, which
    // the expansion can read from because it writes its own result there only near the end.
    ASSERT_EQ(product.size(), 23u);
    EXPECT_EQ(product[0], "mul r1,c14,c15");
    EXPECT_EQ(product[1], "add r3.x,r1.x,c16.x");
    // Without its constant declared, asin is refused rather than given a variable.
    EffectScriptCompiler context;
    ScriptOutline outline;
    // LoadFeather alone stops short of trigo_cst5. Using acos here shows that it depends on the
    // same constant as asin.
    LoadFeather(context, outline);
    LineList lines;
    context.CompileBlock("y=acos(x)\n", lines);
    EXPECT_STREQ(context.errorText, "Error: the compiler's constant trigo_cst5 is not declared");
}

class TrigValues : public TestDevice {};

TEST_F(TrigValues, ExpansionsComputeTheirFunctions) {
    struct Case {
        const char* function;
        double (*reference)(double);
        // The sine series is at its worst at pi/2, where 1.5708 - 0.6460 + 0.0797 = 1.0045, so
        // 0.005 leaves little room. The other four are plain power series with no range reduction,
        // accurate only near zero, so they are tried up to 0.5; the arctangent is off by about
        // 0.0002 there.
        double from, to, tolerance;
    } const cases[] = {
        {"sin", std::sin, -2 * M_PI, 2 * M_PI, 0.005},
        {"cos", std::cos, -2 * M_PI, 2 * M_PI, 0.005},
        {"tan", std::tan, -0.5, 0.5, 0.001},
        {"atan", std::atan, -0.5, 0.5, 0.001},
        {"asin", std::asin, -0.5, 0.5, 0.001},
        {"acos", std::acos, -0.5, 0.5, 0.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // Into an output register the expansion works in a temporary and moves
        // its result out, so this is a whole valid program.
        std::string statement = std::string("oPos=") + c.function + "(iPos.x)";
        std::string error;
        EffectScriptCompiler context;
        ScriptOutline outline;
        LoadFeather(context, outline);
        // Declared for every case, though only asin and acos read it, so that one set of constants
        // below fits all six programs.
        ASSERT_TRUE(context.DeclareConstant(CopyText("trigo_cst5"), CT_VECTOR));
        std::string block = Block(statement);
        LineList lines;
        context.CompileBlock(block.c_str(), lines);
        ASSERT_FALSE(context.errors.Failed()) << context.errorText;
        // The compiled lines carry no header. A vs.1.1 program must declare each input it reads,
        // and the argument iPos.x comes from v0.
        std::string program = "vs.1.1\ndcl_position v0\n";
        for (const std::string& line : Lines(lines)) program += line + "\n";
        IDirect3DVertexShader9* shader = CreateVertexShader(program, &error);
        ASSERT_NE(shader, nullptr) << error << program;

        // The compiled lines name constants by register number only, so the values are placed by
        // hand at the numbers the context gave out. A change in the order of declarations there
        // must be followed here. c16 and c17 serve the wrapping and folding of sine and cosine;
        // c18 to c21 hold the series coefficients.
        device_testing::VertexConstants constants{};
        constants[16] = {3.14159265f, 0.159154943f, 6.28318531f, 4.71238898f};
        constants[17] = {0.0f, 1.57079633f, 1.0f, 3.14159265f};
        constants[18] = {1.0f / 6, 1.0f / 120, 1.0f / 5040, 0.5f};
        constants[19] = {1.0f / 3, 2.0f / 15, 17.0f / 315, 0.1f};
        constants[20] = {-1.0f / 3, 1.0f / 5, -1.0f / 7, 0.25f};
        constants[21] = {1.0f / 6, 3.0f / 40, 5.0f / 112, 0.0f};
        std::vector<device_testing::VertexShaderInputs> inputs;
        constexpr int kSteps = 200;
        // Both ends are included, so there are 201 inputs. For sine, i = 50 gives -2pi + 4pi * 50
        // / 200 = -pi, a point where the wrapping jumps from one end of its range to the other.
        for (int i = 0; i <= kSteps; ++i) {
            device_testing::VertexShaderInputs input{};
            input.v[0][0] = static_cast<float>(c.from + (c.to - c.from) * i / kSteps);
            input.v[0][3] = 1.0f;
            inputs.push_back(input);
        }
        std::vector<device_testing::VertexShaderOutputs> outputs =
            device_testing::run_vertex_shader(shader, inputs, constants);
        ASSERT_EQ(outputs.size(), inputs.size());
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            // The reference takes the float the shader was given, not the double it was rounded
            // from, so input rounding does not count against the tolerance.
            double x = inputs[i].v[0][0];
            double expected = c.reference(x);
            // A scalar function assigned to a whole register must fill all four components with
            // the same value.
            for (int component = 0; component < 4; ++component) {
                ASSERT_NEAR(outputs[i].position[component], expected, c.tolerance)
                    << "x = " << x << ", component " << component;
            }
        }
        // Zero shows that the run left no reference to the shader behind, which would also upset
        // the counts in TearDown.
        EXPECT_EQ(shader->Release(), 0u);
    }
}

TEST_F(TrigValues, AConstantArgumentIsReadApartFromTheCompilersConstant) {
    EffectScriptCompiler context;
    ScriptOutline outline;
    LoadFeather(context, outline);
    LineList lines;
    context.CompileBlock("oPos=sin(fade.x)\n", lines);
    ASSERT_FALSE(context.errors.Failed()) << context.errorText;
    std::vector<std::string> text = Lines(lines);
    ASSERT_EQ(text.size(), 24u);
    // A vs.1.1 instruction may read only one constant register, so adding c12.x to c16.x directly
    // would be refused. The argument is copied to a temporary first, and the next line then reads
    // a single constant.
    EXPECT_EQ(text[0], "mov r2.x,c12.x");
    EXPECT_EQ(text[1], "add r2.x,r2.x,c16.x");
    // No input is declared because the program reads none; its argument is the constant c12.x. A
    // single zeroed vertex is therefore enough to run it.
    std::string program = "vs.1.1\n";
    for (const std::string& line : text) program += line + "\n";
    std::string error;
    IDirect3DVertexShader9* shader = CreateVertexShader(program, &error);
    ASSERT_NE(shader, nullptr) << error << program;
    device_testing::VertexConstants constants{};
    constants[12] = {0.5f, 0, 0, 0};
    constants[16] = {3.14159265f, 0.159154943f, 6.28318531f, 4.71238898f};
    constants[17] = {0.0f, 1.57079633f, 1.0f, 3.14159265f};
    constants[18] = {1.0f / 6, 1.0f / 120, 1.0f / 5040, 0.5f};
    std::vector<device_testing::VertexShaderOutputs> outputs = device_testing::run_vertex_shader(
        shader, {device_testing::VertexShaderInputs{}}, constants);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_NEAR(outputs[0].position[0], std::sin(0.5), 0.005);
    EXPECT_EQ(shader->Release(), 0u);
}

}  // namespace
