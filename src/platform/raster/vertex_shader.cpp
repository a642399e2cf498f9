/*
 * Prepares vertex shaders and runs them over many vertices at once. translate_vertex_shader()
 * sorts a parsed program into declarations, constant definitions and executable instructions, and
 * builds the compiled form from the result. run_vertex_shader() hands the work to that form or
 * interprets the instructions, one at a time across a whole batch of lanes. In the interpreter,
 * read_source() gathers operands, execute() computes into a temporary and write_result() stores it
 * under the write mask, all on one Registers block. The interpreter uses the constants as given,
 * so apply_definitions() has to run on them first.
 */
#include "platform/raster/vertex_shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/raster/vertex_shader_math.h"

namespace raster {
namespace {

using shader::Opcode;
using shader::RegisterType;
using shader::SourceModifier;
using shader::SourceOperand;

constexpr uint32_t N = kVertexShaderLanes;

// Output register slots: oPos, oFog, oPts, oD0, oD1, oT0 ... oT7.
constexpr uint32_t kOutPosition = 0, kOutFog = 1, kOutPointSize = 2, kOutColour0 = 3,
                   kOutTexCoord0 = 5;
// The slots after the two colours belong to the texture coordinates, so oT2 is slot 7.
constexpr uint32_t kOutputCount = kOutTexCoord0 + kStageCount;

// A register over the batch: component c of lane l is c[c][l].
struct Vec {
    float c[4][N];
};

// Plain arrays only, because run_vertex_shader() clears the whole block with memset. The address
// register is kept per lane, as each vertex may index a different constant.
struct Registers {
    Vec v[kVertexShaderInputs];
    Vec r[kVertexShaderTemps];
    Vec out[kOutputCount];
    int32_t a0[N];
};

using vs_math::kAddressOutside;

// Fetches one operand for the whole batch, with swizzle and negation applied. delta moves the
// register index on, which is how matrix instructions step through their rows. Registers out of
// range read as 0.
void read_source(const SourceOperand& s, const Registers& regs, const VertexConstants& constants,
                 uint32_t delta, Vec& out) {
    uint32_t index = uint32_t(s.index) + delta;
    for (int c = 0; c < 4; ++c) {
        int from = shader::SwizzleComponent(s.swizzle, c);
        float* o = out.c[c];
        switch (s.type) {
            case RegisterType::Temp:
                if (index < kVertexShaderTemps)
                    std::memcpy(o, regs.r[index].c[from], sizeof(float) * N);
                else
                    std::fill_n(o, N, 0.0f);
                break;
            case RegisterType::Input:
                if (index < kVertexShaderInputs)
                    std::memcpy(o, regs.v[index].c[from], sizeof(float) * N);
                else
                    std::fill_n(o, N, 0.0f);
                break;
            case RegisterType::Const:
                if (s.relative) {
                    for (uint32_t l = 0; l < N; ++l) {
                        // The sum is made in 64 bits so that a negative or huge address cannot
                        // wrap back into range. Index 10 with an address of -12 gives -2, which
                        // reads as 0.
                        int64_t at = int64_t(index) + regs.a0[l];
                        o[l] = at >= 0 && at < int64_t(kVertexShaderConstants)
                                   ? constants[size_t(at)][from]
                                   : 0.0f;
                    }
                } else {
                    std::fill_n(o, N,
                                index < kVertexShaderConstants ? constants[index][from] : 0.0f);
                }
                break;
            default:  // not readable in vs.1.1; the validator refuses it
                std::fill_n(o, N, 0.0f);
                break;
        }
    }
    if (s.modifier == SourceModifier::Negate)
        for (auto& component : out.c)
            for (float& x : component) x = -x;
}

// Returns null for a register that is out of range or not handled here, and write_result() then
// drops the write. The rasterizer outputs rely on their indices matching slots 0 to 2.
Vec* destination_register(const shader::DestinationOperand& d, Registers& regs) {
    switch (d.type) {
        case RegisterType::Temp:
            return d.index < kVertexShaderTemps ? &regs.r[d.index] : nullptr;
        case RegisterType::RastOut:
            return d.index <= shader::kRastOutPointSize ? &regs.out[kOutPosition + d.index]
                                                        : nullptr;
        case RegisterType::AttrOut:
            return d.index < 2 ? &regs.out[kOutColour0 + d.index] : nullptr;
        case RegisterType::TexCoordOut:
            return d.index < kStageCount ? &regs.out[kOutTexCoord0 + d.index] : nullptr;
        default:
            return nullptr;
    }
}

void write_result(const shader::DestinationOperand& d, const Vec& value, Registers& regs) {
    // The address register takes x alone and converts it to an integer per lane, so the write mask
    // plays no part.
    if (d.type == RegisterType::Address) {
        for (uint32_t l = 0; l < N; ++l) regs.a0[l] = vs_math::address_of(value.c[0][l]);
        return;
    }
    Vec* target = destination_register(d, regs);
    if (!target) return;
    // Components outside the mask keep their old contents. A mask of 5 has bits 0 and 2 set and
    // stores x and z.
    for (int c = 0; c < 4; ++c)
        if (d.writeMask & (1u << c)) std::memcpy(target->c[c], value.c[c], sizeof(float) * N);
}

float dot(const Vec& a, const Vec& b, uint32_t l, int n) {
    float sum = a.c[0][l] * b.c[0][l];
    for (int c = 1; c < n; ++c) sum += a.c[c][l] * b.c[c][l];
    return sum;
}

void replicate(Vec& r, uint32_t l, float x) {
    r.c[0][l] = r.c[1][l] = r.c[2][l] = r.c[3][l] = x;
}

// Runs one instruction on all lanes. Sources are copied into s and the result is built in r before
// anything is stored, so an instruction may safely name the same register as source and
// destination.
void execute(const shader::ShaderInstruction& in, Registers& regs,
             const VertexConstants& constants) {
    Vec s[3], r;
    const uint32_t count = std::min<uint32_t>(in.sourceCount, 3);
    // The range test depends on the matrix opcodes being numbered consecutively from M4x4 to M3x2.
    // Their second source stands for several registers, so it is not fetched here but row by row
    // below.
    const bool matrix = in.opcode >= Opcode::M4x4 && in.opcode <= Opcode::M3x2;
    for (uint32_t i = 0; i < (matrix ? 1u : count); ++i)
        read_source(in.sources[i], regs, constants, 0, s[i]);
    auto each = [&](auto f) {
        for (int c = 0; c < 4; ++c)
            for (uint32_t l = 0; l < N; ++l) r.c[c][l] = f(c, l);
    };
    switch (in.opcode) {
        case Opcode::Mov:
            r = s[0];
            break;
        case Opcode::Add:
            each([&](int c, uint32_t l) { return s[0].c[c][l] + s[1].c[c][l]; });
            break;
        case Opcode::Sub:
            each([&](int c, uint32_t l) { return s[0].c[c][l] - s[1].c[c][l]; });
            break;
        case Opcode::Mul:
            each([&](int c, uint32_t l) { return s[0].c[c][l] * s[1].c[c][l]; });
            break;
        case Opcode::Mad:
            each([&](int c, uint32_t l) { return s[0].c[c][l] * s[1].c[c][l] + s[2].c[c][l]; });
            break;
        case Opcode::Min:
            // Operand order matters for NaN: the comparison inside std::min and std::max is then
            // false and the first source is returned.
            each([&](int c, uint32_t l) { return std::min(s[0].c[c][l], s[1].c[c][l]); });
            break;
        case Opcode::Max:
            each([&](int c, uint32_t l) { return std::max(s[0].c[c][l], s[1].c[c][l]); });
            break;
        case Opcode::Slt:
            // A NaN on either side gives 0 here and in Sge as well, so the two are not exact
            // opposites.
            each([&](int c, uint32_t l) { return s[0].c[c][l] < s[1].c[c][l] ? 1.0f : 0.0f; });
            break;
        case Opcode::Sge:
            each([&](int c, uint32_t l) { return s[0].c[c][l] >= s[1].c[c][l] ? 1.0f : 0.0f; });
            break;
        case Opcode::Frc:
            // Subtracting the floor keeps the result non-negative: -1.25 has floor -2 and gives
            // 0.75.
            each([&](int c, uint32_t l) { return s[0].c[c][l] - std::floor(s[0].c[c][l]); });
            break;
        case Opcode::Dp3:
            for (uint32_t l = 0; l < N; ++l) replicate(r, l, dot(s[0], s[1], l, 3));
            break;
        case Opcode::Dp4:
            for (uint32_t l = 0; l < N; ++l) replicate(r, l, dot(s[0], s[1], l, 4));
            break;
        // Scalar instructions read the x of their (replicate-swizzled) source.
        case Opcode::Rcp:
            for (uint32_t l = 0; l < N; ++l) replicate(r, l, vs_math::reciprocal(s[0].c[0][l]));
            break;
        case Opcode::Rsq:
            for (uint32_t l = 0; l < N; ++l)
                replicate(r, l, vs_math::reciprocal_sqrt(s[0].c[0][l]));
            break;
        case Opcode::Exp:
            for (uint32_t l = 0; l < N; ++l) replicate(r, l, std::exp2(s[0].c[0][l]));
            break;
        case Opcode::Log:
            for (uint32_t l = 0; l < N; ++l) replicate(r, l, vs_math::log2_abs(s[0].c[0][l]));
            break;
        case Opcode::Expp:
        case Opcode::Logp:
        case Opcode::Lit:
            for (uint32_t l = 0; l < N; ++l) {
                // These helpers fill four components for a single vertex, so the result is
                // gathered in a small array and then spread into the lane layout.
                float lane[4];
                if (in.opcode == Opcode::Expp)
                    vs_math::expp(s[0].c[0][l], lane);
                else if (in.opcode == Opcode::Logp)
                    vs_math::logp(s[0].c[0][l], lane);
                else
                    vs_math::lit(s[0].c[0][l], s[0].c[1][l], s[0].c[3][l], lane);
                for (int c = 0; c < 4; ++c) r.c[c][l] = lane[c];
            }
            break;
        case Opcode::Dst:
            for (uint32_t l = 0; l < N; ++l) {
                r.c[0][l] = 1.0f;
                r.c[1][l] = s[0].c[1][l] * s[1].c[1][l];
                r.c[2][l] = s[0].c[2][l];
                r.c[3][l] = s[1].c[3][l];
            }
            break;
        case Opcode::M4x4:
        case Opcode::M4x3:
        case Opcode::M3x4:
        case Opcode::M3x3:
        case Opcode::M3x2: {
            // The first digit of the name is the number of terms per dot product and the second
            // the number of rows: M4x3 sums four terms for each of three rows.
            const int terms = in.opcode == Opcode::M4x4 || in.opcode == Opcode::M4x3 ? 4 : 3;
            const int rows = in.opcode == Opcode::M3x2                                ? 2
                             : in.opcode == Opcode::M4x3 || in.opcode == Opcode::M3x3 ? 3
                                                                                      : 4;
            // Rows the instruction does not produce must hold a defined value in case the write
            // mask names them; they read as 0.
            r = Vec{};
            const SourceOperand& m = in.sources[1];
            if (m.type == RegisterType::Const && !m.relative &&
                m.modifier == SourceModifier::None) {
                // The usual case, a matrix in the constants: each row's terms are scalars.
                for (int row = 0; row < rows; ++row) {
                    // Consecutive rows come from consecutive registers, so M4x4 with c4 uses c4 to
                    // c7, and a row past the last constant counts as zeros.
                    uint32_t index = uint32_t(m.index) + uint32_t(row);
                    float k[4] = {};
                    for (int c = 0; c < terms; ++c)
                        k[c] = index < kVertexShaderConstants
                                   ? constants[index][shader::SwizzleComponent(m.swizzle, c)]
                                   : 0.0f;
                    for (uint32_t l = 0; l < N; ++l) {
                        float sum = s[0].c[0][l] * k[0];
                        for (int c = 1; c < terms; ++c) sum += s[0].c[c][l] * k[c];
                        r.c[row][l] = sum;
                    }
                }
                break;
            }
            // A relatively addressed matrix can differ between lanes, and other register types
            // hold a value per lane, so each row is fetched as a full register. The terms are
            // added in the same order as in the constant case.
            for (int row = 0; row < rows; ++row) {
                Vec column;
                read_source(m, regs, constants, uint32_t(row), column);
                for (uint32_t l = 0; l < N; ++l) r.c[row][l] = dot(s[0], column, l, terms);
            }
            break;
        }
        default:
            // Leaves before write_result(), since r has not been given a value.
            return;  // nop
    }
    write_result(in.destination, r, regs);
}

// Sets what an output holds when the shader never writes it. The general 0, 0, 0, 1 goes in first
// and the fog, point size and colour slots are then overridden.
void reset_outputs(Registers& regs) {
    auto set = [](Vec& v, float x, float y, float z, float w) {
        std::fill_n(v.c[0], N, x);
        std::fill_n(v.c[1], N, y);
        std::fill_n(v.c[2], N, z);
        std::fill_n(v.c[3], N, w);
    };
    for (uint32_t i = 0; i < kOutputCount; ++i) set(regs.out[i], 0, 0, 0, 1);
    set(regs.out[kOutFog], 0, 0, 0, 0);
    set(regs.out[kOutPointSize], 0, 0, 0, 0);
    set(regs.out[kOutColour0], 1, 1, 1, 1);
    set(regs.out[kOutColour0 + 1], 1, 1, 1, 1);
}

}  // namespace

VertexShaderCode translate_vertex_shader(const shader::ShaderProgram& program) {
    VertexShaderCode code;
    for (const shader::ShaderInstruction& in : program.instructions) {
        if (in.opcode == Opcode::Dcl) {
            if (in.destination.type == RegisterType::Input &&
                in.destination.index < kVertexShaderInputs)
                code.inputs[in.destination.index] = {true, uint8_t(in.usage), in.usageIndex};
        } else if (in.opcode == Opcode::Def) {
            // Dropping out-of-range definitions here is what allows apply_definitions() to index
            // the constants without a check.
            if (in.destination.index < kVertexShaderConstants)
                code.definitions.push_back({in.destination.index, in.values});
        } else if (in.opcode != Opcode::Nop && in.opcode != Opcode::Phase) {
            code.instructions.push_back(in);
            // Records the inputs that instructions really read, declared or not: a program using
            // v0 and v3 gets the mask 9. Both the vertex fetch and the interpreter skip registers
            // whose bit is clear.
            for (uint32_t i = 0; i < std::min<uint32_t>(in.sourceCount, 3); ++i)
                if (in.sources[i].type == RegisterType::Input &&
                    in.sources[i].index < kVertexShaderInputs)
                    code.inputs_read |= 1u << in.sources[i].index;
        }
    }
    // Compilation comes last because it works from the finished instruction list and masks.
    code.compiled = compile_vertex_shader(code);
    return code;
}

void apply_definitions(const VertexShaderCode& code, VertexConstants& constants) {
    // Definitions are applied in program order, so the last one for a given register stays.
    for (const auto& d : code.definitions) constants[d.index] = d.values;
}

void run_vertex_shader(const VertexShaderCode& code, const VertexConstants& constants,
                       const VertexShaderInputs* inputs, uint32_t count,
                       VertexShaderOutputs* outputs, VertexShaderPath path) {
    if (path != VertexShaderPath::Interpreted) {
        run_compiled_vertex_shader(code.compiled, constants, inputs, count, outputs,
                                   path == VertexShaderPath::Compiled);
        return;
    }
    Registers regs;
    // Clears the inputs once, so that registers skipped by the inputs_read test below hold zeros
    // and not leftover stack contents.
    std::memset(&regs, 0, sizeof regs);
    for (uint32_t begin = 0; begin < count; begin += N) {
        const uint32_t n = std::min(N, count - begin);
        // Lanes past the end of a short batch are filled with zeros: the instructions run on all N
        // lanes, but the copy-out stops at n.
        for (uint32_t i = 0; i < kVertexShaderInputs; ++i) {
            if (!(code.inputs_read & (1u << i))) continue;
            for (int c = 0; c < 4; ++c)
                for (uint32_t l = 0; l < N; ++l)
                    regs.v[i].c[c][l] = l < n ? inputs[begin + l].v[i][c] : 0.0f;
        }
        // Temporaries, outputs and the address register start afresh for each batch, so no vertex
        // can see values left by an earlier one.
        std::memset(regs.r, 0, sizeof regs.r);
        reset_outputs(regs);
        std::fill_n(regs.a0, N, kAddressOutside);
        for (const auto& in : code.instructions) execute(in, regs, constants);
        for (uint32_t l = 0; l < n; ++l) {
            VertexShaderOutputs& o = outputs[begin + l];
            for (int c = 0; c < 4; ++c) {
                o.position[c] = regs.out[kOutPosition].c[c][l];
                o.colour[0][c] = regs.out[kOutColour0].c[c][l];
                o.colour[1][c] = regs.out[kOutColour0 + 1].c[c][l];
                for (uint32_t t = 0; t < kStageCount; ++t)
                    o.texcoord[t][c] = regs.out[kOutTexCoord0 + t].c[c][l];
            }
            // Fog and point size are single numbers, taken from the x component of their slots.
            o.fog = regs.out[kOutFog].c[0][l];
            o.point_size = regs.out[kOutPointSize].c[0][l];
        }
    }
}

}  // namespace raster
