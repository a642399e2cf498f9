// The fixed-function texture stage cascade, translated once per distinct stage
// set-up into a short list of block steps (interpolate, sample, combine), which
// the pixel kernels run over whole blocks of pixels with no decoding of state.
#pragma once

#include <array>
#include <cstdint>

#include "platform/raster/draw_state.h"

namespace raster {

// Colour registers of the block program, each four channels wide.
enum Reg : uint8_t {
    RegDiffuse,
    RegSpecular,
    RegCurrent,
    RegTemp,
    RegTFactor,
    RegTexture0,                               // + stage
    RegConstant0 = RegTexture0 + kStageCount,  // + stage
    RegZero = RegConstant0 + kStageCount,      // (0, 0, 0, 0)
    RegCount
};

enum class StepKind : uint8_t {
    Interpolate,  // attribute `attr` .. attr+3 into register dst
    Sample,       // stage `stage` at attributes attr, attr+1 into register dst
    Combine,      // texture operation `op` on channels ch0 .. ch1-1 of the arguments into dst
    CopyAlpha,    // dst.a = src[0].a
    ClearTemp,    // the temporary register starts each pixel at 0
    AddSpecular,  // dst.rgb = saturate(dst.rgb + specular.rgb)
};

struct Step {
    StepKind kind;
    uint8_t op = 0;         // D3DTOP value for Combine
    uint8_t dst = 0;        // register written
    uint8_t src[3] = {};    // argument registers (arg1, arg2, arg0)
    uint8_t mod[3] = {};    // argument modifiers (ta::Complement, ta::AlphaReplicate)
    uint8_t alpha_src = 0;  // register whose alpha a Blend*Alpha op reads
    uint8_t ch0 = 0, ch1 = 0;
    uint8_t stage = 0;
    uint8_t attr = 0;
};

// Attribute slots a vertex carries into the rasterizer.
// Each coordinate set is four attributes (u, v, z, w); the fixed-function stages read u and v.
constexpr uint32_t kAttrDiffuse = 0, kAttrSpecular = 4, kAttrTexCoord0 = 8;  // + 4 * stage
constexpr uint32_t kTexCoordWidth = 4;
constexpr uint32_t kVertexAttributes = kAttrTexCoord0 + kTexCoordWidth * kStageCount;

struct PixelShaderCode;

constexpr uint32_t kMaxProgramSteps = 64;

// An alpha test that one texel's alpha decides ahead of the rest of the program. The
// read is the last of the program's first `split` steps (0: no such read), and the
// texel's alpha lies in `source` after them (a register, or a pixel shader's slot).
// Where `exact`, the output alpha is that alpha, so testing it is the test itself;
// otherwise the output alpha is it times factors in 0 .. 1, never above it, and only
// a test that no smaller alpha passes may drop a pixel early. The whole program still
// runs for the pixels that pass, and the test of its output still decides.
struct EarlyAlpha {
    uint8_t split = 0;
    uint8_t source = 0;
    bool exact = false;
};

// Whether the early test may drop the pixels that fail it under `alpha_func`.
inline bool early_alpha_applies(const EarlyAlpha& e, uint32_t alpha_func) {
    if (e.split == 0 || alpha_func == cmp::Always) return false;
    return e.exact || alpha_func == cmp::Greater || alpha_func == cmp::GreaterEqual;
}

// A program's step in packed 8-bit form, its registers renamed: a full-width select
// of a register without modifiers costs nothing (its destination names the source),
// and a colour and an alpha operation that agree become one step over all four
// channels. `step` is the index of the step it comes from. In packed form a CopyAlpha
// step copies the byte lanes of `mask` from src[0], and plain selects of some
// channels become such copies.
struct PackedStep {
    StepKind kind = StepKind::Combine;
    uint8_t step = 0;
    uint8_t op = 0, dst = 0, old = 0;  // `old` holds the channels the step keeps
    uint8_t src[2] = {}, mod[2] = {}, alpha_src = 0;
    uint8_t attr = 0;             // the first attribute an Interpolate step reads
    uint32_t mask = 0xFFFFFFFFu;  // the byte lanes the step writes
};

// The stage cascade on colours packed as ARGB, one pixel per 32-bit lane, in exact
// integer arithmetic, for programs that only select, modulate, add, subtract and
// blend (see kernel_packed_program.inc); `runs` is false for every other program.
struct PackedProgram {
    std::array<PackedStep, kMaxProgramSteps> steps{};
    uint32_t count = 0;
    uint8_t output = RegDiffuse;
    uint8_t early_split = 0;  // the program's EarlyAlpha::split in packed steps
    bool runs = false;
    // The steps are an interpolated colour and a texture read (steps 0 and 1, the colour
    // at `colour_step`), then their product as the output: the blocks may run it as one
    // expression. Its alpha is the texel's where `texel_alpha`, else the product's too.
    bool texture_times_colour = false;
    bool texel_alpha = false;
    uint8_t colour_step = 0;
};

struct PixelProgram {
    static constexpr uint32_t kMaxSteps = kMaxProgramSteps;
    std::array<Step, kMaxSteps> steps{};
    uint32_t step_count = 0;
    uint8_t output = RegDiffuse;  // register holding the final colour
    uint32_t samples_mask = 0;    // stages whose texture is sampled
    EarlyAlpha early;             // of the steps, or of the shader that runs instead
    // Blocks with one live 2x2 quad are shaded two at once: programs that sample.
    bool pairs_quads = false;

    // The vertex attributes the program reads, packed: program attribute k is vertex
    // attribute attr_source[k]. Interpolate and Sample steps name program attributes.
    std::array<uint8_t, kVertexAttributes> attr_source{};
    uint32_t attr_count = 0;

    // A pixel shader runs in place of the steps (see pixel_shader_program.h).
    const PixelShaderCode* shader = nullptr;

    // The steps in packed form, compiled with them.
    PackedProgram packed;
};

// The packed form of a program's steps; leaves `out.runs` false where a step has none.
void compile_packed(const PixelProgram& p, PackedProgram& out);

// Builds the program for a draw's stage states, textures and SPECULARENABLE.
void compile_pixel_program(const DrawState& state, PixelProgram& out);

}  // namespace raster
