#include "platform/raster/pixel_shader_program.h"

#include <cmath>

namespace raster {
namespace {

using shader::Opcode;
using shader::RegisterType;

// Stage states holding the bump-mapping matrix that bem reads.
constexpr uint32_t kBumpEnvMat00 = 7, kBumpEnvMat01 = 8, kBumpEnvMat10 = 9, kBumpEnvMat11 = 10;

struct Translator {
  PixelShaderCode& code;

  // The program attribute of a vertex attribute, added to the layout on first use.
  uint8_t attribute(uint32_t vertex_attr, uint32_t width) {
    PixelProgram& p = code.program;
    for (uint32_t k = 0; k < p.attr_count; ++k)
      if (p.attr_source[k] == vertex_attr) return uint8_t(k);
    uint32_t k = p.attr_count;
    for (uint32_t i = 0; i < width; ++i) p.attr_source[p.attr_count++] = uint8_t(vertex_attr + i);
    return uint8_t(k);
  }

  PsSource source(const shader::SourceOperand& s) {
    PsSource out;
    out.modifier = s.modifier;
    for (int c = 0; c < 4; ++c) out.component[c] = shader::SwizzleComponent(s.swizzle, c);
    switch (s.type) {
      case RegisterType::Temp:
        out.file = PsFile::Temp;
        out.index = uint8_t(s.index < kPixelShaderTemps ? s.index : kPixelShaderTemps);  // past the end: zero
        break;
      case RegisterType::Const:
        out.file = PsFile::Const;
        out.index = uint8_t(s.index < kPixelShaderConstants ? s.index : 0);
        if (s.index >= kPixelShaderConstants) out.file = PsFile::Temp, out.index = kPixelShaderTemps;
        break;
      case RegisterType::Input: {
        uint32_t v = s.index < 2 ? s.index : 1;
        out.file = PsFile::Colour;
        out.index = uint8_t(v);
        if (!code.reads_colour[v]) {
          code.reads_colour[v] = true;
          code.colour_attr[v] = attribute(v == 0 ? kAttrDiffuse : kAttrSpecular, 4);
        }
        out.attr = code.colour_attr[v];
        break;
      }
      case RegisterType::Texture: {
        uint32_t t = s.index < kPixelShaderCoords ? s.index : 0;
        out.file = PsFile::Coord;
        out.index = uint8_t(t);
        out.attr = attribute(kAttrTexCoord0 + 2 * t, 2);
        break;
      }
      default:
        out.file = PsFile::Temp;
        out.index = kPixelShaderTemps;
        break;
    }
    return out;
  }
};

bool op_of(Opcode opcode, PsOp& op) {
  switch (opcode) {
    case Opcode::Mov: op = PsOp::Mov; return true;
    case Opcode::Add: op = PsOp::Add; return true;
    case Opcode::Sub: op = PsOp::Sub; return true;
    case Opcode::Mul: op = PsOp::Mul; return true;
    case Opcode::Mad: op = PsOp::Mad; return true;
    case Opcode::Lrp: op = PsOp::Lrp; return true;
    case Opcode::Cmp: op = PsOp::Cmp; return true;
    case Opcode::Cnd: op = PsOp::Cnd; return true;
    case Opcode::Dp3: op = PsOp::Dp3; return true;
    case Opcode::Dp4: op = PsOp::Dp4; return true;
    case Opcode::Bem: op = PsOp::Bem; return true;
    case Opcode::Texld: op = PsOp::Texld; return true;
    case Opcode::Texcrd: op = PsOp::Texcrd; return true;
    case Opcode::Texkill: op = PsOp::Texkill; return true;
    case Opcode::Phase: op = PsOp::Phase; return true;
    default: return false;  // nop, def; texdepth keeps the interpolated depth
  }
}

float clamp_constant(float v) {
  if (!(v == v)) return 0.0f;
  return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

}  // namespace

void translate_pixel_shader(const shader::ShaderProgram& program, PixelShaderCode& out) {
  out = PixelShaderCode{};
  Translator t{out};
  for (const shader::ShaderInstruction& in : program.instructions) {
    if (in.opcode == Opcode::Def) {
      uint32_t c = in.destination.index;
      if (c < kPixelShaderConstants) {
        out.defined[c] = true;
        out.definitions[c] = in.values;
      }
      continue;
    }
    PsOp op;
    if (!op_of(in.opcode, op)) continue;
    PsInstruction pi;
    pi.op = op;
    if (in.hasDestination) {
      pi.dst = uint8_t(in.destination.index < kPixelShaderTemps ? in.destination.index : 0);
      pi.mask = in.destination.writeMask & 0xF;
      pi.saturate = in.destination.saturate;
      pi.scale = std::ldexp(1.0f, in.destination.shift);
    }
    pi.source_count = in.sourceCount > 3 ? 3 : in.sourceCount;
    for (uint32_t i = 0; i < pi.source_count; ++i) pi.sources[i] = t.source(in.sources[i]);
    if (in.hasDestination) out.temps_used |= uint8_t(1u << pi.dst);
    for (uint32_t i = 0; i < pi.source_count; ++i)
      if (pi.sources[i].file == PsFile::Temp && pi.sources[i].index < kPixelShaderTemps)
        out.temps_used |= uint8_t(1u << pi.sources[i].index);
    if (op == PsOp::Texld) out.program.samples_mask |= 1u << pi.dst;
    if (op == PsOp::Texkill) out.kills = true;
    if (in.coissue && !out.instructions.empty()) out.instructions.back().paired = true;
    out.instructions.push_back(pi);
  }
  out.program.output = RegCurrent;
  out.program.shader = &out;
}

void prepare_pixel_shader(const PixelShaderCode& code, const DrawState& state, PixelShaderValues& out) {
  for (uint32_t c = 0; c < kPixelShaderConstants; ++c)
    for (int k = 0; k < 4; ++k)
      out.constants[c][k] = clamp_constant(code.defined[c] ? code.definitions[c][k] : state.ps_constants[c][k]);
  static constexpr uint32_t kBump[4] = {kBumpEnvMat00, kBumpEnvMat01, kBumpEnvMat10, kBumpEnvMat11};
  for (uint32_t s = 0; s < kStageCount; ++s)
    for (int k = 0; k < 4; ++k) {
      float m = bits_float(state.stage_states[s][kBump[k]]);
      out.bump_matrix[s][k] = std::isfinite(m) ? m : 0.0f;
    }
}

}  // namespace raster
