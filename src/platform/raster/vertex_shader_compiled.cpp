#include <algorithm>
#include <cstring>

#include "platform/raster/vertex_shader.h"
#include "platform/raster/vertex_shader_math.h"

namespace raster {
namespace {

using shader::Opcode;
using shader::RegisterType;
using shader::SourceModifier;
using shader::SourceOperand;

constexpr uint32_t N = kVertexShaderLanes;
typedef float f8 __attribute__((vector_size(4 * N)));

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

bool step_op(Opcode opcode, uint8_t& op) {
    switch (opcode) {
        // clang-format off
        case Opcode::Mov: op = kMov; return true;
        case Opcode::Add: op = kAdd; return true;
        case Opcode::Sub: op = kSub; return true;
        case Opcode::Mul: op = kMul; return true;
        case Opcode::Mad: op = kMad; return true;
        case Opcode::Min: op = kMin; return true;
        case Opcode::Max: op = kMax; return true;
        case Opcode::Slt: op = kSlt; return true;
        case Opcode::Sge: op = kSge; return true;
        case Opcode::Frc: op = kFrc; return true;
        case Opcode::Dp3: op = kDp3; return true;
        case Opcode::Dp4: op = kDp4; return true;
        case Opcode::Rcp: op = kRcp; return true;
        case Opcode::Rsq: op = kRsq; return true;
        case Opcode::Exp: op = kExp; return true;
        case Opcode::Log: op = kLog; return true;
        case Opcode::Expp: op = kExpp; return true;
        case Opcode::Logp: op = kLogp; return true;
        case Opcode::Lit: op = kLit; return true;
        case Opcode::Dst: op = kDst; return true;
        case Opcode::M4x4: case Opcode::M4x3: case Opcode::M3x4: case Opcode::M3x3:
        case Opcode::M3x2: op = kMatrix; return true;
        default: return false;  // nop
            // clang-format on
    }
}

// The first row of a writable register, or none (a write there has no effect).
bool destination_row(const shader::DestinationOperand& d, uint16_t& row) {
    uint32_t slot;
    switch (d.type) {
        case RegisterType::Temp:
            if (d.index >= kVertexShaderTemps) return false;
            row = uint16_t(kTempRows + 4 * d.index);
            return true;
        case RegisterType::RastOut:
            if (d.index > shader::kRastOutPointSize) return false;
            slot = d.index;
            break;
        case RegisterType::AttrOut:
            if (d.index >= 2) return false;
            slot = 3 + d.index;
            break;
        case RegisterType::TexCoordOut:
            if (d.index >= kStageCount) return false;
            slot = 5 + d.index;
            break;
        default:
            return false;
    }
    row = uint16_t(kOutputRows + 4 * slot);
    return true;
}

class Compiler {
public:
    explicit Compiler(const VertexShaderCode& code) { out_.inputs_read = code.inputs_read; }

    void instruction(const shader::ShaderInstruction& in) {
        VertexStep step;
        if (!step_op(in.opcode, step.op)) return;
        const bool to_address = in.destination.type == RegisterType::Address;
        if (to_address) {
            step.dest = kAddressRows;
            step.mask = 1;
        } else if (destination_row(in.destination, step.dest)) {
            step.mask = in.destination.writeMask & 0xF;
        } else {
            return;
        }
        gathers_ = 0;
        if (step.op == kMatrix) {
            const bool four_terms = in.opcode == Opcode::M4x4 || in.opcode == Opcode::M4x3;
            step.terms = four_terms ? 4 : 3;
            step.rows = in.opcode == Opcode::M3x2                                ? 2
                        : in.opcode == Opcode::M4x3 || in.opcode == Opcode::M3x3 ? 3
                                                                                 : 4;
            source(in.sources[0], 0, step, 0);
            for (uint32_t row = 0; row < step.rows; ++row)
                source(in.sources[1], row, step, 1 + row);
        } else {
            const uint32_t count = std::min<uint32_t>(in.sourceCount, 3);
            for (uint32_t i = 0; i < count; ++i) source(in.sources[i], 0, step, i);
        }
        out_.steps.push_back(step);
        mark_written(step.dest, step.mask);
        if (to_address) {
            VertexStep mova;
            mova.op = kMova;
            mova.src[0][0] = kAddressRows;
            out_.steps.push_back(mova);
        }
    }

    CompiledVertexShader finish() { return std::move(out_); }

private:
    // Resolves source `s` (register index + delta) into slot `slot` of the step;
    // a relative constant first gathers into the next scratch rows.
    void source(const SourceOperand& s, uint32_t delta, VertexStep& step, uint32_t slot) {
        const uint32_t index = uint32_t(s.index) + delta;
        uint16_t base = kZeroRow;
        switch (s.type) {
            case RegisterType::Temp:
                if (index < kVertexShaderTemps) base = uint16_t(kTempRows + 4 * index);
                break;
            case RegisterType::Input:
                // An input no instruction names is never loaded, and reads as zero.
                if (index < kVertexShaderInputs && (out_.inputs_read & (1u << index)))
                    base = uint16_t(kInputRows + 4 * index);
                break;
            case RegisterType::Const:
                if (s.relative) {
                    VertexStep gather;
                    gather.op = kGather;
                    gather.dest = uint16_t(kScratchRows + 4 * gathers_++);
                    gather.index = index;
                    out_.steps.push_back(gather);
                    base = gather.dest;
                } else if (index < kVertexShaderConstants) {
                    base = constant_row(index);
                }
                break;
            default:  // not readable in vs.1.1; the validator refuses it
                break;
        }
        for (int c = 0; c < 4; ++c) {
            const uint16_t row = base == kZeroRow
                                     ? kZeroRow
                                     : uint16_t(base + shader::SwizzleComponent(s.swizzle, c));
            step.src[slot][c] = row;
            mark_read(row);
        }
        if (s.modifier == SourceModifier::Negate) step.negate |= uint8_t(1u << slot);
    }

    uint16_t constant_row(uint32_t index) {
        auto at = std::find(out_.constants.begin(), out_.constants.end(), uint16_t(index));
        if (at == out_.constants.end()) at = out_.constants.insert(at, uint16_t(index));
        return uint16_t(kConstantRows + 4 * (at - out_.constants.begin()));
    }

    // A temporary read before this batch's program wrote it holds 0.
    void mark_read(uint16_t row) {
        if (row < kTempRows || row >= kOutputRows) return;
        const uint32_t bit = row - kTempRows;
        if (!(temps_written_ & (uint64_t(1) << bit)) &&
            std::find(out_.reset_rows.begin(), out_.reset_rows.end(), row) == out_.reset_rows.end())
            out_.reset_rows.push_back(row);
    }

    void mark_written(uint16_t dest, uint8_t mask) {
        for (int c = 0; c < 4; ++c) {
            if (!(mask & (1u << c))) continue;
            const uint32_t row = dest + uint32_t(c);
            if (row >= kTempRows && row < kOutputRows)
                temps_written_ |= uint64_t(1) << (row - kTempRows);
            else if (row >= kOutputRows && row < kAddressRows)
                out_.written_outputs |= uint64_t(1) << (row - kOutputRows);
        }
    }

    CompiledVertexShader out_;
    uint64_t temps_written_ = 0;
    uint32_t gathers_ = 0;
};

f8 splat(float x) {
    return f8{} + x;
}

// One step over the batch. Results are formed whole before any is stored, since the
// destination may be one of the sources.
inline void run_step(const VertexStep& s, f8* file, int32_t* a0, const VertexConstants& constants) {
    auto src = [&](int slot, int c) {
        f8 v = file[s.src[slot][c]];
        return (s.negate & (1u << slot)) ? -v : v;
    };
    f8 r[4];
    auto each = [&](auto f) {
        for (int c = 0; c < 4; ++c)
            if (s.mask & (1u << c)) r[c] = f(c);
    };
    auto lanes = [&](auto f) {  // a scalar rule over source 0's x, replicated
        const f8 x = src(0, 0);
        f8 v;
        for (uint32_t l = 0; l < N; ++l) v[l] = f(x[l]);
        r[0] = r[1] = r[2] = r[3] = v;
    };
    switch (s.op) {
        case kMov:
            each([&](int c) { return src(0, c); });
            break;
        case kAdd:
            each([&](int c) { return src(0, c) + src(1, c); });
            break;
        case kSub:
            each([&](int c) { return src(0, c) - src(1, c); });
            break;
        case kMul:
            each([&](int c) { return src(0, c) * src(1, c); });
            break;
        case kMad:
            each([&](int c) { return src(0, c) * src(1, c) + src(2, c); });
            break;
        case kMin:  // as std::min: b < a ? b : a
            each([&](int c) {
                const f8 a = src(0, c), b = src(1, c);
                return b < a ? b : a;
            });
            break;
        case kMax:  // as std::max: a < b ? b : a
            each([&](int c) {
                const f8 a = src(0, c), b = src(1, c);
                return a < b ? b : a;
            });
            break;
        case kSlt:
            each([&](int c) { return src(0, c) < src(1, c) ? splat(1.0f) : splat(0.0f); });
            break;
        case kSge:
            each([&](int c) { return src(0, c) >= src(1, c) ? splat(1.0f) : splat(0.0f); });
            break;
        case kFrc:
            each([&](int c) {
                f8 v = src(0, c);
                for (uint32_t l = 0; l < N; ++l) v[l] = v[l] - std::floor(v[l]);
                return v;
            });
            break;
        case kDp3:
        case kDp4: {
            f8 sum = src(0, 0) * src(1, 0);
            for (int c = 1; c < (s.op == kDp4 ? 4 : 3); ++c) sum = sum + src(0, c) * src(1, c);
            r[0] = r[1] = r[2] = r[3] = sum;
            break;
        }
        case kRcp:
            lanes(vs_math::reciprocal);
            break;
        case kRsq:
            lanes(vs_math::reciprocal_sqrt);
            break;
        case kExp:
            lanes([](float x) { return std::exp2(x); });
            break;
        case kLog:
            lanes(vs_math::log2_abs);
            break;
        case kExpp:
        case kLogp:
        case kLit: {
            const f8 x = src(0, 0), y = src(0, 1), w = src(0, 3);
            for (uint32_t l = 0; l < N; ++l) {
                float lane[4];
                if (s.op == kExpp)
                    vs_math::expp(x[l], lane);
                else if (s.op == kLogp)
                    vs_math::logp(x[l], lane);
                else
                    vs_math::lit(x[l], y[l], w[l], lane);
                for (int c = 0; c < 4; ++c) r[c][l] = lane[c];
            }
            break;
        }
        case kDst:
            r[0] = splat(1.0f);
            r[1] = src(0, 1) * src(1, 1);
            r[2] = src(0, 2);
            r[3] = src(1, 3);
            break;
        case kMatrix:
            each([&](int row) {
                if (row >= s.rows) return f8{};
                f8 sum = src(0, 0) * src(1 + row, 0);
                for (int c = 1; c < s.terms; ++c) sum = sum + src(0, c) * src(1 + row, c);
                return sum;
            });
            break;
        case kGather:
            for (uint32_t l = 0; l < N; ++l) {
                const int64_t at = int64_t(s.index) + a0[l];
                const bool inside = at >= 0 && at < int64_t(kVertexShaderConstants);
                for (int c = 0; c < 4; ++c)
                    file[s.dest + c][l] = inside ? constants[size_t(at)][c] : 0.0f;
            }
            return;
        case kMova: {
            const f8 x = file[s.src[0][0]];
            for (uint32_t l = 0; l < N; ++l) a0[l] = vs_math::address_of(x[l]);
            return;
        }
    }
    for (int c = 0; c < 4; ++c)
        if (s.mask & (1u << c)) file[s.dest + c] = r[c];
}

}  // namespace

CompiledVertexShader compile_vertex_shader(const VertexShaderCode& code) {
    Compiler compiler(code);
    for (const shader::ShaderInstruction& in : code.instructions) compiler.instruction(in);
    return compiler.finish();
}

void run_compiled_vertex_shader(const CompiledVertexShader& program,
                                const VertexConstants& constants, const VertexShaderInputs* inputs,
                                uint32_t count, VertexShaderOutputs* outputs) {
    f8 file[kRowCount];
    int32_t a0[N];
    file[kZeroRow] = f8{};
    for (size_t i = 0; i < program.constants.size(); ++i)
        for (int c = 0; c < 4; ++c)
            file[kConstantRows + 4 * i + c] = splat(constants[program.constants[i]][c]);
    // Outputs no step writes keep their defaults: colours (1, 1, 1, 1), the rest
    // (0, 0, 0, 1) but fog and point size 0.
    for (uint32_t o = 0; o < kOutputCount; ++o)
        for (int c = 0; c < 4; ++c) {
            const uint32_t bit = 4 * o + uint32_t(c);
            if (program.written_outputs & (uint64_t(1) << bit)) continue;
            const bool colour = o == 3 || o == 4, scalar = o == 1 || o == 2;
            file[kOutputRows + bit] = splat(colour ? 1.0f : c == 3 && !scalar ? 1.0f : 0.0f);
        }
    for (uint32_t begin = 0; begin < count; begin += N) {
        const uint32_t n = std::min(N, count - begin);
        for (uint32_t i = 0; i < kVertexShaderInputs; ++i) {
            if (!(program.inputs_read & (1u << i))) continue;
            for (int c = 0; c < 4; ++c) {
                f8 v{};
                for (uint32_t l = 0; l < n; ++l) v[l] = inputs[begin + l].v[i][c];
                file[kInputRows + 4 * i + c] = v;
            }
        }
        for (uint16_t row : program.reset_rows) file[row] = f8{};
        std::fill_n(a0, N, vs_math::kAddressOutside);
        for (const VertexStep& step : program.steps) run_step(step, file, a0, constants);
        for (uint32_t l = 0; l < n; ++l) {
            VertexShaderOutputs& o = outputs[begin + l];
            for (int c = 0; c < 4; ++c) {
                o.position[c] = file[kOutputRows + c][l];
                o.colour[0][c] = file[kOutputRows + 12 + c][l];
                o.colour[1][c] = file[kOutputRows + 16 + c][l];
                for (uint32_t t = 0; t < kStageCount; ++t)
                    o.texcoord[t][c] = file[kOutputRows + 20 + 4 * t + c][l];
            }
            o.fog = file[kOutputRows + 4][l];
            o.point_size = file[kOutputRows + 8][l];
        }
    }
}

}  // namespace raster
