// What the compiler of vs.1.1 steps and the step kernels (built once per SIMD form)
// share: the register file's rows, the step operations, and the numbering of the
// kernels specialised for common step shapes.
#pragma once

#include <cstdint>

#include "platform/raster/triangle_setup.h"
#include "platform/raster/vertex_shader.h"

namespace raster::vs_steps {

// The register file's rows. Output slots: oPos, oFog, oPts, oD0, oD1, oT0 ... oT7.
constexpr uint32_t kOutputCount = 5 + kStageCount;
constexpr uint16_t kZeroRow = 0;
constexpr uint16_t kInputRows = 1;
constexpr uint16_t kTempRows = kInputRows + 4 * kVertexShaderInputs;
constexpr uint16_t kOutputRows = kTempRows + 4 * kVertexShaderTemps;
constexpr uint16_t kAddressRows = kOutputRows + 4 * kOutputCount;  // a result bound for a0
constexpr uint16_t kScratchRows = kAddressRows + 4;  // gathered constants, 4 rows each
constexpr uint32_t kGathersPerStep = 5;              // three sources, or source 0 and 4 rows
constexpr uint16_t kConstantRows = kScratchRows + 4 * kGathersPerStep;
constexpr uint16_t kRowCount = kConstantRows + 4 * kVertexShaderConstants;

enum VertexStepOp : uint8_t {
    kMov,
    kAdd,
    kSub,
    kMul,
    kMad,
    kMin,
    kMax,
    kSlt,
    kSge,
    kFrc,
    kDp3,
    kDp4,
    kRcp,
    kRsq,
    kExp,
    kLog,
    kExpp,
    kLogp,
    kLit,
    kDst,
    kMatrix,
    kGather,  // scratch rows dest ... dest + 3 = c[a0.x + index], (0, 0, 0, 0) outside
    kMova,    // a0.x = floor of src[0][0]
};

// Kernels: 0 runs any step; the others are specialised for one shape, numbered:
// component-wise operations (kMov ... kSge) by operation, write mask and whether a
// source is negated, then matrices by shape, negation and whether every row of the
// destination is written.
constexpr uint16_t kGenericKernel = 0;
constexpr uint32_t kComponentwiseOps = kSge + 1;
constexpr uint16_t kComponentwiseKernels = 1;
constexpr uint16_t kMatrixKernels = kComponentwiseKernels + kComponentwiseOps * 16 * 2;
constexpr uint32_t kMatrixShapes = 5;  // m4x4, m4x3, m3x4, m3x3, m3x2
constexpr uint16_t kKernelCount = kMatrixKernels + kMatrixShapes * 4;

constexpr uint32_t matrix_terms(uint32_t shape) {
    return shape < 2 ? 4 : 3;
}
constexpr uint32_t matrix_rows(uint32_t shape) {
    return shape == 4 ? 2 : shape == 1 || shape == 3 ? 3 : 4;
}

inline uint16_t kernel_of(const VertexStep& s) {
    const uint32_t negated = s.negate != 0;
    if (s.op < kComponentwiseOps)
        return uint16_t(kComponentwiseKernels + (s.op * 16u + s.mask) * 2u + negated);
    if (s.op == kMatrix)
        for (uint32_t shape = 0; shape < kMatrixShapes; ++shape)
            if (matrix_terms(shape) == s.terms && matrix_rows(shape) == s.rows)
                return uint16_t(kMatrixKernels + (shape * 2 + negated) * 2 + (s.mask == 0xF));
    return kGenericKernel;
}

// The run of a compiled shader, in each SIMD form.
using RunFn = void (*)(const CompiledVertexShader& program, const VertexConstants& constants,
                       const VertexShaderInputs* inputs, uint32_t count,
                       VertexShaderOutputs* outputs);
RunFn run_avx2();
RunFn run_baseline();

// Where input register i of a draw's vertex v is read: the element of `type` at
// data + v * stride + offset, for v below `readable` (the vertices whose element
// lies inside the copied data); others, and every vertex when data is null, read
// (0, 0, 0, 1).
struct InputSource {
    const uint8_t* data = nullptr;
    uint32_t stride = 0, offset = 0, readable = 0;
    uint8_t type = 0;
};

// What set-up's clip planes and screen mapping need of a vertex position.
struct ScreenMapping {
    ClipPlanes planes;
    float scale[3], offset[3];  // screen = clip / w * scale + offset
};

// A draw's vertices run through a compiled shader straight from its vertex data to
// what set-up reads: clip positions, the pixel program's attributes in its order
// (colours clamped to 0 to 1), outcodes and screen positions.
struct ShadedDraw {
    const CompiledVertexShader* program = nullptr;
    const VertexConstants* constants = nullptr;
    InputSource inputs[kVertexShaderInputs];
    const uint8_t* attr_source = nullptr;  // program attribute k is output attribute attr_source[k]
    uint32_t attr_count = 0;
    ScreenMapping mapping;
};

// Vertices [begin, end); the outputs are indexed by vertex number.
using RunDrawFn = void (*)(const ShadedDraw& draw, uint32_t begin, uint32_t end,
                           ClipVertex* vertices, uint8_t* outcodes, ScreenVertex* screen);
RunDrawFn run_draw_avx2();
RunDrawFn run_draw_baseline();
// Outcodes and screen positions of processed vertices [begin, end), eight at a
// time, bit for bit as set-up's scalar rules give them.
using PrepareFn = void (*)(const ScreenMapping& mapping, const ClipVertex* vertices, uint32_t begin,
                           uint32_t end, uint8_t* outcodes, ScreenVertex* screen);
PrepareFn prepare_avx2();
PrepareFn prepare_baseline();

// The runs in AVX2 where asked for and the processor has it, else in the baseline form.
void run_compiled_draw(const ShadedDraw& draw, uint32_t begin, uint32_t end, ClipVertex* vertices,
                       uint8_t* outcodes, ScreenVertex* screen, bool avx2);
void prepare_screen(const ScreenMapping& mapping, const ClipVertex* vertices, uint32_t begin,
                    uint32_t end, uint8_t* outcodes, ScreenVertex* screen, bool avx2);

}  // namespace raster::vs_steps
