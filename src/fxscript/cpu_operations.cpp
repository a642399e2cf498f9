/*
 * Runs the operations of the CPU vertex program, one instruction record at a time. Each operation
 * fills a local four-float vector from the registers the record points at, and the Whole and
 * Masked templates turn it into an evaluator that stores that vector through a mask. CpuOpTable
 * lists the evaluators by opcode, and CpuProgram::Append takes one from there for each record it
 * accepts. Nothing is kept between calls except what the registers hold, so the order in which
 * records run decides what each one reads.
 */
#include "fxscript/cpu_operations.h"

#include <algorithm>
#include <cmath>

#include "fxscript/cpu_program.h"

namespace {

using Vector = float[4];

// The fetch rule: one named component in all four places, else the register.
void Fetch(const float* source, std::uint32_t mask, Vector out) {
    // Mask 4 names z alone, so single is 2 and out becomes z, z, z, z. Mask 5 (x and z) names two
    // components, so single is -1 and the register comes through unchanged, with y and w included.
    std::int32_t single = mask == 1 ? 0 : mask == 2 ? 1 : mask == 4 ? 2 : mask == 8 ? 3 : -1;
    for (std::int32_t c = 0; c < 4; ++c) out[c] = source[single < 0 ? c : single];
}

// The scalar rule: x of a whole register, else the last component named.
float Scalar(const CpuInstruction* r) {
    // Reads the register directly instead of through Fetch, because the choice differs for several
    // components: mask 5 gives z here, while RCP with the same mask takes w.
    std::uint32_t mask = r->source1Mask;
    if (mask == 15) return r->source1[0];
    for (std::int32_t c = 3; c >= 0; --c) {
        if ((mask & (1u << c)) != 0) return r->source1[c];
    }
    // Reached only with an empty mask, which ParseOperand produces for a selection without any of
    // the letters x, y, z and w.
    return r->source1[0];
}

// Components outside the mask keep what the destination held before.
void Write(CpuInstruction* r, const Vector result, std::uint32_t mask) {
    for (std::int32_t c = 0; c < 4; ++c) {
        if ((mask & (1u << c)) != 0) r->destination[c] = result[c];
    }
}

// Filling all four places lets a one-number result reach whichever components the write mask
// selects.
void Replicate(Vector out, float value) {
    out[0] = out[1] = out[2] = out[3] = value;
}

// Each operation computes from the record's fetched sources into out.
struct Sources {
    Vector a, b;
};
// The second vector stays zero when the record has no second register, which covers both the
// one-operand operations and the matrix ones.
Sources FetchSources(const CpuInstruction* r) {
    Sources s{};
    Fetch(r->source1, r->source1Mask, s.a);
    if (r->source2 != nullptr) Fetch(r->source2, r->source2Mask, s.b);
    return s;
}

using Compute = void (*)(const CpuInstruction* r, Vector out);

void Mov(const CpuInstruction* r, Vector out) {
    Fetch(r->source1, r->source1Mask, out);
}
void Add(const CpuInstruction* r, Vector out) {
    Sources s = FetchSources(r);
    for (std::int32_t c = 0; c < 4; ++c) out[c] = s.a[c] + s.b[c];
}
void Sub(const CpuInstruction* r, Vector out) {
    Sources s = FetchSources(r);
    for (std::int32_t c = 0; c < 4; ++c) out[c] = s.a[c] - s.b[c];
}
void Mul(const CpuInstruction* r, Vector out) {
    Sources s = FetchSources(r);
    for (std::int32_t c = 0; c < 4; ++c) out[c] = s.a[c] * s.b[c];
}
// Place 3 is w for a whole register, but a single named component has been copied there by Fetch,
// so "r1.x" yields 1/x. Zero is not treated specially and gives an infinity in IEEE arithmetic.
void Rcp(const CpuInstruction* r, Vector out) {
    Replicate(out, 1.0f / FetchSources(r).a[3]);
}
// The absolute value keeps the root real for negative input: -4 gives 0.5.
void Rsq(const CpuInstruction* r, Vector out) {
    Replicate(out, 1.0f / std::sqrt(std::fabs(FetchSources(r).a[3])));
}
// Equal components give 1 here and 0 in Slt. A NaN fails both comparisons, so both operations then
// give 0.
void Sge(const CpuInstruction* r, Vector out) {
    Sources s = FetchSources(r);
    for (std::int32_t c = 0; c < 4; ++c) out[c] = s.a[c] >= s.b[c] ? 1.0f : 0.0f;
}
void Slt(const CpuInstruction* r, Vector out) {
    Sources s = FetchSources(r);
    for (std::int32_t c = 0; c < 4; ++c) out[c] = s.a[c] < s.b[c] ? 1.0f : 0.0f;
}
// A as a row vector times M, over the first rows of M.
void MatrixProduct(const CpuInstruction* r, Vector out, std::int32_t rows) {
    Sources s = FetchSources(r);
    // Append refuses a matrix opcode that has no matrix slot, so the pointer is set for the
    // records it builds.
    const float* m = r->source2Matrix->m;
    for (std::int32_t j = 0; j < 4; ++j) {
        float sum = 0.0f;
        // The matrix is stored row by row, so column j is read at j, j + 4, j + 8 and j + 12. With
        // three rows the last of these and the source's w drop out.
        for (std::int32_t i = 0; i < rows; ++i) sum += s.a[i] * m[4 * i + j];
        out[j] = sum;
    }
}
void M4x4(const CpuInstruction* r, Vector out) {
    MatrixProduct(r, out, 4);
}
void M3x3(const CpuInstruction* r, Vector out) {
    MatrixProduct(r, out, 3);
    // The three-row product still fills place 3 from the fourth column, so it is cleared
    // afterwards.
    out[3] = 0.0f;
}
void Cross(const CpuInstruction* r, Vector out) {
    Sources s = FetchSources(r);
    out[0] = s.a[1] * s.b[2] - s.a[2] * s.b[1];
    out[1] = s.a[2] * s.b[0] - s.a[0] * s.b[2];
    out[2] = s.a[0] * s.b[1] - s.a[1] * s.b[0];
    out[3] = 0.0f;
}
// The larger (smaller) of the two, b when they are equal.
void Max(const CpuInstruction* r, Vector out) {
    Sources s = FetchSources(r);
    // A NaN on either side fails the comparison and selects b, so a NaN in a is dropped while one
    // in b is passed on. Min behaves the same way.
    for (std::int32_t c = 0; c < 4; ++c) out[c] = s.a[c] > s.b[c] ? s.a[c] : s.b[c];
}
void Min(const CpuInstruction* r, Vector out) {
    Sources s = FetchSources(r);
    for (std::int32_t c = 0; c < 4; ++c) out[c] = s.a[c] < s.b[c] ? s.a[c] : s.b[c];
}
float Dot3(const Vector a, const Vector b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// The w components take no part in the sum.
void Dp3(const CpuInstruction* r, Vector out) {
    Sources s = FetchSources(r);
    Replicate(out, Dot3(s.a, s.b));
}
// The angle is in radians, as for Cos and Tan.
void Sin(const CpuInstruction* r, Vector out) {
    Replicate(out, std::sin(Scalar(r)));
}
void Cos(const CpuInstruction* r, Vector out) {
    Replicate(out, std::cos(Scalar(r)));
}
void Tan(const CpuInstruction* r, Vector out) {
    Replicate(out, std::tan(Scalar(r)));
}
// An input outside -1 to 1 gives NaN, as it does in Acos.
void Asin(const CpuInstruction* r, Vector out) {
    Replicate(out, std::asin(Scalar(r)));
}
void Acos(const CpuInstruction* r, Vector out) {
    Replicate(out, std::acos(Scalar(r)));
}
void Atan(const CpuInstruction* r, Vector out) {
    Replicate(out, std::atan(Scalar(r)));
}
// The base is 2, not e: an input of 3 gives 8.
void Exp(const CpuInstruction* r, Vector out) {
    Replicate(out, std::exp2(FetchSources(r).a[3]));
}
void Log(const CpuInstruction* r, Vector out) {
    float w = FetchSources(r).a[3];
    // Zero gets a large finite negative number instead of minus infinity. Other inputs use their
    // magnitude, so -8 gives 3.
    Replicate(out, w == 0.0f ? -1000000000.0f : std::log2(std::fabs(w)));
}
// Removes from a its part along b, which leaves a vector perpendicular to b when b has unit
// length. With a = (1, 1, 0) and b = (0, 1, 0), d is 1 and the result is (1, 0, 0). The result is
// not normalized.
void Tgt(const CpuInstruction* r, Vector out) {
    Sources s = FetchSources(r);
    float d = Dot3(s.a, s.b);
    for (std::int32_t c = 0; c < 3; ++c) out[c] = s.a[c] - s.b[c] * d;
    out[3] = 0.0f;
}
void Floor(const CpuInstruction* r, Vector out) {
    Sources s = FetchSources(r);
    for (std::int32_t c = 0; c < 4; ++c) out[c] = std::floor(s.a[c]);
}
void Lit(const CpuInstruction* r, Vector out) {
    Sources s = FetchSources(r);
    const float limit = 127.99610137939453f;  // the float next above 127.99609375
    float p = std::clamp(s.a[3], -limit, limit);
    out[0] = 1.0f;
    out[1] = 0.0f;
    out[2] = 0.0f;
    out[3] = 1.0f;
    // The third component needs both x and y positive, which also keeps pow away from a zero or
    // negative base. A source of (0.5, 0.5, 0, 2) gives (1, 0.5, 0.25, 1), and any x of zero or
    // less gives (1, 0, 0, 1).
    if (s.a[0] > 0.0f) {
        out[1] = s.a[0];
        if (s.a[1] > 0.0f) out[2] = std::pow(s.a[1], p);
    }
}
// The second source is the plane (normal in xyz, offset in w) and the first is the point, whose w
// is ignored. Plane (0, 1, 0, -2) and point (5, 3, 0) give 3 - 2 = 1.
void Plane(const CpuInstruction* r, Vector out) {
    Sources s = FetchSources(r);
    Replicate(out, Dot3(s.b, s.a) + s.b[3]);
}
// Builds a plane in the form Plane expects from a normal a and a point b on it. Normal (0, 1, 0)
// and point (5, 2, 0) give (0, 1, 0, -2), for which Plane returns 0 at that point.
void Equation(const CpuInstruction* r, Vector out) {
    Sources s = FetchSources(r);
    out[0] = s.a[0];
    out[1] = s.a[1];
    out[2] = s.a[2];
    out[3] = -Dot3(s.a, s.b);
}
void Abs(const CpuInstruction* r, Vector out) {
    Sources s = FetchSources(r);
    for (std::int32_t c = 0; c < 4; ++c) out[c] = std::fabs(s.a[c]);
}

// Ignores the record's write mask, so it suits only records whose mask is 15.
template <Compute F>
void Whole(CpuInstruction* r) {
    Vector out;
    F(r, out);
    Write(r, out, 15);
}

// With mask 15 this stores the same as Whole, which is why one Masked evaluator can fill both
// columns of a table row.
template <Compute F>
void Masked(CpuInstruction* r) {
    Vector out;
    F(r, out);
    Write(r, out, r->writeMask);
}

}  // namespace

// clang-format off
void CpuOpMov(CpuInstruction* r) { Whole<Mov>(r); }
void CpuOpMovMasked(CpuInstruction* r) { Masked<Mov>(r); }
void CpuOpAdd(CpuInstruction* r) { Whole<Add>(r); }
void CpuOpAddMasked(CpuInstruction* r) { Masked<Add>(r); }
void CpuOpSub(CpuInstruction* r) { Whole<Sub>(r); }
void CpuOpSubMasked(CpuInstruction* r) { Masked<Sub>(r); }
void CpuOpMul(CpuInstruction* r) { Whole<Mul>(r); }
void CpuOpMulMasked(CpuInstruction* r) { Masked<Mul>(r); }
void CpuOpRcp(CpuInstruction* r) { Whole<Rcp>(r); }
void CpuOpRcpMasked(CpuInstruction* r) { Masked<Rcp>(r); }
void CpuOpRsq(CpuInstruction* r) { Whole<Rsq>(r); }
void CpuOpRsqMasked(CpuInstruction* r) { Masked<Rsq>(r); }
void CpuOpSge(CpuInstruction* r) { Whole<Sge>(r); }
void CpuOpSgeMasked(CpuInstruction* r) { Masked<Sge>(r); }
void CpuOpSlt(CpuInstruction* r) { Whole<Slt>(r); }
void CpuOpSltMasked(CpuInstruction* r) { Masked<Slt>(r); }
void CpuOpM4x4(CpuInstruction* r) { Whole<M4x4>(r); }
void CpuOpM4x4Masked(CpuInstruction* r) { Masked<M4x4>(r); }
void CpuOpM3x3(CpuInstruction* r) { Whole<M3x3>(r); }
void CpuOpM3x3Masked(CpuInstruction* r) { Masked<M3x3>(r); }
void CpuOpCross(CpuInstruction* r) { Whole<Cross>(r); }
void CpuOpCrossMasked(CpuInstruction* r) { Masked<Cross>(r); }
void CpuOpMax(CpuInstruction* r) { Whole<Max>(r); }
void CpuOpMaxMasked(CpuInstruction* r) { Masked<Max>(r); }
void CpuOpMin(CpuInstruction* r) { Whole<Min>(r); }
void CpuOpMinMasked(CpuInstruction* r) { Masked<Min>(r); }
void CpuOpDp3(CpuInstruction* r) { Whole<Dp3>(r); }
void CpuOpDp3Masked(CpuInstruction* r) { Masked<Dp3>(r); }
void CpuOpSin(CpuInstruction* r) { Masked<Sin>(r); }
void CpuOpCos(CpuInstruction* r) { Masked<Cos>(r); }
void CpuOpTan(CpuInstruction* r) { Masked<Tan>(r); }
void CpuOpAsin(CpuInstruction* r) { Masked<Asin>(r); }
void CpuOpAcos(CpuInstruction* r) { Masked<Acos>(r); }
void CpuOpAtan(CpuInstruction* r) { Masked<Atan>(r); }
void CpuOpExp(CpuInstruction* r) { Masked<Exp>(r); }
void CpuOpLog(CpuInstruction* r) { Masked<Log>(r); }
void CpuOpTgt(CpuInstruction* r) { Masked<Tgt>(r); }
void CpuOpFloor(CpuInstruction* r) { Masked<Floor>(r); }
void CpuOpLit(CpuInstruction* r) { Masked<Lit>(r); }
void CpuOpPlane(CpuInstruction* r) { Masked<Plane>(r); }
void CpuOpEquation(CpuInstruction* r) { Masked<Equation>(r); }
void CpuOpAbs(CpuInstruction* r) { Masked<Abs>(r); }

// Append indexes this table by opcode, so the rows must stay in the order of CpuOpcode. A missing
// row would leave the last entry with null pointers, because the array size is fixed by
// kCpuOpcodeCount.
const CpuOpRow CpuOpTable[kCpuOpcodeCount] = {
    {"MOV",      CpuOpMov,      CpuOpMovMasked,   CPU_NO_SECOND},
    {"ADD",      CpuOpAdd,      CpuOpAddMasked,   CPU_SECOND_REGISTER},
    {"SUB",      CpuOpSub,      CpuOpSubMasked,   CPU_SECOND_REGISTER},
    {"MUL",      CpuOpMul,      CpuOpMulMasked,   CPU_SECOND_REGISTER},
    {"RCP",      CpuOpRcp,      CpuOpRcpMasked,   CPU_NO_SECOND},
    {"RSQ",      CpuOpRsq,      CpuOpRsqMasked,   CPU_NO_SECOND},
    {"SGE",      CpuOpSge,      CpuOpSgeMasked,   CPU_SECOND_REGISTER},
    {"SLT",      CpuOpSlt,      CpuOpSltMasked,   CPU_SECOND_REGISTER},
    {"M4X4",     CpuOpM4x4,     CpuOpM4x4Masked,  CPU_SECOND_MATRIX},
    {"M3X3",     CpuOpM3x3,     CpuOpM3x3Masked,  CPU_SECOND_MATRIX},
    {"CROSS",    CpuOpCross,    CpuOpCrossMasked, CPU_SECOND_REGISTER},
    {"MAX",      CpuOpMax,      CpuOpMaxMasked,   CPU_SECOND_REGISTER},
    {"MIN",      CpuOpMin,      CpuOpMinMasked,   CPU_SECOND_REGISTER},
    {"DP3",      CpuOpDp3,      CpuOpDp3Masked,   CPU_SECOND_REGISTER},
    {"SIN",      CpuOpSin,      CpuOpSin,         CPU_NO_SECOND},
    {"COS",      CpuOpCos,      CpuOpCos,         CPU_NO_SECOND},
    {"TAN",      CpuOpTan,      CpuOpTan,         CPU_NO_SECOND},
    {"ASIN",     CpuOpAsin,     CpuOpAsin,        CPU_NO_SECOND},
    {"ACOS",     CpuOpAcos,     CpuOpAcos,        CPU_NO_SECOND},
    {"ATAN",     CpuOpAtan,     CpuOpAtan,        CPU_NO_SECOND},
    {"EXP",      CpuOpExp,      CpuOpExp,         CPU_NO_SECOND},
    {"LOG",      CpuOpLog,      CpuOpLog,         CPU_NO_SECOND},
    {"TGT",      CpuOpTgt,      CpuOpTgt,         CPU_SECOND_REGISTER},
    {"FLOOR",    CpuOpFloor,    CpuOpFloor,       CPU_NO_SECOND},
    {"LIT",      CpuOpLit,      CpuOpLit,         CPU_NO_SECOND},
    {"PLANE",    CpuOpPlane,    CpuOpPlane,       CPU_SECOND_REGISTER},
    {"EQUATION", CpuOpEquation, CpuOpEquation,    CPU_SECOND_REGISTER},
    {"ABS",      CpuOpAbs,      CpuOpAbs,         CPU_NO_SECOND},
};
// clang-format on
