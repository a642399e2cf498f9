// The compiler from a validated vs.1.1 program to steps over register rows, and
// the choice of SIMD form for a run of the compiled program.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/raster/vertex_shader.h"
#include "platform/raster/vertex_shader_steps.h"

namespace raster {
namespace {

using namespace vs_steps;

using shader::Opcode;
using shader::RegisterType;
using shader::SourceModifier;
using shader::SourceOperand;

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
        step.kernel = kernel_of(step);
        out_.steps.push_back(step);
        mark_written(step.dest, step.mask);
        if (to_address) {
            VertexStep mova;
            mova.op = kMova;
            mova.src[0][0] = kAddressRows;
            out_.steps.push_back(mova);
        }
    }

    CompiledVertexShader finish() {
        drop_unread_writes();
        return std::move(out_);
    }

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

    // Leaves out the components of temporaries that no later step reads before it
    // writes them again (as the feather's skinned normal, of which two components are
    // read), and steps left with none. Outputs and a0 are kept: what reads them is not
    // known here. Walks the steps backwards with the set of temporary rows still to
    // be read.
    void drop_unread_writes() {
        static_assert(4 * kVertexShaderTemps <= 64, "a bit per temporary row");
        auto bit = [](uint32_t row) {
            return row >= kTempRows && row < kOutputRows ? uint64_t(1) << (row - kTempRows) : 0;
        };
        uint64_t unread = ~uint64_t(0);  // no temporary row is read after the last step
        std::vector<VertexStep>& steps = out_.steps;
        for (size_t i = steps.size(); i-- > 0;) {
            VertexStep& s = steps[i];
            // Component-wise operations and matrices work out each component of the
            // destination from its own sources; the others from all of theirs.
            const bool apart = s.op <= kSge || s.op == kFrc || s.op == kMatrix;
            const bool to_temp = s.op != kGather && s.op != kMova && bit(s.dest);
            if (to_temp) {
                uint8_t read = 0;
                for (uint32_t c = 0; c < 4; ++c)
                    if ((s.mask & (1u << c)) && !(unread & bit(s.dest + c))) read |= 1u << c;
                if (!apart && read) read = s.mask;
                if (!read) {
                    steps.erase(steps.begin() + ptrdiff_t(i));
                    continue;
                }
                s.mask = read;
                s.kernel = kernel_of(s);
                for (uint32_t c = 0; c < 4; ++c)
                    if (read & (1u << c)) unread |= bit(s.dest + c);
            }
            // The rows the step reads for the components it writes.
            auto reads = [&](uint32_t slot, uint32_t c) { unread &= ~bit(s.src[slot][c]); };
            if (s.op == kMatrix) {
                for (uint32_t c = 0; c < s.terms; ++c) reads(0, c);
                for (uint32_t row = 0; row < s.rows; ++row)
                    if (s.mask & (1u << row))
                        for (uint32_t c = 0; c < s.terms; ++c) reads(1 + row, c);
            } else {
                for (uint32_t slot = 0; slot < 5; ++slot)
                    for (uint32_t c = 0; c < 4; ++c)
                        if (!apart || (s.mask & (1u << c))) reads(slot, c);
            }
        }
    }

    CompiledVertexShader out_;
    uint64_t temps_written_ = 0;
    uint32_t gathers_ = 0;
};

}  // namespace

namespace {

// Whether this machine runs the AVX2 form: asked once.
bool avx2_supported() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

}  // namespace

CompiledVertexShader compile_vertex_shader(const VertexShaderCode& code) {
    Compiler compiler(code);
    for (const shader::ShaderInstruction& in : code.instructions) compiler.instruction(in);
    return compiler.finish();
}

void run_compiled_vertex_shader(const CompiledVertexShader& program,
                                const VertexConstants& constants, const VertexShaderInputs* inputs,
                                uint32_t count, VertexShaderOutputs* outputs, bool avx2) {
    (avx2 && avx2_supported() ? run_avx2() : run_baseline())(program, constants, inputs, count,
                                                             outputs);
}

void vs_steps::run_compiled_draw(const ShadedDraw& draw, uint32_t begin, uint32_t end,
                                 ClipVertex* vertices, uint8_t* outcodes, ScreenVertex* screen,
                                 bool avx2) {
    (avx2 && avx2_supported() ? run_draw_avx2() : run_draw_baseline())(draw, begin, end, vertices,
                                                                       outcodes, screen);
}

void vs_steps::prepare_screen(const ScreenMapping& mapping, const ClipVertex* vertices,
                              uint32_t begin, uint32_t end, uint8_t* outcodes, ScreenVertex* screen,
                              bool avx2) {
    (avx2 && avx2_supported() ? prepare_avx2() : prepare_baseline())(mapping, vertices, begin, end,
                                                                     outcodes, screen);
}

}  // namespace raster
