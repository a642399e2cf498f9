// ps.1.4 execution: a validated pixel shader, reduced once to a flat list of block
// instructions with every operand resolved (register file, component order,
// modifier, attribute slot), plus the attribute layout and stages the triangle
// set-up and the samplers need. The pixel kernels run it over whole blocks.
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

enum class PsOp : uint8_t { Mov, Add, Sub, Mul, Mad, Lrp, Cmp, Cnd, Dp3, Dp4, Bem, Texld, Texcrd, Texkill, Phase };

// Where an operand's register lives.
enum class PsFile : uint8_t {
  Temp,    // r#
  Const,   // c#, clamped to -1 .. 1 when the draw is prepared
  Colour,  // v0, v1: interpolated diffuse and specular, saturated
  Coord,   // t#: the interpolated coordinate set (u, v, 0, 1)
};

struct PsSource {
  PsFile file = PsFile::Temp;
  uint8_t index = 0;                   // register number
  uint8_t attr = 0;                    // Colour, Coord: first program attribute
  std::array<uint8_t, 4> component{0, 1, 2, 3};  // swizzle: source component of each channel
  shader::SourceModifier modifier = shader::SourceModifier::None;
};

struct PsInstruction {
  PsOp op = PsOp::Mov;
  uint8_t dst = 0;    // temporary written (texld: also the stage sampled)
  uint8_t mask = 0xF;
  bool saturate = false;
  float scale = 1.0f;  // 2^shift of _x2 ... _d8
  // Set on the first instruction of a co-issued pair: both read before either writes.
  bool paired = false;
  uint8_t source_count = 0;
  std::array<PsSource, 3> sources{};
};

struct PixelShaderCode {
  std::vector<PsInstruction> instructions;
  std::array<bool, kPixelShaderConstants> defined{};
  std::array<std::array<float, 4>, kPixelShaderConstants> definitions{};  // def values, as written
  bool reads_colour[2] = {false, false};  // v0, v1
  uint8_t colour_attr[2] = {0, 0};
  bool kills = false;  // texkill: depth and stencil cannot run before shading
  uint8_t temps_used = 0;  // temporaries the shader reads or writes (bit per register)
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
};
void prepare_pixel_shader(const PixelShaderCode& code, const DrawState& state, PixelShaderValues& out);

}  // namespace raster
