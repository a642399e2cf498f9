// The operations of the CPU vertex program: the opcodes, and for each the
// evaluator that computes one record from its source registers into its
// destination.
//
// Every evaluator fetches its register sources first (a source naming exactly
// one component gives it in all four places, any other gives the register as
// it is), computes the whole result into a local vector, and then writes the
// destination's masked components, so a destination that is also a source
// reads the old values. The trigonometric operations take one scalar (x for a
// whole register, else the last component named); RCP, RSQ, EXP and LOG take w
// of the fetched source.
#pragma once

#include <cstdint>

enum CpuOpcode : std::int32_t {
    CPU_MOV = 0,
    CPU_ADD,
    CPU_SUB,
    CPU_MUL,
    CPU_RCP,
    CPU_RSQ,
    CPU_SGE,
    CPU_SLT,
    CPU_M4X4,
    CPU_M3X3,
    CPU_CROSS,
    CPU_MAX,
    CPU_MIN,
    CPU_DP3,
    CPU_SIN,
    CPU_COS,
    CPU_TAN,
    CPU_ASIN,
    CPU_ACOS,
    CPU_ATAN,
    CPU_EXP,
    CPU_LOG,
    CPU_TGT,
    CPU_FLOOR,
    CPU_LIT,
    CPU_PLANE,
    CPU_EQUATION,
    CPU_ABS,
    kCpuOpcodeCount,
};

struct CpuInstruction;
using CpuEvaluator = void (*)(CpuInstruction* record);

// How an operation reads its second operand.
enum CpuSecondOperand : std::int32_t {
    CPU_NO_SECOND = 0,
    CPU_SECOND_REGISTER,
    CPU_SECOND_MATRIX,
};

struct CpuOpRow {
    const char* name;
    CpuEvaluator full;     // for a record whose write mask is 15
    CpuEvaluator partial;  // for any other write mask
    CpuSecondOperand second;
};
extern const CpuOpRow CpuOpTable[kCpuOpcodeCount];

void CpuOpMov(CpuInstruction* record);
void CpuOpMovMasked(CpuInstruction* record);
void CpuOpAdd(CpuInstruction* record);
void CpuOpAddMasked(CpuInstruction* record);
void CpuOpSub(CpuInstruction* record);
void CpuOpSubMasked(CpuInstruction* record);
void CpuOpMul(CpuInstruction* record);
void CpuOpMulMasked(CpuInstruction* record);
void CpuOpRcp(CpuInstruction* record);
void CpuOpRcpMasked(CpuInstruction* record);
void CpuOpRsq(CpuInstruction* record);
void CpuOpRsqMasked(CpuInstruction* record);
void CpuOpSge(CpuInstruction* record);
void CpuOpSgeMasked(CpuInstruction* record);
void CpuOpSlt(CpuInstruction* record);
void CpuOpSltMasked(CpuInstruction* record);
void CpuOpM4x4(CpuInstruction* record);
void CpuOpM4x4Masked(CpuInstruction* record);
void CpuOpM3x3(CpuInstruction* record);
void CpuOpM3x3Masked(CpuInstruction* record);
void CpuOpCross(CpuInstruction* record);
void CpuOpCrossMasked(CpuInstruction* record);
void CpuOpMax(CpuInstruction* record);
void CpuOpMaxMasked(CpuInstruction* record);
void CpuOpMin(CpuInstruction* record);
void CpuOpMinMasked(CpuInstruction* record);
void CpuOpDp3(CpuInstruction* record);
void CpuOpDp3Masked(CpuInstruction* record);
// Rows 14 to 27 hold one evaluator for both masks.
void CpuOpSin(CpuInstruction* record);
void CpuOpCos(CpuInstruction* record);
void CpuOpTan(CpuInstruction* record);
void CpuOpAsin(CpuInstruction* record);
void CpuOpAcos(CpuInstruction* record);
void CpuOpAtan(CpuInstruction* record);
void CpuOpExp(CpuInstruction* record);
void CpuOpLog(CpuInstruction* record);
void CpuOpTgt(CpuInstruction* record);
void CpuOpFloor(CpuInstruction* record);
void CpuOpLit(CpuInstruction* record);
void CpuOpPlane(CpuInstruction* record);
void CpuOpEquation(CpuInstruction* record);
void CpuOpAbs(CpuInstruction* record);
