// The CPU target's vertex program: a register file of its own and up to 128
// records, each an operation with pointers to its registers, appended from
// the register texts the compiler would have written as lines.
//
// The system builds these programs and runs none of them; a runner would load
// the input registers, the matrices and the constants, call each record's
// evaluator in order, and read the outputs. A relatively addressed record
// names the first register n of its array and reads register n + a0.x there.
#pragma once

#include <cstdint>

#include "engine/math_matrix.h"
#include "fxscript/cpu_operations.h"

constexpr std::int32_t kCpuInstructions = 128;
constexpr std::int32_t kCpuConstants = 128;
constexpr std::int32_t kCpuTemporaries = 12;
constexpr std::int32_t kCpuNamedRegisters = 18;
constexpr std::int32_t kCpuWorkBuffers = 5;

// What an operand names, as CpuProgram::ParseOperand gives it; a negated
// operand has the negative kind and names no register.
enum CpuOperandKind : std::int32_t {
    CPU_KIND_NONE = 0,
    CPU_KIND_TEMPORARY = 1,
    CPU_KIND_CONSTANT = 2,
    CPU_KIND_V0 = 3,
    CPU_KIND_V3 = 4,
    CPU_KIND_V5 = 5,
    CPU_KIND_V6 = 6,
    CPU_KIND_V7 = 7,
    CPU_KIND_V8 = 8,
    CPU_KIND_V9 = 9,
    CPU_KIND_OPOS = 10,
    CPU_KIND_UNNAMED = 11,  // the register after oPos, which no text names
    CPU_KIND_OD0 = 12,
    CPU_KIND_OD1 = 13,
    CPU_KIND_OT0 = 14,
    CPU_KIND_OT1 = 15,
    CPU_KIND_OT2 = 16,
    CPU_KIND_V1 = 17,
    CPU_KIND_V2 = 18,
    CPU_KIND_A0 = 19,
    CPU_KIND_V4 = 20,
};

// The results of the last CpuProgram::ParseOperand.
extern std::int32_t g_cpuOperandKind;
extern std::int32_t g_cpuOperandIndex;
extern std::uint32_t g_cpuOperandMask;  // x 1, y 2, z 4, w 8

struct CpuInstruction {
    std::int32_t opcode;
    CpuEvaluator evaluator;
    float* destination;
    const float* source1;
    const float* source2;  // null when the second operand is a matrix
    const Matrix4* source2Matrix;
    std::uint32_t writeMask;
    std::uint32_t source1Mask;
    std::uint32_t source2Mask;
    std::uint8_t addressing;    // 0 direct; 1 or 2: that operand is relatively addressed
    std::int32_t relativeBase;  // the array's first register n of a relative operand
};

// Why an append was refused.
enum CpuAppendResult : std::int32_t {
    CPU_APPENDED = 0,
    CPU_PROGRAM_FULL,
    CPU_UNKNOWN_OPCODE,
    CPU_BAD_DESTINATION,  // not a temporary, an output or a0.x
    CPU_BAD_SOURCE,       // unknown, negated, never loaded or out of range
    CPU_BAD_MATRIX,       // a matrix operation without a matrix, or a matrix elsewhere
    CPU_BAD_OPERAND_COUNT,
};
const char* CpuAppendMessage(CpuAppendResult result);

struct CpuProgram {
    // Identity matrices, nothing loaded, no buffers, no records.
    CpuProgram();
    CpuProgram(const CpuProgram&) = delete;
    CpuProgram& operator=(const CpuProgram&) = delete;
    ~CpuProgram() { FreeBuffers(); }

    // The five work buffers (which no operation uses); every constant unloaded.
    std::int32_t AllocBuffers();
    // Frees the work buffers and forgets the records.
    void FreeBuffers();
    // Loads constant register i (0 to 127; any other is ignored).
    void SetConstant(std::int32_t i, float x, float y, float z, float w);
    // The register a kind and an index name, or null: a constant only once
    // loaded, nothing outside the 12 temporaries and 128 constants.
    float* Register(std::int32_t kind, std::int32_t index);
    // The matrix of a constant register number, or null outside 0 to 127.
    Matrix4* MatrixSlot(std::int32_t kind, std::int32_t index);
    // Parses a register text into g_cpuOperandKind, g_cpuOperandIndex and
    // g_cpuOperandMask.
    static void ParseOperand(const char* text);
    // Appends one record; anything but CPU_APPENDED leaves the program as it
    // was. source2 is null for a one-operand operation.
    CpuAppendResult Append(std::int32_t opcode, const char* destination, const char* source1,
                           const char* source2);

    CpuInstruction instructions[kCpuInstructions];
    std::int32_t instructionCount;
    // v0, v3, v5, v6, v7, v8, v9, v1, v2, v4, oPos, the unnamed one, oD0, oD1,
    // oT0, oT1, oT2, a0.
    float namedRegisters[kCpuNamedRegisters][4];
    Matrix4 matrices[kCpuConstants];
    float constants[kCpuConstants][4];
    float temporaries[kCpuTemporaries][4];
    std::uint8_t constantDefined[kCpuConstants];
    std::uint8_t* workBuffers[kCpuWorkBuffers];

private:
    bool ParseRelative(const char* text, std::int32_t& base);
};
