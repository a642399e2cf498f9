// The CPU target against the Direct3D one: each script compiled as an effect
// and run as the layer's vertex shader, and compiled as a CPU program and run
// by the runner, on the same vertices and parameters, gives the same outputs.
//
// The scripts read no scalar but those whose four decimals are exact, no
// instruction reads two different constants or inputs (the layer refuses
// that), and every computed index stays inside its array.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu_runner.h"
#include "platform/testing/device_testing.h"
#include "test_device.h"

namespace {

constexpr ScriptCompileFlags kDirect3DFlags = SCF_D3D | SCF_DCL;

// The matrix is not symmetric, so a product that mixed up rows and columns would give different
// numbers. All entries are multiples of a quarter and exact in binary.
const float kWorld[16] = {0.5f, 0.25f, 0, 0, -1, 2, 0.5f, 0, 0, 0.75f, 1.5f, 0, 3, -2, 1, 1};
// No component is zero, because scripts divide by this vector and by its y. The negative y makes
// floor(a.y) give -2, where cutting off the fraction would give -1.
const CpuVector kA = {0.5f, -1.25f, 2, 4};
// The elements differ in every component, so reading the wrong one shows in the result.
const CpuVector kElements[3] = {{10, 1, -2, 3}, {20, -4, 5, 6}, {30, 7, 8, -9}};

struct Vertex {
    CpuVector position, normal, texcoord;
};
// Index values (texcoord) are whole, so any rounding of a0.x takes them as they are.
const Vertex kVertices[] = {
    {{1.5f, -2.25f, 0.75f, 1}, {0.25f, 0.5f, -1, 0.5f}, {1, 2, 0, 0}},
    {{-0.5f, 3, -1.75f, 2}, {1, -0.5f, 0.25f, -2}, {2, 0, 0, 0}},
    {{2, 0.5f, 1.25f, -1}, {-0.75f, 1.5f, 2, 3}, {0, 1, 0, 0}},
    {{-1.5f, -0.25f, 2.5f, 0.5f}, {0.5f, 0.5f, 0.5f, -1}, {1, 1, 0, 0}},
};

std::vector<Vertex> AllVertices() {
    return std::vector<Vertex>(std::begin(kVertices), std::end(kVertices));
}

// WORLD, a and v are declared without values, so each runner has to load them; k brings its value
// with it. The extra text goes in before the technique, which is where a case can put a [MACROS]
// section.
std::string Script(const std::string& statements, const std::string& extra = "") {
    return "[VERTEXFORMAT] XYZ NORMAL TEX0\n"
           "[DEFINES] MATRIX WORLD; VECTOR a; VECTOR v[3]; CONST k=0.5,-0.25,2,4;\n" +
           extra + "[TECHNIQUE]\n[PASS0] [POSITION] " + statements + "\n";
}

// The outputs that the scripts write: the position and two coordinate sets.
struct Outputs {
    // In order: position, first and second coordinate set. Both runners have to fill them in this
    // order, as the comparison goes by index.
    CpuVector values[3];
};

// Both runners return one entry per vertex, in vertex order. If no shader or program comes about
// they return an empty list, which the callers catch by comparing sizes before they index.
class CpuEquivalence : public TestDevice {
protected:
    // Compiles the script to effect text, lets D3DX create and apply the effect, then reads the
    // vertex shader and its constants back from the device. The shader therefore runs with exactly
    // the registers the effect has set, not with values the test worked out itself.
    std::vector<Outputs> RunDirect3D(const std::string& script,
                                     const std::vector<Vertex>& vertices = AllVertices()) {
        EffectScriptCompiler context;
        context.Reset();
        EXPECT_TRUE(context.Parse(script.c_str(), kDirect3DFlags)) << context.errorText;
        // The text is handed over to the caller and released with free, so it is copied into a
        // string first.
        char* text = context.BuildText(0);
        if (text == nullptr) return {};
        std::string effectText(text);
        std::free(text);
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* errors = nullptr;
        HRESULT created =
            D3DXCreateEffect(device, effectText.data(), static_cast<UINT>(effectText.size()),
                             nullptr, nullptr, 0, nullptr, &effect, &errors);
        // Any message fails the test, even when the effect was created, and the effect text is
        // printed with it.
        if (errors != nullptr) {
            ADD_FAILURE() << static_cast<const char*>(errors->GetBufferPointer()) << effectText;
            errors->Release();
        }
        if (FAILED(created) || effect == nullptr) return {};
        D3DXMATRIX world;
        std::memcpy(world.m, kWorld, sizeof kWorld);
        effect->SetMatrix("WORLD", &world);
        effect->SetVector("a", reinterpret_cast<const D3DXVECTOR4*>(kA.data()));
        // In the effect, the elements of the array are separate parameters named v0, v1 and v2.
        for (int i = 0; i < 3; ++i) {
            std::string name = "v";
            name += std::to_string(i);
            effect->SetVector(name.c_str(),
                              reinterpret_cast<const D3DXVECTOR4*>(kElements[i].data()));
        }
        UINT passes = 0;
        // Pass applies the shader and the constants to the device. Begin with flags 0 saves the
        // device state and End restores it, so everything needed is read back between Pass and
        // End.
        EXPECT_EQ(effect->SetTechnique("T0"), D3D_OK);
        EXPECT_EQ(effect->Begin(&passes, 0), D3D_OK);
        EXPECT_EQ(effect->Pass(0), D3D_OK);
        IDirect3DVertexShader9* shader = nullptr;
        // GetVertexShader adds a reference. It keeps the shader usable after End and is given back
        // once the vertices have run.
        device->GetVertexShader(&shader);
        device_testing::VertexConstants constants{};
        for (UINT r = 0; r < 96; ++r) device->GetVertexShaderConstantF(r, constants[r].data(), 1);
        effect->End();
        std::vector<device_testing::VertexShaderInputs> inputs;
        for (const Vertex& vertex : vertices) {
            // Position, normal and first coordinate set go into v0, v3 and v7, the registers the
            // compiler gives those inputs. The others stay zero.
            device_testing::VertexShaderInputs input{};
            std::memcpy(input.v[0], vertex.position.data(), sizeof(float) * 4);
            std::memcpy(input.v[3], vertex.normal.data(), sizeof(float) * 4);
            std::memcpy(input.v[7], vertex.texcoord.data(), sizeof(float) * 4);
            inputs.push_back(input);
        }
        std::vector<Outputs> out;
        if (shader != nullptr) {
            for (const auto& o : device_testing::run_vertex_shader(shader, inputs, constants)) {
                Outputs values;
                for (int c = 0; c < 4; ++c) {
                    values.values[0][c] = o.position[c];
                    values.values[1][c] = o.texcoord[0][c];
                    values.values[2][c] = o.texcoord[1][c];
                }
                out.push_back(values);
            }
            shader->Release();
        }
        effect->Release();
        return out;
    }

    // Runs the same script through the CPU program of pass 0. The parameters are loaded into the
    // program once, before the loop, and serve all vertices; the program is taken from the context
    // and is not freed here.
    std::vector<Outputs> RunCpu(const std::string& script) {
        EffectScriptCompiler context;
        context.Reset();
        EXPECT_TRUE(context.Parse(script.c_str(), SCF_CPU)) << context.errorText;
        CpuProgram* program = context.cpuPrograms[0];
        if (program == nullptr) return {};
        EXPECT_TRUE(LoadMatrix(context, *program, "WORLD", kWorld));
        EXPECT_TRUE(LoadVector(context, *program, "a", kA));
        for (int i = 0; i < 3; ++i) {
            std::string name = "v";
            name += std::to_string(i);
            EXPECT_TRUE(LoadVector(context, *program, name.c_str(), kElements[i]));
        }
        std::vector<Outputs> out;
        for (const Vertex& vertex : kVertices) {
            // The slots 0, 3 and 7 match those of the shader run. The array is new for each
            // vertex, so nothing carries over from the one before.
            CpuVector inputs[10] = {};
            inputs[0] = vertex.position;
            inputs[3] = vertex.normal;
            inputs[7] = vertex.texcoord;
            CpuOutputs o = RunCpuProgram(*program, inputs);
            out.push_back({{o.position, o.texcoord[0], o.texcoord[1]}});
        }
        return out;
    }
};

struct Case {
    const char* name;
    const char* statements;
    const char* extra = "";
};

TEST_F(CpuEquivalence, ScriptsComputeWhatTheirShadersCompute) {
    // The vertices make the conditionals take both ways: iPos.y is -2.25, 3, 0.5 and -0.25 against
    // an a.y of -1.25, so the first vertex takes the else-block and the others the then-block.
    // Likewise iPos.x is below a.x for two of the four. Computed indices come from texture
    // coordinates of 0 to 2, which fit v[3].
    const Case cases[] = {
        {"a sum", "oPos=iPos+a;"},
        {"a chain of sums", "oPos=iPos+a-iNorm+k;"},
        {"a product and a sum", "t=iPos*a; oPos=t+iNorm*k;"},
        {"a matrix product", "oPos=iPos*4WORLD;"},
        {"a 3 x 3 product", "oPos=iNorm*3WORLD; oTexture0=iPos*3WORLD;"},
        {"a chain of matrix products", "t=iPos*4WORLD; oPos=t*4WORLD;"},
        {"a cross product", "oPos=iPos^a; oTexture0=iNorm^k;"},
        {"a dot product", "oPos=iPos|a; oTexture0=dot(iNorm,k);"},
        {"a division", "oPos=iPos/a; oTexture0=iNorm/iPos;"},
        {"a division by one component", "oPos=iPos/a.y; oTexture0=iNorm/iPos.x;"},
        {"normalise, norme and inv",
         "oPos=normalise(iNorm); oTexture0=norme(iPos); oTexture1=inv(iPos);"},
        {"max and min", "oPos=max(iPos,a); oTexture0=min(iNorm,k);"},
        {"sge and slt", "oPos=sge(iPos,a); oTexture0=slt(iNorm,a.y);"},
        {"lit", "oPos=lit(iNorm); oTexture0=lit(a);"},
        {"exp2 and log2", "oPos=exp2(iPos.x); oTexture0=log2(iNorm.y); oTexture1.x=exp2(k.z);"},
        {"abs", "oPos=abs(iNorm);"},
        {"floor of negative values",
         "oPos=floor(iPos); oTexture0.xy=floor(iNorm); t=floor(a.y); oTexture1=t;"},
        {"negated operands", "oPos=-iPos; oTexture0=iNorm*-a; oTexture1=-(iPos+k);"},
        {"an array element by a computed index",
         "oPos=v[iTexture0.x]; i=iTexture0.y; oTexture0=v[i.x]*iNorm;"},
        {"an array element by a constant index", "oPos=v[2]+iPos;"},
        {"the named scalars",
         "oPos=iPos*SCALAR_HALF; oTexture0=iNorm+SCALAR_ONE; oTexture1=iPos*SCALAR_1DIV4;"},
        {"a macro", "oPos=twice(iPos); oTexture0=twice(iNorm);",
         "[MACROS]\ntwice(p){\nt=p+p;\nt;\n}\n"},
        {"an if and else", "if(iPos.y>a.y){oPos=iPos;}else{oPos=iNorm;}"},
        {"an if on whole vectors", "t=iNorm; if(iPos.x<a.x){t=iPos*k;} oPos=t;"},
        {"interpolation", "oPos=interpolation(iPos,iNorm,iTexture0.x,iTexture0.y,WORLD);"},
        {"tgt, equation and plane",
         "oPos=plane(iPos,k); oTexture0.xyz=tgt(iNorm,a); oTexture1=equation(iNorm,a);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string script = Script(c.statements, c.extra);
        std::vector<Outputs> expected = RunDirect3D(script);
        std::vector<Outputs> actual = RunCpu(script);
        // These have to be assertions that stop the test: the loops below index both lists, and an
        // empty one means that a run failed.
        ASSERT_EQ(expected.size(), std::size(kVertices));
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t v = 0; v < expected.size(); ++v) {
            // Outputs that a script does not write are compared too, so both targets have to leave
            // the same values in them.
            for (int o = 0; o < 3; ++o) {
                for (int i = 0; i < 4; ++i) {
                    float e = expected[v].values[o][i];
                    float a = actual[v].values[o][i];
                    // The tolerance is relative, with a floor for small values: an expected 20
                    // allows 0.0002, while anything below 0.1 in size gets the fixed 0.000001.
                    float tolerance = std::max(1e-6f, 1e-5f * std::fabs(e));
                    EXPECT_NEAR(a, e, tolerance)
                        << "vertex " << v << ", output " << o << ", component " << i;
                }
            }
        }
    }
}

// The CPU's trigonometric records are exact; the shaders' expansions hold
// within their bounds of them.
TEST_F(CpuEquivalence, TrigonometricFunctionsWithinTheExpansionsBounds) {
    // The tolerance is for the shader against the CPU result; the CPU result itself is held to the
    // C++ library within 0.000001. The type of the reference member picks the double overload of
    // each library function.
    struct Trig {
        const char* function;
        double (*reference)(double);
        float from, to, tolerance;
    } const cases[] = {
        {"sin", std::sin, -6.2831853f, 6.2831853f, 0.005f},
        {"cos", std::cos, -6.2831853f, 6.2831853f, 0.005f},
        // The effect carries trigo_mod's 1/(2 pi) as 0.1592, which wraps the
        // argument about 0.001 off near 0.5; the tangent's series adds to that.
        {"tan", std::tan, -0.5f, 0.5f, 0.0015f},
        {"atan", std::atan, -0.5f, 0.5f, 0.001f},
        {"asin", std::asin, -0.5f, 0.5f, 0.001f},
        {"acos", std::acos, -0.5f, 0.5f, 0.001f},
    };
    for (const Trig& c : cases) {
        SCOPED_TRACE(c.function);
        std::string script = Script(std::string("oPos=") + c.function + "(iPos.x);");
        EffectScriptCompiler context;
        context.Reset();
        ASSERT_TRUE(context.Parse(script.c_str(), SCF_CPU)) << context.errorText;
        CpuProgram* program = context.cpuPrograms[0];
        ASSERT_NE(program, nullptr);
        // One record into a temporary (an output is never read back), then the move.
        ASSERT_EQ(program->instructionCount, 2);
        EXPECT_EQ(program->instructions[1].opcode, CPU_MOV);
        std::vector<Vertex> steps;
        // 41 evenly spaced arguments, both ends included; step 20 is the middle of the range, 0 in
        // all of these cases.
        for (int step = 0; step <= 40; ++step) {
            float x = c.from + (c.to - c.from) * static_cast<float>(step) / 40.0f;
            steps.push_back({{x, 0, 0, 1}, {}, {}});
        }
        // The same sample points replace the usual vertices, so entry i of the shader's results
        // belongs to steps[i].
        std::vector<Outputs> shader = RunDirect3D(script, steps);
        ASSERT_EQ(shader.size(), steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            CpuVector inputs[10] = {};
            inputs[0] = steps[i].position;
            CpuOutputs o = RunCpuProgram(*program, inputs);
            double x = steps[i].position[0];
            // The CPU record writes the function value to all four components. Of the shader's
            // output only x is compared, below.
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(o.position[k], c.reference(x), 1e-6);
            EXPECT_NEAR(shader[i].values[0][0], o.position[0], c.tolerance) << "x = " << x;
        }
    }
}

}  // namespace
