// A runner for the CPU target's vertex programs, which the engine never runs:
// it loads the inputs by register number and the parameters by name, calls
// each record's evaluator in order and reads the outputs.
//
// A relatively addressed record reads register n + a0.x of its array, with
// a0.x taken as the layer's vs.1.1 "mov a0.x" takes it (floor, toward minus
// infinity), and (0, 0, 0, 0) outside the 128 constants.
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fxscript/cpu_program.h"
#include "fxscript/effect_compiler.h"

using CpuVector = std::array<float, 4>;

// The outputs as the layer's vertex shader leaves them unwritten: colours
// (1, 1, 1, 1), the position and the texture coordinates (0, 0, 0, 1).
struct CpuOutputs {
    CpuVector position{0, 0, 0, 1};
    CpuVector colour[2]{{1, 1, 1, 1}, {1, 1, 1, 1}};
    CpuVector texcoord[3]{{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
};

// The register an operand text names in the program (an input, an output, a0).
inline float* NamedRegister(CpuProgram& program, const char* text) {
    CpuProgram::ParseOperand(text);
    return program.Register(g_cpuOperandKind, g_cpuOperandIndex);
}

// A matrix parameter goes into the matrix slot of its register, a vector into
// its constant.
inline bool LoadMatrix(EffectScriptCompiler& context, CpuProgram& program, const char* name,
                       const float (&m)[16]) {
    if (context.FindConstant(name) == nullptr) return false;
    std::memcpy(program.matrices[context.foundIndex].m, m, sizeof m);
    return true;
}

inline bool LoadVector(EffectScriptCompiler& context, CpuProgram& program, const char* name,
                       const CpuVector& v) {
    if (context.FindConstant(name) == nullptr) return false;
    program.SetConstant(context.foundIndex, v[0], v[1], v[2], v[3]);
    return true;
}

// Runs every record in order on the inputs v0 to v9 and gives the outputs.
inline CpuOutputs RunCpuProgram(CpuProgram& program, const CpuVector (&inputs)[10]) {
    static const char* const kInputs[10] = {"v0", "v1", "v2", "v3", "v4",
                                            "v5", "v6", "v7", "v8", "v9"};
    for (int i = 0; i < 10; ++i) {
        std::memcpy(NamedRegister(program, kInputs[i]), inputs[i].data(), sizeof(float) * 4);
    }
    CpuOutputs out;
    struct Output {
        const char* name;
        CpuVector* value;
    } const outputs[] = {{"oPos", &out.position},   {"oD0", &out.colour[0]},
                         {"oD1", &out.colour[1]},   {"oT0", &out.texcoord[0]},
                         {"oT1", &out.texcoord[1]}, {"oT2", &out.texcoord[2]}};
    for (const Output& o : outputs) {
        std::memcpy(NamedRegister(program, o.name), o.value->data(), sizeof(float) * 4);
    }
    const float* a0 = NamedRegister(program, "a0.x");
    static const float kZero[4] = {0, 0, 0, 0};
    static Matrix4 zeroMatrix;
    std::memset(zeroMatrix.m, 0, sizeof zeroMatrix.m);
    for (int i = 0; i < program.instructionCount; ++i) {
        CpuInstruction record = program.instructions[i];
        if (record.addressing != 0) {
            double offset = std::floor(static_cast<double>(a0[0]));
            double at = record.relativeBase + offset;
            bool inside = at >= 0 && at < kCpuConstants;
            int n = inside ? static_cast<int>(at) : 0;
            if (record.addressing == 1) {
                record.source1 = inside ? program.constants[n] : kZero;
            } else if (record.source2Matrix != nullptr) {
                record.source2Matrix = inside ? &program.matrices[n] : &zeroMatrix;
            } else {
                record.source2 = inside ? program.constants[n] : kZero;
            }
        }
        record.evaluator(&record);
    }
    for (const Output& o : outputs) {
        std::memcpy(o.value->data(), NamedRegister(program, o.name), sizeof(float) * 4);
    }
    return out;
}
