// The CPU target's vertex program: operand parsing, appending with its
// refusals, the 28 operations, and what the compiler records for scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cpu_runner.h"
#include "fxscript/cpu_operations.h"
#include "fxscript/cpu_program.h"
#include "fxscript/effect_compiler.h"

namespace {

// ParseOperand hands its result back in three globals, so they must be read before the next parse.
// Kind 0 marks text that names no register: oT3 and v10 lie past the last of their sort, fade is a
// plain name and 1-r2 an expression. Their mask is still 15, so a caller has to look at the kind.
TEST(CpuProgramTest, ParseOperandGivesKindIndexAndMask) {
    struct Case {
        const char* text;
        // A leading minus negates the kind: -r3 gives -1 where r11 gives 1. Temporaries and
        // constants carry their number in the index, while the inputs and outputs here have a kind
        // per register and index 0, as v1 with 17 and v4 with 20. A relative text also gives index
        // 0; its base of 12 is not reported here.
        std::int32_t kind, index;
        // Bits 1, 2, 4 and 8 select x, y, z and w, whatever the order or case of the letters: .zy
        // gives 4+2=6 and .WX gives 8+1=9.
        std::uint32_t mask;
    } const cases[] = {
        {"-r3.xz", -1, 3, 5},  {"c12", 2, 12, 15}, {"c[12+a0.x].y", 2, 0, 2}, {"v4", 20, 0, 15},
        {"v1.w", 17, 0, 8},    {"oT3", 0, 0, 15},  {"a0.x", 19, 0, 1},        {"r1.xyzw", 1, 1, 15},
        {"oPos.zy", 10, 0, 6}, {"oD1", 13, 0, 15}, {"v10", 0, 0, 15},         {"fade", 0, 0, 15},
        {"r11.WX", 1, 11, 9},  {"oT2", 16, 0, 15}, {"1-r2", 0, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CpuProgram::ParseOperand(c.text);
        EXPECT_EQ(g_cpuOperandKind, c.kind);
        EXPECT_EQ(g_cpuOperandIndex, c.index);
        EXPECT_EQ(g_cpuOperandMask, c.mask);
    }
}

// A program with c5 loaded and c0 (a matrix parameter) never loaded.
std::unique_ptr<CpuProgram> LoadedProgram() {
    auto program = std::make_unique<CpuProgram>();
    program->AllocBuffers();
    // A register number can name a constant or a matrix slot. Loading c5 makes it a vector; c0,
    // left unloaded, can still serve as a matrix operand.
    program->SetConstant(5, 1, 2, 3, 4);
    return program;
}

// Records keep addresses inside the program and not copies of values. Constants loaded after
// Append therefore still reach the evaluator, and the program has to outlive the use of its
// records.
TEST(CpuProgramTest, AppendPointsRecordsAtTheirRegisters) {
    auto program = LoadedProgram();
    CpuProgram& p = *program;
    EXPECT_EQ(p.Register(CPU_KIND_CONSTANT, 0), nullptr) << "never loaded";
    EXPECT_EQ(p.Register(CPU_KIND_CONSTANT, 5), p.constants[5]);

    ASSERT_EQ(p.Append(CPU_M4X4, "r0", "v0", "c0"), CPU_APPENDED);
    const CpuInstruction& product = p.instructions[0];
    EXPECT_EQ(product.source1, NamedRegister(p, "v0"));
    EXPECT_EQ(product.source2, nullptr);
    // A matrix operand fills source2Matrix and leaves source2 null. RunCpuProgram tests this
    // pointer to decide which table a relative second operand reads.
    EXPECT_EQ(product.source2Matrix, &p.matrices[0]);
    EXPECT_EQ(std::memcmp(product.source2Matrix->m, Matrix4().m, sizeof(Matrix4().m)), 0);

    ASSERT_EQ(p.Append(CPU_ADD, "oPos", "v0", "c5"), CPU_APPENDED);
    EXPECT_EQ(p.instructions[1].source2, p.constants[5]);
    EXPECT_EQ(p.instructions[1].destination, NamedRegister(p, "oPos"));

    // Append picks the evaluator by the destination mask: a full mask, written r1 or r1.xyzw,
    // takes the plain routine, and a partial one the routine that leaves the other components
    // alone.
    struct Evaluator {
        const char* destination;
        CpuEvaluator expected;
    } const evaluators[] = {{"r1.xy", CpuOpMovMasked},
                            {"r1", CpuOpMov},
                            {"r1.xyzw", CpuOpMov},
                            {"a0.x", CpuOpMovMasked}};
    for (const Evaluator& e : evaluators) {
        SCOPED_TRACE(e.destination);
        ASSERT_EQ(p.Append(CPU_MOV, e.destination, "r2", nullptr), CPU_APPENDED);
        EXPECT_EQ(p.instructions[p.instructionCount - 1].evaluator, e.expected);
    }

    // A relatively addressed operand names the array's first register.
    ASSERT_EQ(p.Append(CPU_MOV, "r0", "c[5+a0.x].y", nullptr), CPU_APPENDED);
    const CpuInstruction& relative = p.instructions[p.instructionCount - 1];
    // The field says which operand is relative: 1 for the first, 2 for the second. The base is
    // stored apart because the register is known only at run time, when the runner adds
    // floor(a0.x): with a0.x = 1.5 this record reads c6.
    EXPECT_EQ(relative.addressing, 1);
    EXPECT_EQ(relative.relativeBase, 5);
    EXPECT_EQ(relative.source1, p.constants[5]);
    EXPECT_EQ(relative.source1Mask, 2u);
    ASSERT_EQ(p.Append(CPU_M4X4, "r0", "v0", "c[0+a0.x]"), CPU_APPENDED);
    const CpuInstruction& matrix = p.instructions[p.instructionCount - 1];
    EXPECT_EQ(matrix.addressing, 2);
    EXPECT_EQ(matrix.source2Matrix, &p.matrices[0]);
}

// These cases run with c5 as the one loaded constant. c[3+a0.x] fails because the array's first
// register was not loaded, and c128 and c[130+a0.x] because the table ends at 127. Two relative
// operands fail because a record has one addressing field and one relativeBase.
TEST(CpuProgramTest, AppendRefusesWhatNoRecordCanHold) {
    struct Case {
        const char* name;
        std::int32_t opcode;
        const char* destination;
        const char* source1;
        const char* source2;
        // An unloaded constant gives CPU_BAD_SOURCE as the first operand (MOV of c3) but
        // CPU_BAD_MATRIX as the second one of ADD (c0), the place where a matrix can stand.
        CpuAppendResult result;
    } const cases[] = {
        {"a constant as destination", CPU_MOV, "c5", "r0", nullptr, CPU_BAD_DESTINATION},
        {"an input as destination", CPU_MOV, "v0", "r0", nullptr, CPU_BAD_DESTINATION},
        {"oT3 as destination", CPU_MOV, "oT3", "r0", nullptr, CPU_BAD_DESTINATION},
        {"r12 as destination", CPU_MOV, "r12", "r0", nullptr, CPU_BAD_DESTINATION},
        {"oT4 as source", CPU_MOV, "r0", "oT4", nullptr, CPU_BAD_SOURCE},
        {"an unknown source", CPU_MOV, "r0", "fade", nullptr, CPU_BAD_SOURCE},
        {"a negated source", CPU_ADD, "r0", "r1", "-r2", CPU_BAD_SOURCE},
        {"a never loaded constant read as a vector", CPU_MOV, "r0", "c3", nullptr, CPU_BAD_SOURCE},
        {"a constant past the table", CPU_MOV, "r0", "c128", nullptr, CPU_BAD_SOURCE},
        {"a relative array past the table", CPU_MOV, "r0", "c[130+a0.x]", nullptr, CPU_BAD_SOURCE},
        {"a relative array never loaded", CPU_MOV, "r0", "c[3+a0.x]", nullptr, CPU_BAD_SOURCE},
        {"two relative operands", CPU_ADD, "r0", "c[5+a0.x]", "c[5+a0.x]", CPU_BAD_SOURCE},
        {"M4X4 of a loaded constant", CPU_M4X4, "r0", "v0", "c5", CPU_BAD_MATRIX},
        {"M3X3 of a temporary", CPU_M3X3, "r0", "v0", "r1", CPU_BAD_MATRIX},
        {"a matrix added", CPU_ADD, "r0", "v0", "c0", CPU_BAD_MATRIX},
        {"ADD without its second operand", CPU_ADD, "r0", "v0", nullptr, CPU_BAD_OPERAND_COUNT},
        {"MOV with a second operand", CPU_MOV, "r0", "v0", "v1", CPU_BAD_OPERAND_COUNT},
        {"no such operation", kCpuOpcodeCount, "r0", "v0", nullptr, CPU_UNKNOWN_OPCODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh program for each case, so that a count of 0 shows that the refused call left no
        // record behind.
        auto program = LoadedProgram();
        EXPECT_EQ(program->Append(c.opcode, c.destination, c.source1, c.source2), c.result);
        EXPECT_EQ(program->instructionCount, 0);
    }
    auto program = LoadedProgram();
    for (int i = 0; i < kCpuInstructions; ++i) {
        ASSERT_EQ(program->Append(CPU_MOV, "r0", "r1", nullptr), CPU_APPENDED);
    }
    EXPECT_EQ(program->Append(CPU_MOV, "r0", "r1", nullptr), CPU_PROGRAM_FULL);
    EXPECT_EQ(program->instructionCount, kCpuInstructions);
}

// One record on r2 (and r3 as second operand) with the given values, r0 its
// destination starting at (9, 9, 9, 9); returns r0 after the evaluator.
// c7 is never loaded, so it names matrix 7: a scale by 1, 2 and 3 and a
// translation by (10, 20, 30).
CpuVector Evaluate(std::int32_t opcode, const char* destination, const char* a, const char* b,
                   CpuVector r2, CpuVector r3) {
    // Vectors are rows, so the translation stands in the last four numbers: (1, 1, 1, 1) gives x =
    // 1 + 10 = 11, y = 2 + 20 = 22 and z = 3 + 30 = 33.
    const float lifted[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 10, 20, 30, 1};
    auto program = std::make_unique<CpuProgram>();
    CpuProgram& p = *program;
    std::memcpy(p.temporaries[0], CpuVector{9, 9, 9, 9}.data(), sizeof(float) * 4);
    std::memcpy(p.temporaries[2], r2.data(), sizeof(float) * 4);
    std::memcpy(p.temporaries[3], r3.data(), sizeof(float) * 4);
    std::memcpy(p.matrices[7].m, lifted, sizeof lifted);
    EXPECT_EQ(p.Append(opcode, destination, a, b), CPU_APPENDED);
    p.instructions[0].evaluator(&p.instructions[0]);
    CpuVector out;
    // The lookup ignores the mask, so r0.xz still copies all four components and shows the nines
    // left in y and w. Cases that write r2 get r2 back.
    std::memcpy(out.data(), NamedRegister(p, destination), sizeof(float) * 4);
    return out;
}

TEST(CpuOperationsTest, EvaluatorsFetchComputeAndWriteByMask) {
    // LIT limits the exponent it takes from w, so w = 200 uses this one instead. The unlimited
    // power, 0.5 to the 200th, is too small for a float and would give 0.
    const float p200 = std::pow(0.5f, 127.99610137939453f);
    struct Case {
        const char* name;
        std::int32_t opcode;
        // CROSS into r2 shows that the source is read in full before the first write. (1, 2, 3) x
        // (4, 5, 6) has y = 3*4 - 1*6 = 6; with x already replaced by -3 it would be 3*4 + 3*6 =
        // 30.
        const char* destination;
        // One letter spreads to all four components: r2.y of (1, 2, 3, 4) gives (2, 2, 2, 2). Two
        // letters do not reorder: MOV of r2.zx still gives (1, 2, 3, 4). Operations on a single
        // number pick it from a whole register themselves: RCP, LOG and EXP take w, SIN takes x.
        const char* a;
        const char* b;
        CpuVector r2, r3;
        // LIT of (0.5, 0.25, 0, 2) gives y = 0.5 and z = 0.25 squared = 0.0625; a negative x makes
        // both 0. LOG of 0 gives the finite -1e9 and not minus infinity. PLANE adds the second
        // operand's w to the dot product of the xyz parts, 3*1 - 1 = 2, and ignores the first
        // operand's w. EQUATION keeps the first operand's xyz and puts the negated dot product
        // into w: -(1*2) = -2.
        CpuVector expected;
    } const cases[] = {
        {"MOV of one component fills all four",
         CPU_MOV,
         "r0",
         "r2.y",
         nullptr,
         {1, 2, 3, 4},
         {},
         {2, 2, 2, 2}},
        {"MOV of two components takes the register",
         CPU_MOV,
         "r0",
         "r2.zx",
         nullptr,
         {1, 2, 3, 4},
         {},
         {1, 2, 3, 4}},
        {"ADD into .xy",
         CPU_ADD,
         "r0.xy",
         "r2",
         "r3",
         {1, 2, 3, 4},
         {10, 20, 30, 40},
         {11, 22, 9, 9}},
        {"RCP reads w", CPU_RCP, "r0.xz", "r2", nullptr, {7, 7, 7, 4}, {}, {0.25f, 9, 0.25f, 9}},
        {"RCP of one component",
         CPU_RCP,
         "r0",
         "r2.y",
         nullptr,
         {7, 2, 7, 4},
         {},
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"SIN of .yz takes z",
         CPU_SIN,
         "r0",
         "r2.yz",
         nullptr,
         {0, 1, 2, 3},
         {},
         {std::sin(2.0f), std::sin(2.0f), std::sin(2.0f), std::sin(2.0f)}},
        {"SIN of the whole register takes x",
         CPU_SIN,
         "r0.w",
         "r2",
         nullptr,
         {0.5f, 1, 2, 3},
         {},
         {9, 9, 9, std::sin(0.5f)}},
        {"LOG of 0", CPU_LOG, "r0", "r2", nullptr, {1, 1, 1, 0}, {}, {-1e9f, -1e9f, -1e9f, -1e9f}},
        {"EXP of w", CPU_EXP, "r0", "r2", nullptr, {0, 0, 0, 3}, {}, {8, 8, 8, 8}},
        {"EXP of one component", CPU_EXP, "r0.x", "r2.x", nullptr, {3, 0, 0, 0}, {}, {8, 9, 9, 9}},
        {"LIT", CPU_LIT, "r0", "r2", nullptr, {0.5f, 0.25f, 0, 2}, {}, {1, 0.5f, 0.0625f, 1}},
        {"LIT of a negative x",
         CPU_LIT,
         "r0",
         "r2",
         nullptr,
         {-0.5f, 0.25f, 0, 2},
         {},
         {1, 0, 0, 1}},
        {"LIT holds the power",
         CPU_LIT,
         "r0",
         "r2",
         nullptr,
         {0.5f, 0.5f, 0, 200},
         {},
         {1, 0.5f, p200, 1}},
        {"LIT into .x writes x only",
         CPU_LIT,
         "r0.x",
         "r2",
         nullptr,
         {0.5f, 0.25f, 0, 2},
         {},
         {1, 9, 9, 9}},
        {"M4X4 of a row vector", CPU_M4X4, "r0", "r2", "c7", {1, 1, 1, 1}, {}, {11, 22, 33, 1}},
        {"M4X4 into its own source", CPU_M4X4, "r2", "r2", "c7", {1, 2, 3, 1}, {}, {11, 24, 39, 1}},
        {"M3X3 writes 0 into w", CPU_M3X3, "r0", "r2", "c7", {1, 1, 1, 1}, {}, {1, 2, 3, 0}},
        {"CROSS", CPU_CROSS, "r0", "r2", "r3", {1, 0, 0, 5}, {0, 1, 0, 5}, {0, 0, 1, 0}},
        {"CROSS into its own source",
         CPU_CROSS,
         "r2",
         "r2",
         "r3",
         {1, 2, 3, 0},
         {4, 5, 6, 0},
         {-3, 6, -3, 0}},
        {"FLOOR of -1.5", CPU_FLOOR, "r0.x", "r2.x", nullptr, {-1.5f, 0, 0, 0}, {}, {-2, 9, 9, 9}},
        {"FLOOR per component",
         CPU_FLOOR,
         "r0",
         "r2",
         nullptr,
         {-1.5f, 2.7f, -2.0f, 0.5f},
         {},
         {-2, 2, -2, 0}},
        {"SGE of one component each",
         CPU_SGE,
         "r0",
         "r2.y",
         "r3.y",
         {5, 1, 5, 5},
         {0, 2, 0, 0},
         {0, 0, 0, 0}},
        {"SLT per component", CPU_SLT, "r0", "r2", "r3", {1, 2, 3, 4}, {2, 2, 2, 2}, {1, 0, 0, 0}},
        {"DP3", CPU_DP3, "r0.y", "r2", "r3", {1, 2, 3, 9}, {4, 5, 6, 9}, {9, 32, 9, 9}},
        {"TGT", CPU_TGT, "r0", "r2", "r3", {1, 1, 0, 7}, {1, 0, 0, 7}, {0, 1, 0, 0}},
        {"PLANE", CPU_PLANE, "r0", "r2", "r3", {1, 2, 3, 9}, {0, 0, 1, -1}, {2, 2, 2, 2}},
        {"EQUATION", CPU_EQUATION, "r0", "r2", "r3", {0, 0, 1, 9}, {5, 5, 2, 9}, {0, 0, 1, -2}},
        {"ABS into .zw", CPU_ABS, "r0.zw", "r2", nullptr, {-1, -2, -3, 4}, {}, {9, 9, 3, 4}},
        {"MAX and MIN", CPU_MAX, "r0", "r2", "r3.x", {1, 5, -1, 3}, {2, 0, 0, 0}, {2, 5, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuVector out = Evaluate(c.opcode, c.destination, c.a, c.b, c.r2, c.r3);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << "component " << i;
    }
}

// Compiles a script for the CPU target.
struct CpuCompile {
    CpuCompile(const std::string& script, ScriptCompileFlags flags = SCF_CPU) {
        context.Reset();
        ok = context.Parse(script.c_str(), flags);
    }
    EffectScriptCompiler context;
    bool ok = false;
};

// Registers follow the order of the definitions: WORLD takes c0 to c3, a is c4 and v[0] to v[2]
// are c5 to c7. The expected error texts and the indexed reads rest on this, so further names go
// into defines, which comes after them.
std::string Script(const std::string& statements, const std::string& defines = "") {
    return "[VERTEXFORMAT] XYZ NORMAL\n[DEFINES] MATRIX WORLD; VECTOR a; VECTOR v[3];" + defines +
           "\n[TECHNIQUE]\n[PASS0] [POSITION] " + statements + "\n";
}

// Definitions that load nothing still take registers: m has 0 to 3, a 4, k 5 and d 6. The
// compiler's own constants follow from 7, which puts trigo_cst2 at 9.
TEST(CpuCompileTest, ProgramsPerPassWithTheirConstants) {
    // The Direct3D bit beside the CPU one changes no value: every constant loads.
    CpuCompile compile(
        "[DEFINES] MATRIX m; VECTOR a; CONST k=1,2.5,3,4; DWORD d;\n[TECHNIQUE]\n"
        "[PASS0] [POSITION] oPos=a;\n[PASS1] [DIFFUSE] oDiffuse=k;\n",
        SCF_CPU | SCF_D3D);
    ASSERT_TRUE(compile.ok) << compile.context.errorText;
    EffectScriptCompiler& context = compile.context;
    ASSERT_NE(context.cpuPrograms[0], nullptr);
    ASSERT_NE(context.cpuPrograms[1], nullptr);
    EXPECT_EQ(context.cpuPrograms[2], nullptr);
    CpuProgram& first = *context.cpuPrograms[0];
    EXPECT_EQ(first.constantDefined[0], 0) << "a matrix addresses the matrix table";
    EXPECT_EQ(first.constantDefined[4], 1) << "a single vector loads as zero";
    EXPECT_EQ(first.constantDefined[6], 0) << "a DWORD does not load";
    EXPECT_FLOAT_EQ(first.constants[5][1], 2.5f);
    EXPECT_FLOAT_EQ(first.constants[9][2], 1.0f / 5040.0f) << "trigo_cst2 exactly";
    EXPECT_EQ(first.instructionCount, 1);
    // Pass 1 inherits pass 0's position and adds its colour.
    EXPECT_EQ(context.cpuPrograms[1]->instructionCount, 2);
    // The CPU target still yields a text, an empty vertex program. The memory belongs to the
    // caller, who frees it.
    char* text = context.BuildText(0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "!!ARBvp1.0\nEND\n");
    std::free(text);
    // Reset empties the program slots, so the reference first must not be used from here on.
    context.Reset();
    for (CpuProgram* program : context.cpuPrograms) EXPECT_EQ(program, nullptr);
    EXPECT_EQ(context.currentCpuProgram, nullptr);
}

TEST(CpuCompileTest, BuiltinsOnlyPixelShadersHaveAreRefused) {
    const char* const calls[] = {
        "mul_x2(a,a)", "mul_x4(a,a)", "mul_sat(a,a)",    "dot_sat(a,a)", "dotofbx2(a,a)",
        "dotbx2(a,a)", "lerp(a,a,a)", "lerp_sat(a,a,a)", "coord(a)",     "sample(0,a)",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        CpuCompile compile(Script(std::string("oPos=") + call + ";"));
        EXPECT_FALSE(compile.ok);
        std::string name(call, std::strchr(call, '('));
        EXPECT_EQ(std::string(compile.context.errorText),
                  "Error: " + name +
                      " exists only in ps.1.4: no vs.1.1 shader, so no CPU record, holds it");
    }
}

// Most of these faults surface when Append refuses a record, so the error quotes register names:
// oTexture3 appears as oT3, iPos as v0 and a as c4. The complement has a message of its own that
// names no record.
TEST(CpuCompileTest, FaultsOfScriptsAreRefused) {
    struct Case {
        const char* name;
        const char* statements;
        const char* error;
    } const cases[] = {
        {"an output the program has no register for", "oTexture3=iPos;",
         "Error: the CPU program cannot hold (MOV, oT3, v0): the destination is no"},
        {"a complement", "oPos=1-iPos;", "Error: the CPU target has no complement"},
        {"a matrix read as a vector", "oPos=WORLD;",
         "Error: the CPU program cannot hold (MOV, oPos, c0): an operand"},
        {"a vector used as a matrix", "oPos=iPos*4a;",
         "Error: the CPU program cannot hold (M4X4, oPos, v0, c4): the matrix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuCompile compile(Script(c.statements));
        EXPECT_FALSE(compile.ok);
        EXPECT_EQ(std::string(compile.context.errorText).substr(0, std::strlen(c.error)), c.error);
    }
    std::string many;
    for (int i = 0; i < 130; ++i) many += "oPos=iPos;";
    CpuCompile full(Script(many));
    EXPECT_FALSE(full.ok);
    EXPECT_NE(std::strstr(full.context.errorText, "already holds 128 records"), nullptr);
}

// Runs pass 0 of a CPU compile on iPos and iNorm with a and v[0..2] set.
CpuOutputs RunScript(const std::string& statements, CpuVector position, CpuVector normal = {}) {
    CpuCompile compile(Script(statements));
    EXPECT_TRUE(compile.ok) << compile.context.errorText;
    CpuProgram* program = compile.context.cpuPrograms[0];
    // The EXPECT above does not stop the helper, so a compile that left no program ends here with
    // the unwritten outputs and not with a null dereference.
    if (program == nullptr) return {};
    // Parameters are loaded after the parse, which assigns their registers; LoadVector finds each
    // one by name.
    EXPECT_TRUE(LoadVector(compile.context, *program, "a", {2, 3, 4, 5}));
    // This v0 is the script's array element v[0] in c5, not the input register v0, which is filled
    // through inputs.
    EXPECT_TRUE(LoadVector(compile.context, *program, "v0", {10, 0, 0, 0}));
    EXPECT_TRUE(LoadVector(compile.context, *program, "v1", {20, 0, 0, 0}));
    EXPECT_TRUE(LoadVector(compile.context, *program, "v2", {30, 0, 0, 0}));
    CpuVector inputs[10] = {};
    inputs[0] = position;
    inputs[3] = normal;
    return RunCpuProgram(*program, inputs);
}

void ExpectVector(const CpuVector& actual, const CpuVector& expected) {
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(actual[i], expected[i]) << "component " << i;
}

// With v[0] in c5, the index 1 + 1 = 2 reads c7, which holds 30. An index of -9 leads to register
// -4, for which the runner supplies zeros. dot uses three components: 1*2 + 2*3 + 3*4 = 20.
TEST(CpuCompileTest, RecordsComputeWhatTheScriptSays) {
    struct Case {
        const char* name;
        const char* statements;
        CpuVector position;
        // The interpolation case blends iPos with itself by weights 2 and 3, so x = 1*5 = 5 and y
        // = 2*5 = 10; z and w keep the 0 and 1 that the runner put into oPos beforehand.
        CpuVector expected;
    } const cases[] = {
        {"mul", "oPos=mul(iPos,a);", {1, 2, 3, 4}, {2, 6, 12, 20}},
        {"dot", "oPos=dot(iPos,a);", {1, 2, 3, 4}, {20, 20, 20, 20}},
        {"a negated operand", "oPos=iPos*-a;", {1, 1, 1, 1}, {-2, -3, -4, -5}},
        {"a negated expression", "oPos=-(iPos+a);", {1, 1, 1, 1}, {-3, -4, -5, -6}},
        // v0 to v2 lie after WORLD's four registers and a: the index reads v[2].
        {"an element by a computed index", "oPos=v[iPos.x+iPos.y];", {1, 1, 0, 0}, {30, 0, 0, 0}},
        {"outside the array reads zero", "oPos=v[iPos.x];", {-9, 0, 0, 0}, {0, 0, 0, 0}},
        {"a masked interpolation adds nothing stale",
         "oPos.xy=interpolation(iPos,iPos,a.x,a.y,WORLD);",
         {1, 2, 3, 4},
         {5, 10, 0, 1}},
        {"floor of a negative value", "oPos=floor(iPos);", {-1.5f, 2.7f, -2, 0.5f}, {-2, 2, -2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectVector(RunScript(c.statements, c.position).position, c.expected);
    }
}

}  // namespace
