/*
 * Checks a decoded vs.1.1 or ps.1.4 program against the rules of its version and appends a
 * diagnostic for what it finds, going on after an error so that one run can report several.
 * ValidateShader builds a Validator for a single Run, which passes the instructions in program
 * order to the vertex or pixel checks and then makes the checks that need the whole shader. The
 * order matters because state builds up on the way: which components have been written, which
 * inputs are declared, and the counts of slots and modifiers. RegisterText supplies the register
 * names in the messages.
 */
#include "platform/shader/shader_validator.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "platform/shader/shader_opcodes.h"

namespace shader {
namespace {

constexpr int kVertexTemps = 12;
constexpr int kVertexInputs = 16;
constexpr int kVertexTexCoordOutputs = 8;
constexpr int kVertexSlotLimit = 128;
constexpr int kPixelTemps = 6;
constexpr int kPixelConstants = 8;
constexpr int kPixelTextures = 6;
constexpr int kPixelColors = 2;
constexpr int kPixelTextureLimit = 6;     // texture instructions per phase
constexpr int kPixelArithmeticLimit = 8;  // arithmetic slots per phase
// Counted over the whole shader, unlike the two limits above, which start again at the phase
// marker.
constexpr int kMaxDzModifiers = 2;
// Masks hold x or red in bit 0 up to w or alpha in bit 3, so .rgb is 0x7 and .a is 0x8.
constexpr uint8_t kColorMask = 0x7;
constexpr uint8_t kAlphaMask = 0x8;

// Spells a mask with the letters xyzw, for pixel shaders too: 0x5 gives ".xz". An empty mask gives
// a lone dot.
std::string MaskText(uint8_t mask) {
    std::string text = ".";
    for (int c = 0; c < 4; ++c) {
        if (mask & (1u << c)) text += "xyzw"[c];
    }
    return text;
}

// These opcodes take one component of their source. The answer is used twice: VertexInstruction
// demands a single-component swizzle, and PositionsRead counts only the first position as read.
bool IsScalarOpcode(Opcode opcode) {
    switch (opcode) {
        case Opcode::Rcp:
        case Opcode::Rsq:
        case Opcode::Exp:
        case Opcode::Log:
        case Opcode::Expp:
        case Opcode::Logp:
            return true;
        default:
            return false;
    }
}

// Rows of a matrix macro (the constants it reads) and the components of src0 it reads.
struct MatrixShape {
    int rows;
    uint8_t sourceMask;
};
// An empty result means the opcode is no matrix macro, and callers use it as that test. m4x3 gives
// 3 rows and 0xF: three constants in a row, each multiplied with all four components of the
// vector.
std::optional<MatrixShape> MatrixOf(Opcode opcode) {
    switch (opcode) {
        case Opcode::M4x4:
            return MatrixShape{4, 0xF};
        case Opcode::M4x3:
            return MatrixShape{3, 0xF};
        case Opcode::M3x4:
            return MatrixShape{4, 0x7};
        case Opcode::M3x3:
            return MatrixShape{3, 0x7};
        case Opcode::M3x2:
            return MatrixShape{2, 0x7};
        default:
            return std::nullopt;
    }
}

// The swizzle positions an instruction consumes from source s; the register components
// read are these positions mapped through the source's swizzle.
uint8_t PositionsRead(const ShaderInstruction& instruction, int s) {
    // Source 1 of a macro is the matrix. It reports no positions because it has to be a constant,
    // which VertexMatrix checks, and only temporaries are tracked for missing writes.
    if (const std::optional<MatrixShape> matrix = MatrixOf(instruction.opcode))
        return s == 0 ? matrix->sourceMask : 0;
    switch (instruction.opcode) {
        case Opcode::Dp3:
            return 0x7;
        case Opcode::Dp4:
            return 0xF;
        case Opcode::Lit:
            // lit reads x, y and w; z is not used, so it may be unwritten.
            return 0xB;
        case Opcode::Dst:
            // dst takes y and z from its first source, and y and w from its second.
            return s == 0 ? 0x6 : 0xA;
        case Opcode::Bem:
            return 0x3;
        case Opcode::Texld:
        case Opcode::Texcrd:
        case Opcode::Texkill:
            return 0x7;
        default:
            break;
    }
    if (IsScalarOpcode(instruction.opcode)) return 0x1;
    // a0 has only an x component, so a mov to it reads one position whatever mask the instruction
    // carries; VertexDestination reports a wrong mask.
    if (instruction.destination.type == RegisterType::Address) return 0x1;
    // The remaining opcodes work component by component, so a position that is not written is not
    // read either. With the mask .xy only positions 0 and 1 count.
    return instruction.destination.writeMask;
}

// Maps positions to real register components. Positions 0x3 with the swizzle .zwxy read z and w,
// so the result is 0xC. A component selected twice sets its bit once.
uint8_t ComponentsRead(const ShaderInstruction& instruction, int s) {
    const uint8_t positions = PositionsRead(instruction, s);
    uint8_t components = 0;
    for (int p = 0; p < 4; ++p) {
        if (positions & (1u << p)) {
            components = static_cast<uint8_t>(
                components | (1u << SwizzleComponent(instruction.sources[s].swizzle, p)));
        }
    }
    return components;
}

// A texld/texcrd source selector: .xyz (or none) or .xyw.
enum class Selector { Xyz, Xyw, Other };
// A plain source without a swizzle counts as .xyz, because the fourth component plays no part in
// the lookup.
Selector SelectorOf(uint8_t swizzle) {
    if (swizzle == kSwizzleIdentity || swizzle == kSwizzleXyz) return Selector::Xyz;
    if (swizzle == kSwizzleXyw) return Selector::Xyw;
    return Selector::Other;
}

// Holds references to the program, the limits and the diagnostics, which must outlive it. Its
// state is never reset between runs, so one object serves one Run.
class Validator {
public:
    Validator(const ShaderProgram& program, const ValidationLimits& limits,
              Diagnostics& diagnostics)
        : program_(program),
          limits_(limits),
          diagnostics_(diagnostics),
          vertex_(program.kind == ShaderKind::Vertex) {}

    bool Run() {
        // The list may already hold entries from earlier steps. Success means that this run added
        // none, not that the list is empty.
        const size_t before = diagnostics_.size();
        for (size_t i = 0; i < program_.instructions.size(); ++i) {
            current_ = i;
            Instruction(program_.instructions[i]);
        }
        // One past the last instruction tells Error that the remaining messages concern the shader
        // as a whole.
        current_ = program_.instructions.size();
        if (vertex_)
            FinishVertex();
        else
            FinishPixel();
        return diagnostics_.size() == before;
    }

private:
    const char* Version() const { return vertex_ ? "vs.1.1" : "ps.1.4"; }

    void Error(std::string reason) {
        ShaderDiagnostic diagnostic;
        diagnostic.reason = std::move(reason);
        if (current_ < program_.instructions.size()) {
            const int line = program_.instructions[current_].line;
            diagnostic.line = line;
            if (line == 0) diagnostic.instruction = static_cast<int>(current_) + 1;
        } else if (!program_.instructions.empty() && program_.instructions.back().line > 0) {
            diagnostic.line = program_.instructions.back().line;
        }
        diagnostics_.push_back(std::move(diagnostic));
    }

    std::string Name(RegisterType type, int index, bool relative = false) const {
        return RegisterText(program_.kind, type, index, relative);
    }

    // Number of registers of a type, or 0 when the version has none.
    int RegisterCount(RegisterType type) const {
        // The address and texture types share one number in Direct3D 9, so a type has a meaning
        // only together with the shader kind. That is why the two versions have separate switches.
        if (vertex_) {
            switch (type) {
                case RegisterType::Temp:
                    return kVertexTemps;
                case RegisterType::Input:
                    return kVertexInputs;
                case RegisterType::Const:
                    // The only count that comes from the caller's limits instead of a fixed
                    // constant.
                    return limits_.vertexShaderConstants;
                case RegisterType::Address:
                    return 1;
                case RegisterType::RastOut:
                    return 3;
                case RegisterType::AttrOut:
                    return 2;
                case RegisterType::TexCoordOut:
                    return kVertexTexCoordOutputs;
            }
            return 0;
        }
        switch (type) {
            case RegisterType::Temp:
                return kPixelTemps;
            case RegisterType::Input:
                return kPixelColors;
            case RegisterType::Const:
                return kPixelConstants;
            case RegisterType::Texture:
                return kPixelTextures;
            default:
                return 0;
        }
    }

    // Reports a register that does not exist and returns false. Callers that index a tracking
    // array with the number must stop on false: r12 in vs.1.1 has 12 as its count and would lie
    // just past the end. For a relatively addressed constant only the fixed offset is tested,
    // since a0.x is known only at run time.
    bool CheckRange(RegisterType type, int index) {
        const int count = RegisterCount(type);
        if (count == 0) {
            Error("register type " + std::to_string(static_cast<int>(type)) +
                  " does not exist in " + Version());
            return false;
        }
        if (index >= count) {
            Error("register " + Name(type, index) + " out of range (" + Version() + " has " +
                  Name(type, 0) + " to " + Name(type, count - 1) + ")");
            return false;
        }
        return true;
    }

    // Looks the opcode up for this version first. When that fails, the lookup over both versions
    // serves only to put a name in the message, and the instruction is dropped without touching
    // any state.
    void Instruction(const ShaderInstruction& instruction) {
        const OpcodeInfo* info = FindOpcode(instruction.opcode, program_.kind);
        if (info == nullptr) {
            const OpcodeInfo* known = FindAnyOpcode(instruction.opcode);
            Error(std::string(known ? known->name
                                    : "opcode " +
                                          std::to_string(static_cast<int>(instruction.opcode))) +
                  " is not a " + Version() + " instruction");
            return;
        }
        if (info->kind == InstructionClass::Declaration) {
            Declaration(instruction);
            return;
        }
        // Set for everything that is not a declaration, nop and phase included, so a def after a
        // nop is already too late.
        seenExecutable_ = true;
        if (vertex_) {
            VertexInstruction(instruction, *info);
        } else {
            PixelInstruction(instruction, *info);
        }
    }

    // Serves both def and dcl, which differ in the register type they need and in the message
    // text. The inputs collected here are what VertexSource later accepts as declared.
    void Declaration(const ShaderInstruction& instruction) {
        const bool def = instruction.opcode == Opcode::Def;
        if (seenExecutable_)
            Error(std::string(def ? "def" : "dcl") + " must come before the other instructions");
        if (instruction.coissue) Error("a declaration cannot be co-issued");
        const DestinationOperand& d = instruction.destination;
        const RegisterType wanted = def ? RegisterType::Const : RegisterType::Input;
        if (d.type != wanted) {
            Error(
                std::string(def ? "def needs a constant register" : "dcl needs an input register") +
                ", not " + Name(d.type, d.index));
            // The index belongs to another register type here, so checking its range or recording
            // it as an input would mislead.
            return;
        }
        if (d.writeMask != kWriteMaskAll || d.saturate || d.shift != 0) {
            Error(std::string(def ? "def" : "dcl") +
                  " takes the whole register, without mask or modifier");
        }
        if (!CheckRange(d.type, d.index)) return;
        // The two sets below track input registers, so a def is finished once its constant is in
        // range.
        if (def) return;
        if (!declared_.insert(d.index).second) Error(Name(d.type, d.index) + " is declared twice");
        // Usage and index together must be unique. Two inputs may both be texture coordinates with
        // indexes 0 and 1, but not both with index 0, even when their v# registers differ.
        if (!usages_.insert({static_cast<int>(instruction.usage), instruction.usageIndex}).second) {
            Error("the usage of " + Name(d.type, d.index) + " and its index are declared twice");
        }
    }

    // ---- shared operand checks ----

    // Read-port limit: distinct registers of one type read by one instruction (or a pair).
    void CheckReadPorts(const std::vector<const ShaderInstruction*>& group, RegisterType type,
                        size_t limit, const char* what) {
        // A set counts registers, not operands: c4 read twice with different swizzles is one
        // entry. The flag is part of the key, so c4 and c[a0.x + 4] count as two.
        std::set<std::pair<int, bool>> registers;
        for (const ShaderInstruction* instruction : group) {
            for (int s = 0; s < instruction->sourceCount; ++s) {
                const SourceOperand& source = instruction->sources[s];
                if (source.type == type) registers.insert({source.index, source.relative});
            }
        }
        if (registers.size() > limit) {
            Error(std::string("too many ") + what + " registers read by one instruction" +
                  (group.size() > 1 ? " pair" : "") + " (" + Version() + " allows " +
                  std::to_string(limit) + ")");
        }
    }

    // Reads of temporary components never written.
    void CheckInitialized(const ShaderInstruction& instruction,
                          const std::array<uint8_t, 12>& written) {
        // The masks come in as a parameter because the second half of a co-issued pair must be
        // judged by the state before its partner wrote.
        for (int s = 0; s < instruction.sourceCount; ++s) {
            const SourceOperand& source = instruction.sources[s];
            // An index out of range has been reported by the source checks and is skipped here,
            // since it would read past the array.
            if (source.type != RegisterType::Temp ||
                source.index >= RegisterCount(RegisterType::Temp))
                continue;
            // Components read but not yet written. Reading .xyz (0x7) when only .xy (0x3) has been
            // written leaves 0x4, reported as ".z". The AND with the components read also clears
            // the high bits that ~ sets after promotion to int.
            const uint8_t missing =
                static_cast<uint8_t>(ComponentsRead(instruction, s) & ~written[source.index]);
            if (missing != 0) {
                Error("read of uninitialized components " + MaskText(missing) + " of " +
                      Name(source.type, source.index));
            }
        }
    }

    // ---- vs.1.1 ----

    void VertexInstruction(const ShaderInstruction& instruction, const OpcodeInfo& info) {
        // Added before the early return below, so a nop counts with whatever slots the opcode
        // table gives it. FinishVertex compares the sum with the limit.
        slots_ += info.vertexSlots;
        if (instruction.coissue) Error("co-issue (+) exists only in pixel shaders");
        if (info.kind == InstructionClass::Nop) return;
        const DestinationOperand& d = instruction.destination;
        if (d.saturate || d.shift != 0) Error("instruction modifiers are not allowed in vs.1.1");

        for (int s = 0; s < instruction.sourceCount; ++s) VertexSource(instruction, s);
        // vs.1.1 can read one constant and one input register per instruction: add r0, c1, c1
        // passes, while add r0, c1, c2 does not.
        CheckReadPorts({&instruction}, RegisterType::Const, 1, "constant");
        CheckReadPorts({&instruction}, RegisterType::Input, 1, "input");
        CheckInitialized(instruction, written_);

        // The plain .xyzw swizzle is refused as well, because it names four different components.
        if (IsScalarOpcode(instruction.opcode) &&
            !IsReplicateSwizzle(instruction.sources[0].swizzle)) {
            Error(std::string(info.name) +
                  " needs a single-component swizzle such as .x on its source");
        }
        if (const std::optional<MatrixShape> matrix = MatrixOf(instruction.opcode)) {
            VertexMatrix(instruction, info, *matrix);
        }
        // 0xC covers z and w. The mask .xz is 0x5, which leaves 0x4 and is refused.
        if (instruction.opcode == Opcode::Frc && (d.writeMask & 0xC) != 0) {
            Error("frc writes only .x, .y or .xy");
        }
        // Must come after the source checks. Recording the write first would make add r0, r0, c1
        // look valid on an r0 that was never written.
        VertexDestination(instruction);
    }

    void VertexSource(const ShaderInstruction& instruction, int s) {
        const SourceOperand& source = instruction.sources[s];
        switch (source.type) {
            case RegisterType::Temp:
            case RegisterType::Input:
            case RegisterType::Const:
                break;
            case RegisterType::Address:
                Error("a0 can only be used as a constant index, as in c[a0.x + 4]");
                // An address or output register as a source is wrong in itself, so no further
                // checks are made on this operand.
                return;
            default:
                Error("cannot read the output register " + Name(source.type, source.index));
                return;
        }
        if (source.relative) {
            if (source.type != RegisterType::Const) {
                Error("only constant registers can be relatively addressed");
            } else if (!addressWritten_) {
                // Follows program order, and a mov to a0.x sets the flag only after its own
                // sources were checked, so mov a0.x, c[a0.x] does not satisfy itself.
                Error("a0.x is read before it is written");
            }
        }
        CheckRange(source.type, source.index);
        if (source.modifier != SourceModifier::None && source.modifier != SourceModifier::Negate) {
            Error("vs.1.1 allows only negation as a source modifier");
        }
        // The index test keeps an out-of-range input, reported just above, from also being called
        // undeclared.
        if (source.type == RegisterType::Input && source.index < kVertexInputs &&
            !declared_.contains(source.index)) {
            Error(Name(source.type, source.index) + " is read but not declared with dcl");
        }
    }

    void VertexMatrix(const ShaderInstruction& instruction, const OpcodeInfo& info,
                      const MatrixShape& matrix) {
        const SourceOperand& rows = instruction.sources[1];
        if (rows.type != RegisterType::Const || rows.swizzle != kSwizzleIdentity ||
            rows.modifier != SourceModifier::None) {
            Error(std::string(info.name) +
                  " needs a constant register without swizzle or modifier as its matrix");
        } else if (!rows.relative && rows.index + matrix.rows > limits_.vertexShaderConstants) {
            Error("the matrix of " + std::string(info.name) +
                  " runs past the last constant register");
        }
        const SourceOperand& vector = instruction.sources[0];
        const DestinationOperand& d = instruction.destination;
        // The macro stands for one dot product per row, each writing a component of the
        // destination. If that register were also the vector, later rows would read a value
        // already changed.
        if (vector.type == d.type && vector.index == d.index) {
            Error("the destination of " + std::string(info.name) + " must not be its first source");
        }
        const uint8_t full = matrix.rows == 4 ? 0xF : matrix.rows == 3 ? 0x7 : 0x3;
        // Four rows write .xyzw, three .xyz and two .xy. A four-row macro may also write .xyz,
        // which drops the last result; the message names only the full mask.
        const bool allowed = d.writeMask == full || (matrix.rows == 4 && d.writeMask == 0x7);
        if (!allowed) Error(std::string(info.name) + " must write " + MaskText(full));
    }

    // Checks the destination and then records the write for later instructions and for
    // FinishVertex. A write refused with a return is not recorded, so later reads of that register
    // can be reported too.
    void VertexDestination(const ShaderInstruction& instruction) {
        const DestinationOperand& d = instruction.destination;
        switch (d.type) {
            case RegisterType::Input:
            case RegisterType::Const:
                Error("cannot write to the read-only register " + Name(d.type, d.index));
                return;
            case RegisterType::Address:
                if (instruction.opcode != Opcode::Mov) {
                    Error("only mov writes the address register a0");
                    return;
                }
                if (d.writeMask != 0x1 || d.index != 0) {
                    Error("a0 is written only as a0.x");
                    return;
                }
                // Allows relative constant addressing from the next instruction on.
                addressWritten_ = true;
                return;
            case RegisterType::RastOut:
                // oFog and oPts hold one value, taken from x; they are written whole.
                if (d.index != kRastOutPosition && d.writeMask != kWriteMaskAll) {
                    Error(Name(d.type, d.index) + " is written without a write mask");
                }
                break;
            default:
                break;
        }
        // Guards the array accesses below, which use the index directly.
        if (!CheckRange(d.type, d.index)) return;
        if (d.type == RegisterType::Temp) written_[d.index] |= d.writeMask;
        // Masks add up over several instructions, so oPos written once as .xy and once as .zw ends
        // at 0xF and counts as complete.
        if (d.type == RegisterType::RastOut && d.index == kRastOutPosition)
            positionWritten_ |= d.writeMask;
        if (d.type == RegisterType::TexCoordOut) texCoordWritten_[d.index] |= d.writeMask;
    }

    void FinishVertex() {
        if (slots_ > kVertexSlotLimit) {
            Error("too many instruction slots (" + std::to_string(slots_) + ", vs.1.1 allows 128)");
        }
        if (positionWritten_ != kWriteMaskAll) Error("oPos is not fully written");
        // Once an unwritten oT register is met, every later written one is an error: with oT0 and
        // oT2 written but not oT1, oT2 is reported. Unwritten registers at the end are fine.
        bool gap = false;
        for (int t = 0; t < kVertexTexCoordOutputs; ++t) {
            const uint8_t mask = texCoordWritten_[t];
            if (mask == 0) {
                gap = true;
                continue;
            }
            // The mask is the sum of all writes and must run from x without holes. Separate writes
            // of .x and .y give 0x3 and pass; .xz gives 0x5 and does not.
            if (mask != 0x1 && mask != 0x3 && mask != 0x7 && mask != 0xF) {
                Error("oT" + std::to_string(t) + " is written with " + MaskText(mask) +
                      "; texture coordinates are written .x, .xy, .xyz or .xyzw");
            }
            if (gap) Error("oT" + std::to_string(t) + " is written but a lower oT register is not");
        }
    }

    // ---- ps.1.4 ----

    void PixelInstruction(const ShaderInstruction& instruction, const OpcodeInfo& info) {
        if (info.kind == InstructionClass::Phase) {
            PixelPhase(instruction);
            return;
        }
        if (info.kind == InstructionClass::Nop) {
            if (instruction.coissue) Error("nop cannot be co-issued");
            return;
        }
        if (instruction.sourceCount > 0 || instruction.hasDestination) {
            // Tested before the instruction is dispatched, so the texdepth that sets the flag is
            // not refused for its own r5. The flag stays set to the end of the shader.
            if (texdepthDone_ && UsesR5(instruction)) Error("r5 cannot be used after texdepth");
        }
        if (info.kind == InstructionClass::Texture) {
            PixelTexture(instruction, info);
        } else {
            PixelArithmetic(instruction, info);
        }
    }

    // Looks for r5 as a destination or as a source, whatever its mask or swizzle.
    static bool UsesR5(const ShaderInstruction& instruction) {
        if (instruction.hasDestination && instruction.destination.type == RegisterType::Temp &&
            instruction.destination.index == 5) {
            return true;
        }
        for (int s = 0; s < instruction.sourceCount; ++s) {
            if (instruction.sources[s].type == RegisterType::Temp &&
                instruction.sources[s].index == 5)
                return true;
        }
        return false;
    }

    void PixelPhase(const ShaderInstruction& instruction) {
        if (instruction.coissue) Error("phase cannot be co-issued");
        if (++phaseMarkers_ > 1) {
            Error("a ps.1.4 shader has at most one phase marker");
            // A surplus marker resets nothing, so the counts of the second phase run on.
            return;
        }
        // The alpha of every temporary is lost across the marker.
        for (uint8_t& mask : written_) mask &= kColorMask;
        // Copied after the alpha bits are cleared, so no mask in it exceeds 0x7. Colour components
        // stay in written_ and remain readable in the second phase.
        firstPhaseWritten_ = written_;
        for (uint8_t& mask : phaseTwoWritten_) mask = 0;
        // Only limits that hold per phase start again. The _dz and bem counts and the selectors of
        // the t# registers hold for the whole shader and are kept.
        textureCount_ = 0;
        arithmeticSlots_ = 0;
        seenArithmetic_ = false;
        textureDestinations_.clear();
    }

    void PixelTexture(const ShaderInstruction& instruction, const OpcodeInfo& info) {
        const std::string name(info.name);
        if (instruction.coissue) Error("texture instructions cannot be co-issued");
        if (seenArithmetic_)
            Error("texture instruction " + name +
                  " after an arithmetic instruction in the same phase");
        // Comparing with exactly one past the limit reports the seventh instruction and stays
        // silent for an eighth.
        if (++textureCount_ == kPixelTextureLimit + 1) {
            Error("more than 6 texture instructions in a phase");
        }
        const DestinationOperand& d = instruction.destination;
        // An instruction without a destination skips these checks, as its destination fields hold
        // nothing meaningful.
        if (instruction.hasDestination) {
            if (d.saturate || d.shift != 0)
                Error("instruction modifiers are not allowed on texture instructions");
            if (d.type != RegisterType::Temp) {
                Error(name + " writes a temporary register r0 to r5, not " + Name(d.type, d.index));
                return;
            }
            if (!CheckRange(d.type, d.index)) return;
            // The set is emptied at the phase marker, so the same register may be loaded once in
            // each phase.
            if (!textureDestinations_.insert(d.index).second) {
                Error(Name(d.type, d.index) +
                      " is the destination of two texture instructions in one phase");
            }
        }
        switch (instruction.opcode) {
            case Opcode::Texld:
                PixelTexld(instruction);
                break;
            case Opcode::Texcrd:
                PixelTexcrd(instruction);
                break;
            case Opcode::Texkill:
                PixelTexkill(instruction);
                break;
            case Opcode::Texdepth:
                PixelTexdepth(instruction);
                break;
            default:
                break;
        }
    }

    // The t# or r# source of a texture instruction; false when it is neither.
    bool TextureSource(const ShaderInstruction& instruction, bool allowTemp) {
        const SourceOperand& source = instruction.sources[0];
        // Can be dereferenced without a test, because Instruction has already found this opcode in
        // the table.
        const std::string name(FindAnyOpcode(instruction.opcode)->name);
        // A true result also promises an index in range, which the callers rely on when they index
        // their arrays. When allowTemp is false, an r# falls through to the message about t#.
        if (source.type == RegisterType::Temp && allowTemp) {
            if (instruction.phase != 2) {
                Error(name + " can read an r# register only in the second phase");
                return false;
            }
            return CheckRange(source.type, source.index);
        }
        if (source.type != RegisterType::Texture) {
            Error(name + " reads a texture coordinate register t#" +
                  (allowTemp ? " or, in the second phase, r#" : "") + ", not " +
                  Name(source.type, source.index));
            return false;
        }
        return CheckRange(source.type, source.index);
    }

    // The selector and modifier of a t# coordinate: .xyz or .xyw, _dw only with .xyw.
    void CoordinateSelector(const SourceOperand& source) {
        const Selector selector = SelectorOf(source.swizzle);
        if (selector == Selector::Other) {
            Error("a texture coordinate is read with .xyz or .xyw, not another swizzle");
            return;
        }
        // _dw divides by w, so the selector has to deliver w as its third component.
        if (source.modifier == SourceModifier::Dw) {
            if (selector != Selector::Xyw) Error("_dw needs the .xyw selector");
        } else if (source.modifier != SourceModifier::None) {
            Error("a texture coordinate takes no source modifier but _dw");
        }
        // Other stands for a coordinate not read yet. The first read fixes the selector, and later
        // reads must match it, even across the phase marker, because this array is not reset
        // there.
        Selector& seen = coordinateSelectors_[source.index];
        if (seen == Selector::Other) {
            seen = selector;
        } else if (seen != selector) {
            Error(Name(source.type, source.index) + " is read with both .xyz and .xyw");
        }
    }

    void PixelTexld(const ShaderInstruction& instruction) {
        const DestinationOperand& d = instruction.destination;
        if (d.writeMask != kWriteMaskAll)
            Error("texld writes the whole register; it takes no write mask");
        if (TextureSource(instruction, true)) {
            const SourceOperand& source = instruction.sources[0];
            if (source.type == RegisterType::Texture) {
                CoordinateSelector(source);
            } else {
                // Unlike a t# coordinate, a register computed in the shader is read only as .xyz,
                // and only _dz may modify it.
                if (SelectorOf(source.swizzle) != Selector::Xyz)
                    Error("a dependent texld reads .xyz of its r# source");
                if (source.modifier == SourceModifier::Dz) {
                    if (++dzCount_ == kMaxDzModifiers + 1)
                        Error("_dz is allowed at most twice in a shader");
                } else if (source.modifier != SourceModifier::None) {
                    Error("an r# source of texld takes no source modifier but _dz");
                }
                // A dependent read consumes what the first phase computed.
                const uint8_t missing =
                    static_cast<uint8_t>(kColorMask & ~firstPhaseWritten_[source.index]);
                // The value must come wholly from the first phase. After the marker, texld r0, r1
                // followed by texld r2, r0 is refused, because r0 was already replaced in this
                // phase. texld r0, r0 passes, since its own write is recorded afterwards.
                if (missing != 0 || phaseTwoWritten_[source.index] != 0) {
                    Error("the dependent read from " + Name(source.type, source.index) +
                          " needs its .xyz written in the first phase");
                }
            }
        }
        // Recorded even when the source or mask was refused, so later reads of this register do
        // not add messages about missing writes.
        Write(d.index, kWriteMaskAll);
    }

    void PixelTexcrd(const ShaderInstruction& instruction) {
        const DestinationOperand& d = instruction.destination;
        if (d.writeMask != kWriteMaskAll && d.writeMask != 0x7 && d.writeMask != 0x3) {
            Error("texcrd writes .rgb, .rg or the whole register");
        }
        // Stays false when the source was refused. A full mask of 0xF is recorded as 0x7 without
        // _dw and as 0x3 with it, so a later read of the undefined components is reported.
        bool projected = false;
        if (TextureSource(instruction, false)) {
            CoordinateSelector(instruction.sources[0]);
            projected = instruction.sources[0].modifier == SourceModifier::Dw;
        }
        // The fourth component (and the third after _dw) holds no defined value.
        Write(d.index, static_cast<uint8_t>(d.writeMask & (projected ? 0x3 : kColorMask)));
    }

    void PixelTexkill(const ShaderInstruction& instruction) {
        if (!TextureSource(instruction, true)) return;
        const SourceOperand& source = instruction.sources[0];
        // Only .xyz of the r# has to be written, since texkill does not read the fourth component.
        // A t# needs no such check, because it is an input of the shader.
        if (source.type == RegisterType::Temp) CheckInitialized(instruction, written_);
    }

    void PixelTexdepth(const ShaderInstruction& instruction) {
        const DestinationOperand& d = instruction.destination;
        if (d.index != 5) Error("texdepth works on r5 only");
        // The marker is tested as well as the phase number, so a shader without a marker is
        // refused whatever number its instructions carry.
        if (instruction.phase != 2 || !program_.hasPhaseMarker) {
            Error("texdepth is allowed only in the second phase");
        }
        // Looks at the first-phase masks, so writing r5 after the marker does not meet this rule.
        if (d.index == 5 && (firstPhaseWritten_[5] & 0x3) != 0x3) {
            Error("texdepth needs r5.rg written in the first phase");
        }
        texdepthDone_ = true;
    }

    void PixelArithmetic(const ShaderInstruction& instruction, const OpcodeInfo& info) {
        const std::string name(info.name);
        seenArithmetic_ = true;
        const DestinationOperand& d = instruction.destination;

        const ShaderInstruction* partner = nullptr;
        if (instruction.coissue) {
            partner = CoissuePartner(instruction);
        } else {
            // A co-issued instruction shares the slot of the one before it and adds nothing to the
            // count.
            arithmeticSlots_ += info.pixelSlots;
            // Reports only the instruction that crosses the limit. Going from 7 by 2 to 9 is
            // reported; going on from 9 to 10 is not, because the count before it was already
            // above 8.
            if (arithmeticSlots_ > kPixelArithmeticLimit &&
                arithmeticSlots_ - info.pixelSlots <= kPixelArithmeticLimit) {
                Error("more than 8 arithmetic instruction slots in a phase");
            }
        }

        for (int s = 0; s < instruction.sourceCount; ++s) PixelSource(instruction, s);
        CheckReadPorts({&instruction}, RegisterType::Const, 2, "constant");
        CheckReadPorts({&instruction}, RegisterType::Temp, 3, "temporary");
        CheckReadPorts({&instruction}, RegisterType::Input, 2, "colour");
        // Besides the limits for each half, a pair may read at most three different registers of a
        // type together. A register used by both halves counts once.
        if (partner != nullptr) {
            for (RegisterType type :
                 {RegisterType::Const, RegisterType::Temp, RegisterType::Input}) {
                CheckReadPorts({partner, &instruction}, type, 3,
                               type == RegisterType::Const  ? "constant"
                               : type == RegisterType::Temp ? "temporary"
                                                            : "colour");
            }
        }
        // Both halves of a pair read before either writes.
        CheckInitialized(instruction, partner != nullptr ? beforePartner_ : written_);

        if (instruction.opcode == Opcode::Bem) {
            if (instruction.phase != 1) Error("bem is allowed only in the first phase");
            // Testing for exactly 2 gives a single message however many more bem instructions
            // follow.
            if (++bemCount_ == 2) Error("bem is allowed once in a shader");
            if (d.writeMask != 0x3) Error("bem writes .rg");
        }
        if (d.type != RegisterType::Temp) {
            Error("cannot write to " + Name(d.type, d.index) +
                  " in ps.1.4; only r0 to r5 are written");
            return;
        }
        if (!CheckRange(d.type, d.index)) return;
        // Must be taken before Write. In mul r0.rgb, r1, r2 followed by + mov r0.a, r0.r, the
        // second half reads the r0.r that existed before the mul, so its check needs this earlier
        // state.
        beforePartner_ = written_;
        Write(d.index, d.writeMask);
    }

    // Checks the rules of a co-issued instruction and returns its partner.
    const ShaderInstruction* CoissuePartner(const ShaderInstruction& instruction) {
        // The partner is the instruction directly before in the list, so even a nop or a phase
        // marker between the two breaks the pair.
        const ShaderInstruction* previous =
            current_ > 0 ? &program_.instructions[current_ - 1] : nullptr;
        const OpcodeInfo* previousInfo =
            previous ? FindOpcode(previous->opcode, ShaderKind::Pixel) : nullptr;
        if (previousInfo == nullptr || previousInfo->kind != InstructionClass::Arithmetic ||
            previous->coissue) {
            Error(
                "'+' pairs an instruction with the arithmetic instruction before it, which must "
                "not be paired itself");
            // Without a partner the caller leaves out the limits for pairs and checks reads
            // against written_.
            return nullptr;
        }
        for (const ShaderInstruction* half : {previous, &instruction}) {
            if (half->opcode == Opcode::Bem || half->opcode == Opcode::Dp4) {
                Error(std::string(FindAnyOpcode(half->opcode)->name) + " cannot be co-issued");
                return nullptr;
            }
        }
        const uint8_t first = previous->destination.writeMask;
        const uint8_t second = instruction.destination.writeMask;
        const bool firstColor = (first & kAlphaMask) == 0;
        const bool secondColor = (second & kAlphaMask) == 0;
        // One mask must be exactly .a and the other must not contain alpha. .rg with .a is
        // accepted; .rgba with .a, or .r with .g, is not.
        const bool split =
            (firstColor && second == kAlphaMask) || (secondColor && first == kAlphaMask);
        if (!split) {
            Error(
                "a co-issued pair writes colour (.rgb) in one instruction and alpha (.a) in the "
                "other");
        } else {
            const ShaderInstruction* alphaHalf = first == kAlphaMask ? previous : &instruction;
            if (alphaHalf->opcode == Opcode::Dp3)
                Error("dp3 cannot be the alpha half of a co-issued pair");
        }
        // Returned even when the masks do not split correctly, so the read limits of the pair are
        // still checked.
        return previous;
    }

    void PixelSource(const ShaderInstruction& instruction, int s) {
        const SourceOperand& source = instruction.sources[s];
        switch (source.type) {
            case RegisterType::Temp:
            case RegisterType::Const:
                break;
            case RegisterType::Input:
                // The colour inputs v0 and v1 are not available before the second phase.
                if (instruction.phase != 2) {
                    Error(Name(source.type, source.index) +
                          " can only be read in the second phase");
                }
                break;
            case RegisterType::Texture:
                Error(Name(source.type, source.index) +
                      " can only be read by texture instructions");
                return;
            default:
                Error("register type " + std::to_string(static_cast<int>(source.type)) +
                      " does not exist in ps.1.4");
                return;
        }
        CheckRange(source.type, source.index);
        if (source.relative) Error("ps.1.4 has no relative addressing");
        // Arithmetic sources can repeat one component or take the register as it is; a free
        // reordering such as .bgra does not exist in ps.1.4.
        if (source.swizzle != kSwizzleIdentity && !IsReplicateSwizzle(source.swizzle)) {
            Error("ps.1.4 arithmetic sources take no swizzle but .r, .g, .b or .a");
        }
        switch (source.modifier) {
            case SourceModifier::None:
                break;
            case SourceModifier::Dz:
            case SourceModifier::Dw:
                Error("_dz and _dw are allowed only on texld and texcrd sources");
                break;
            // The remaining modifiers are legal on temporaries and colour inputs, but not on
            // constants.
            default:
                if (source.type == RegisterType::Const)
                    Error("source modifiers are not allowed on constants in ps.1.4");
                break;
        }
    }

    // Marks components as written for the pixel checks. Numbers outside r0 to r5 are ignored.
    void Write(int index, uint8_t mask) {
        if (index < 0 || index >= kPixelTemps) return;
        written_[index] |= mask;
        // Kept apart from written_, which also holds first-phase results, so that a dependent
        // texld can tell whether its source was overwritten after the marker.
        if (program_.hasPhaseMarker && phaseMarkers_ > 0) phaseTwoWritten_[index] |= mask;
    }

    void FinishPixel() {
        // r0 holds the final colour. Because the marker discards alpha, an r0 fully written in the
        // first phase arrives here as 0x7, and w is reported unless the second phase writes it
        // again.
        const uint8_t missing = static_cast<uint8_t>(kWriteMaskAll & ~written_[0]);
        if (missing == kWriteMaskAll) {
            Error("r0, the output colour, is never written");
        } else if (missing != 0) {
            Error("r0, the output colour, has uninitialized components " + MaskText(missing));
        }
    }

    const ShaderProgram& program_;
    const ValidationLimits& limits_;
    Diagnostics& diagnostics_;
    const bool vertex_;
    size_t current_ = 0;
    bool seenExecutable_ = false;

    // Components of each temporary written so far (12 in vs.1.1, 6 in ps.1.4).
    std::array<uint8_t, 12> written_{};

    // vs.1.1
    std::set<int> declared_;
    // Pairs of usage and usage index taken from the dcl instructions.
    std::set<std::pair<int, int>> usages_;
    bool addressWritten_ = false;
    int slots_ = 0;
    // Sum of the masks written to oPos; FinishVertex expects 0xF.
    uint8_t positionWritten_ = 0;
    std::array<uint8_t, kVertexTexCoordOutputs> texCoordWritten_{};

    // ps.1.4
    std::array<uint8_t, 12> beforePartner_{};
    // Filled by PixelPhase at the first marker. Without a marker it stays zero, so a dependent
    // texld is reported as reading an unwritten register.
    std::array<uint8_t, 12> firstPhaseWritten_{};
    std::array<uint8_t, 12> phaseTwoWritten_{};
    // Listed out in full because value initialization would give Xyz, the first enumerator, and so
    // mark the coordinates as already read.
    std::array<Selector, kPixelTextures> coordinateSelectors_{Selector::Other, Selector::Other,
                                                              Selector::Other, Selector::Other,
                                                              Selector::Other, Selector::Other};
    std::set<int> textureDestinations_;
    // Counts surplus markers too; a value above 0 means the second phase has begun.
    int phaseMarkers_ = 0;
    int textureCount_ = 0;
    int arithmeticSlots_ = 0;
    bool seenArithmetic_ = false;
    int dzCount_ = 0;
    int bemCount_ = 0;
    bool texdepthDone_ = false;
};

}  // namespace

// Names a register as assembly text writes it, for use in messages. It must cope with numbers out
// of range, since those are what many messages are about.
std::string RegisterText(ShaderKind kind, RegisterType type, int index, bool relative) {
    const std::string number = std::to_string(index);
    switch (type) {
        case RegisterType::Temp:
            return "r" + number;
        case RegisterType::Input:
            return "v" + number;
        case RegisterType::Const:
            // relative has an effect only here; for other types the flag is ignored and the plain
            // name is returned.
            return relative ? "c[a0.x + " + number + "]" : "c" + number;
        case RegisterType::Address:
            // Address and texture registers share this type number, so the shader kind decides
            // between a# and t#.
            return kind == ShaderKind::Vertex ? "a" + number : "t" + number;
        case RegisterType::RastOut:
            return index == kRastOutPosition    ? "oPos"
                   : index == kRastOutFog       ? "oFog"
                   : index == kRastOutPointSize ? "oPts"
                                                : "oRast" + number;
        case RegisterType::AttrOut:
            return "oD" + number;
        case RegisterType::TexCoordOut:
            return "oT" + number;
    }
    // Reached for a type number outside the enumeration, so that a message can still be built.
    return "?" + number;
}

// Returns true when this call added no diagnostic. A fresh Validator for each call keeps the state
// of one shader from leaking into the next.
bool ValidateShader(const ShaderProgram& program, Diagnostics& diagnostics,
                    const ValidationLimits& limits) {
    return Validator(program, limits, diagnostics).Run();
}

}  // namespace shader
