// ps.1.4 execution: a validated pixel shader, reduced once to a fixed sequence of
// block steps over one flat file of 8-lane registers (the shader's temporaries,
// colours, coordinates and constants, one slot a channel). Swizzles are folded into
// the slots each step reads, source modifiers become steps of their own, channels
// whose values nothing reads are dropped, and only the coordinate and colour
// components the shader reads are interpolated. The pixel kernels run the steps
// over whole blocks with no decoding.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/raster/draw_state.h"
#include "platform/raster/pixel_program.h"
#include "platform/shader/shader_program.h"

namespace raster {

constexpr uint32_t kPixelShaderTemps = 6;     // r0 .. r5
constexpr uint32_t kPixelShaderCoords = 6;    // t0 .. t5
constexpr float kPixelShaderMaxValue = 8.0f;  // temporaries live in -8 .. 8

// The register file's slots, one 8-lane vector each, four per register.
namespace ps_slot {
constexpr uint8_t kTemp = 0;                                  // r0 .. r5: 4 * index + channel
constexpr uint8_t kZero = kTemp + 4 * kPixelShaderTemps;      // four slots that stay 0
constexpr uint8_t kColour = kZero + 4;                        // v0, v1
constexpr uint8_t kCoord = kColour + 8;                       // t0 .. t5
constexpr uint8_t kConst = kCoord + 4 * kPixelShaderCoords;   // c0 .. c7
constexpr uint8_t kOne = kConst + 4 * kPixelShaderConstants;  // 1.0
constexpr uint8_t kScratch = kOne + 1;    // modified operands of one instruction
constexpr uint8_t kHold = kScratch + 12;  // the first result of a co-issued pair
constexpr uint8_t kCount = kHold + 4;
constexpr uint8_t kNone = 0xFF;
}  // namespace ps_slot

enum class PsStepKind : uint8_t {
    // Per channel c in `mask`: dst[c] = op(a[c], b[c], c[c]), then scaled, saturated and
    // held in -8 .. 8 as `flags` say.
    Mov,
    Add,
    Sub,
    Mul,
    Mad,
    Lrp,
    Cmp,
    Cnd,
    Modify,  // dst[c] = modifier(a[c]), no range clamp
    Dp3,     // the dot product of a[0..2] and b[0..2] into the channels in `mask`
    Dp4,
    Bem,       // dst.r, dst.g = a + stage's bump matrix * b (a[0], a[1], b[0], b[1]); b, a = 0
    Texcrd,    // dst[c] = a[c], x and y divided by `div` when it is set, held in -8 .. 8
    Texld,     // samples `stage` at (a[0], a[1]) (divided by `div`) into the channels in `mask`
    Texkill,   // drops the lanes where a[0], a[1] or a[2] (after `div`) is negative
    Texdepth,  // the pixel's depth becomes a[0] / a[1] (1 where a[1] is 0)
};

// A texld's part in sharing the work of a read: two reads of the same coordinates
// (nothing written to them between) by samplers that agree in everything deciding
// positions and weights differ only in their texels, so the later one can take the
// earlier one's levels, weights and texel positions. Whether the samplers agree is
// known only when a draw binds its textures (shared_read_stages in state_decoding.h).
enum class PsPlan : uint8_t {
    None,
    Keeps,   // its plan is kept for a later read
    Shares,  // it reads by the kept plan
};

namespace ps_flag {
constexpr uint8_t kSaturate = 1, kScale = 2, kClamp = 4;
}

struct PsStep {
    PsStepKind kind = PsStepKind::Mov;
    uint8_t mask = 0;  // channels written
    uint8_t flags = 0;
    shader::SourceModifier modifier = shader::SourceModifier::None;  // Modify
    uint8_t stage = 0;                                               // Texld, Bem
    uint8_t div = ps_slot::kNone;
    // Texld: the coordinates are an interpolated set read as they are; `attr` is its
    // first program attribute (u, with v after it), for the triangle's level of detail.
    bool interpolated = false;
    uint8_t attr = 0;
    PsPlan plan = PsPlan::None;  // Texld
    float scale = 1.0f;
    uint8_t dst[4] = {};
    uint8_t a[4] = {}, b[4] = {}, c[4] = {};
    uint16_t kernel = 0;  // the compiled kernel for the step's shape (pixel_shader_kernels.h)
};

// A slot filled at the start of each block: interpolated (colours saturated), or the
// value of a constant channel.
struct PsInput {
    uint8_t slot;
    uint8_t attr;  // program attribute, or the constant channel (4 * register + channel)
};

struct PixelShaderCode {
    std::vector<PsStep> steps;
    std::vector<uint8_t> zero_slots;  // read before written: they start each block at 0
    std::vector<PsInput> colours;     // v0, v1 channels
    std::vector<PsInput> coords;      // t# components
    // Where the early alpha read runs first and reads coordinates alone, those lead
    // `coords`, and this many of them are all a block loads before the early test.
    uint8_t early_coords = 0;
    std::vector<PsInput> constants;  // c# channels
    bool uses_one = false;
    std::array<bool, kPixelShaderConstants> defined{};
    std::array<std::array<float, 4>, kPixelShaderConstants>
        definitions{};  // def values, as written
    // The stage of the read whose plan is kept, and the stages of the reads that share
    // it (0: none), where the draw's samplers agree.
    uint8_t plan_stage = 0;
    uint8_t plan_sharers = 0;
    bool kills = false;         // texkill: depth and stencil cannot run before shading
    bool writes_depth = false;  // texdepth: so is this, and the shader gives the depth
    // The whole-program function that runs the shader (pixel_shader_shapes.h), where
    // it has one.
    static constexpr uint8_t kNoShape = 0xFF;
    uint8_t shape = kNoShape;
    // What the triangle set-up and the sampler decoding see: the attributes the shader
    // interpolates, the stages it samples, and the register holding the result.
    PixelProgram program;
};

// Builds the executable form of a validated ps.1.4 program. Operands a validated
// program cannot hold (registers out of range) read zero instead of memory.
void translate_pixel_shader(const shader::ShaderProgram& program, PixelShaderCode& out);

// The values one draw gives the shader: constants (def over the application's,
// clamped to -1 .. 1) and each stage's bump matrix (00, 01, 10, 11).
struct PixelShaderValues {
    float constants[kPixelShaderConstants][4];
    float bump_matrix[kStageCount][4];
    bool interpreted;  // the reference interpreter runs instead of the compiled steps
    bool stepwise;     // the compiled steps run one by one, even for a program with a shape
    // The stages whose reads share the kept read's plan in this draw (see PsPlan).
    uint8_t shared_stages;
};
void prepare_pixel_shader(const PixelShaderCode& code, const DrawState& state,
                          PixelShaderValues& out);

}  // namespace raster
