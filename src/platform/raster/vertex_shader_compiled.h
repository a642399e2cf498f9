// The compiled form of a vs.1.1 shader: each instruction decoded once, when the
// shader is created, into a step whose operands are already resolved to rows of
// a register file (one row: one component of one register for eight vertices).
// A swizzle is the choice of rows, an out-of-range read the zero row, a constant
// a row broadcast once per run, and a relative read a gather step through a0
// before the instruction. Running it needs no operand decoding, and every step
// works on whole rows as vectors.
#pragma once

#include <cstdint>
#include <vector>

namespace raster {

struct VertexStep {
    uint16_t kernel = 0;   // the kernel that runs it (0: the one for any step)
    uint8_t op = 0;        // VertexStepOp
    uint8_t mask = 0;      // destination components written
    uint8_t negate = 0;    // bit s: source s is negated
    uint8_t terms = 0;     // matrices: the components of each dot product
    uint8_t rows = 0;      // matrices: the dot products (destination components) computed
    uint16_t dest = 0;     // the destination's first row (a gather: its first scratch row)
    uint32_t index = 0;    // a gather: the constant a0 is added to
    uint16_t src[5][4]{};  // the row each source component reads; matrices: source 0 then rows
};

struct CompiledVertexShader {
    std::vector<VertexStep> steps;
    std::vector<uint16_t> constants;   // broadcast constants: row kConstantRows + 4 i holds c[i]
    std::vector<uint16_t> reset_rows;  // temporaries read before any write: zero per batch
    uint64_t written_outputs = 0;      // bit 4 r + c: output component written by some step
    uint32_t inputs_read = 0;
};

}  // namespace raster
