/*
 * Turns a raw vs.1.1 or ps.1.4 token stream into a list of decoded instructions, or refuses it
 * with a single diagnostic. ReadShaderTokens picks the shader kind from the version token, then a
 * TokenReader walks the rest with one position that moves past comments, opcodes and operands
 * until the end token. Decoding stops at the first fault: a helper throws ReadError, and
 * ReadShaderTokens catches it, adds the instruction number and returns no result. Register numbers
 * are not compared with register counts here; the validator does that on the finished list.
 */
#include "platform/shader/shader_reader.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>

#include "platform/shader/shader_opcodes.h"

namespace shader {
namespace {

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

// Thrown from any depth of the decoder and caught in ReadShaderTokens, so it does not leave this
// source file. It carries no position; the catcher asks the reader for that.
struct ReadError {
    std::string reason;
};

class TokenReader {
public:
    // The span is clipped, not copied, so the caller's tokens must outlive the reader. Clipping
    // bounds the walk even when the caller passes a span much longer than the shader.
    TokenReader(std::span<const uint32_t> tokens, ShaderKind kind)
        : tokens_(tokens.first(std::min(tokens.size(), kMaxShaderTokens))), kind_(kind) {}

    // Returns the number of tokens read, the end token included.
    size_t Run(std::vector<ShaderInstruction>& instructions) {
        size_t position = 1;  // after the version token
        while (true) {
            if (position >= tokens_.size()) {
                // A missing end token belongs to no single instruction, so the number is set back
                // to 0 before the throw.
                instruction_ = 0;
                throw ReadError{"no end token within " + std::to_string(tokens_.size()) +
                                " tokens"};
            }
            const uint32_t token = tokens_[position];
            if (token == kEndToken) return position + 1;
            if ((token & kOpcodeMask) == kCommentOpcode && (token & kParameterBit) == 0) {
                // The size counts the tokens after the comment token itself. A comment at position
                // 5 with size 3 moves the position to 9. One that ends exactly at the end of the
                // span passes here, and the next turn of the loop reports the missing end token.
                const size_t size = (token & kCommentSizeMask) >> kCommentSizeShift;
                if (position + 1 + size > tokens_.size())
                    throw ReadError{"a comment runs past the end of the shader"};
                position += 1 + size;
                continue;
            }
            // Set before decoding, so an error thrown inside Instruction carries the 1-based
            // number of the instruction being read. Comments do not count.
            instruction_ = static_cast<int>(instructions.size()) + 1;
            instructions.push_back(Instruction(position));
        }
    }

    int instruction() const { return instruction_; }

private:
    // Decodes one instruction and leaves position on the token after its last operand. Comments
    // are skipped only between instructions, in Run.
    ShaderInstruction Instruction(size_t& position) {
        const uint32_t token = tokens_[position++];
        if (token & kParameterBit)
            throw ReadError{"expected an instruction token, found " + Hex(token)};
        if ((token & kCoissueBit) && kind_ == ShaderKind::Vertex)
            throw ReadError{"co-issue (bit 30) exists only in pixel shaders"};
        // The literal adds bits 28 and 29. Bit 30 is the co-issue flag, tested above, and bit 31
        // marks parameter tokens.
        const uint32_t reserved = kInstructionControlMask | kInstructionLengthMask | 0x30000000u;
        if (token & reserved)
            throw ReadError{"reserved bits set in instruction token " + Hex(token)};
        const OpcodeInfo* info = FindOpcode(static_cast<Opcode>(token & kOpcodeMask), kind_);
        if (info == nullptr) {
            throw ReadError{"unknown opcode " + std::to_string(token & kOpcodeMask) + " for " +
                            (kind_ == ShaderKind::Vertex ? "vs.1.1" : "ps.1.4")};
        }
        // position is already past the opcode token here. This one check covers the operand reads
        // below, which index tokens_ without testing the bound again, so OperandTokenCount must
        // agree with what the switch consumes.
        if (position + OperandTokenCount(*info) > tokens_.size()) {
            throw ReadError{"the shader ends inside a " + std::string(info->name) + " instruction"};
        }
        ShaderInstruction instruction;
        instruction.opcode = info->opcode;
        instruction.coissue = (token & kCoissueBit) != 0;
        instruction.hasDestination = info->hasDestination;
        instruction.sourceCount = info->sourceCount;
        // The three cases have operand layouts of their own and return early; other opcodes store
        // an optional destination followed by their sources.
        switch (info->opcode) {
            case Opcode::Dcl: {
                const uint32_t usage = tokens_[position++];
                if ((usage & kParameterBit) == 0 ||
                    (usage & ~(kParameterBit | kUsageMask | kUsageIndexMask)) != 0 ||
                    (usage & kUsageMask) > kLastDeclUsage) {
                    throw ReadError{"bad dcl usage token " + Hex(usage)};
                }
                instruction.usage = static_cast<DeclUsage>(usage & kUsageMask);
                instruction.usageIndex =
                    static_cast<uint8_t>((usage & kUsageIndexMask) >> kUsageIndexShift);
                instruction.destination = Destination(tokens_[position++]);
                return instruction;
            }
            case Opcode::Def:
                instruction.destination = Destination(tokens_[position++]);
                for (float& value : instruction.values)
                    value = std::bit_cast<float>(tokens_[position++]);
                return instruction;
            case Opcode::Texkill: {
                // The texkill operand is encoded like a destination but is a register that is
                // read. It is decoded as a destination, then its type and index move to source 0,
                // where the validator looks for it.
                const DestinationOperand operand = Destination(tokens_[position++]);
                if (operand.writeMask != kWriteMaskAll || operand.saturate || operand.shift != 0) {
                    throw ReadError{"texkill takes a whole register without modifiers"};
                }
                instruction.sources[0].type = operand.type;
                instruction.sources[0].index = operand.index;
                return instruction;
            }
            default:
                break;
        }
        if (info->hasDestination) instruction.destination = Destination(tokens_[position++]);
        for (int i = 0; i < info->sourceCount; ++i)
            instruction.sources[i] = Source(tokens_[position++]);
        return instruction;
    }

    RegisterType Type(uint32_t token) const {
        const uint32_t type = DecodeRegisterType(token);
        // Pixel shaders know only types 0 to 3, so type 3 passes and type 4 is refused.
        const uint32_t count = kind_ == ShaderKind::Vertex ? kRegisterTypeCount : 4;
        if (type >= count) throw ReadError{"unknown register type " + std::to_string(type)};
        return static_cast<RegisterType>(type);
    }

    void CheckParameter(uint32_t token) const {
        if ((token & kParameterBit) == 0)
            throw ReadError{"expected a parameter token, found " + Hex(token)};
        if (token & kParameterReservedMask)
            throw ReadError{"reserved bits set in parameter token " + Hex(token)};
    }

    DestinationOperand Destination(uint32_t token) const {
        CheckParameter(token);
        if (token & kRelativeAddressBit)
            throw ReadError{"a destination cannot be relatively addressed"};
        const uint32_t modifiers = (token & kResultModifierMask) >> kResultModifierShift;
        if (modifiers & ~kResultModifierSaturate)
            throw ReadError{"unknown result modifier in " + Hex(token)};
        const uint32_t shift = (token & kResultShiftMask) >> kResultShiftShift;
        // The field is a 4-bit signed number: 0 to 3 stand for themselves and 13 to 15 for -3 to
        // -1. A stored 14 becomes 14 - 16 = -2 below.
        if (shift > 3 && shift < 13) throw ReadError{"unknown result shift in " + Hex(token)};
        DestinationOperand destination;
        destination.type = Type(token);
        destination.index = static_cast<uint16_t>(token & kRegisterNumberMask);
        destination.writeMask = static_cast<uint8_t>((token & kWriteMaskMask) >> kWriteMaskShift);
        destination.saturate = (modifiers & kResultModifierSaturate) != 0;
        destination.shift = static_cast<int8_t>(shift >= 13 ? static_cast<int>(shift) - 16
                                                            : static_cast<int>(shift));
        return destination;
    }

    SourceOperand Source(uint32_t token) const {
        CheckParameter(token);
        const bool relative = (token & kRelativeAddressBit) != 0;
        if (relative && kind_ != ShaderKind::Vertex)
            throw ReadError{"relative addressing in a pixel shader"};
        const uint32_t modifier = (token & kSourceModifierMask) >> kSourceModifierShift;
        if (modifier > kLastSourceModifier)
            throw ReadError{"unknown source modifier in " + Hex(token)};
        SourceOperand source;
        source.type = Type(token);
        source.index = static_cast<uint16_t>(token & kRegisterNumberMask);
        source.swizzle = static_cast<uint8_t>((token & kSwizzleMask) >> kSwizzleShift);
        source.modifier = static_cast<SourceModifier>(modifier);
        source.relative = relative;
        return source;
    }

    std::span<const uint32_t> tokens_;
    ShaderKind kind_;
    int instruction_ = 0;
};

}  // namespace

std::optional<ReadShaderResult> ReadShaderTokens(std::span<const uint32_t> tokens,
                                                 Diagnostics& diagnostics) {
    if (tokens.empty()) {
        diagnostics.push_back({0, 0, "the shader has no version token"});
        return std::nullopt;
    }
    ReadShaderResult result;
    if (tokens[0] == kVertexShader11Version) {
        result.program.kind = ShaderKind::Vertex;
    } else if (tokens[0] == kPixelShader14Version) {
        result.program.kind = ShaderKind::Pixel;
    } else {
        diagnostics.push_back({0, 0,
                               "unsupported shader version token " + Hex(tokens[0]) +
                                   " (vs.1.1 and ps.1.4 are supported)"});
        return std::nullopt;
    }
    result.program.versionToken = tokens[0];
    // Declared outside the try block so that the handler can still ask it for the instruction
    // number.
    TokenReader reader(tokens, result.program.kind);
    try {
        result.tokenCount = reader.Run(result.program.instructions);
    } catch (const ReadError& error) {
        diagnostics.push_back({0, reader.instruction(), error.reason});
        return std::nullopt;
    }
    // Runs only on a completely decoded list; a refused stream has already returned.
    AssignPhases(result.program);
    return result;
}

}  // namespace shader
