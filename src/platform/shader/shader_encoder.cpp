/*
 * Turns a decoded program into 32-bit tokens, appended to one vector in stream order. EncodeShader
 * chooses the operand layout by opcode and leaves the bit packing of registers to
 * EncodeDestination and EncodeSource. Nothing here reports an error: a register number is cut to
 * its low 11 bits, so the program must already hold numbers that fit.
 */
#include "platform/shader/shader_encoder.h"

#include <bit>

#include "platform/shader/shader_opcodes.h"

namespace shader {

uint32_t EncodeDestination(const DestinationOperand& destination) {
    // For example, r1 with a full write mask and no modifiers becomes 0x800F0001.
    uint32_t token = kParameterBit | EncodeRegisterType(destination.type);
    token |= destination.index & kRegisterNumberMask;
    token |= static_cast<uint32_t>(destination.writeMask & 0xF) << kWriteMaskShift;
    if (destination.saturate) token |= kResultModifierSaturate << kResultModifierShift;
    // The mask keeps the low four bits, so a negative shift is stored in two's complement: -1
    // becomes 0xF and cannot spill into the register type bits.
    token |= (static_cast<uint32_t>(destination.shift) & 0xF) << kResultShiftShift;
    return token;
}

uint32_t EncodeSource(const SourceOperand& source) {
    // For example, c5 with the identity swizzle becomes 0xA0E40005: type 2 in bits 28-30, 0xE4 in
    // bits 16-23 and the number 5.
    uint32_t token = kParameterBit | EncodeRegisterType(source.type);
    token |= source.index & kRegisterNumberMask;
    if (source.relative) token |= kRelativeAddressBit;
    token |= static_cast<uint32_t>(source.swizzle) << kSwizzleShift;
    token |= (static_cast<uint32_t>(source.modifier) & 0xF) << kSourceModifierShift;
    return token;
}

std::vector<uint32_t> EncodeShader(const ShaderProgram& program) {
    std::vector<uint32_t> tokens;
    tokens.push_back(program.versionToken);
    for (const ShaderInstruction& instruction : program.instructions) {
        uint32_t opcode = static_cast<uint32_t>(instruction.opcode);
        if (instruction.coissue) opcode |= kCoissueBit;
        tokens.push_back(opcode);
        switch (instruction.opcode) {
            case Opcode::Dcl:
                // The usage token comes before the register; texcoord with index 3 gives
                // 0x80030005.
                tokens.push_back(kParameterBit | static_cast<uint32_t>(instruction.usage) |
                                 static_cast<uint32_t>(instruction.usageIndex) << kUsageIndexShift);
                tokens.push_back(EncodeDestination(instruction.destination));
                continue;
            case Opcode::Def:
                tokens.push_back(EncodeDestination(instruction.destination));
                // The values are raw float bits without the parameter bit: 1.0 is written as
                // 0x3F800000.
                for (float value : instruction.values)
                    tokens.push_back(std::bit_cast<uint32_t>(value));
                continue;
            // The program keeps the register of texkill as a source, but the stream stores it as a
            // destination token. Only type and number are copied; the other fields keep the
            // defaults of DestinationOperand.
            case Opcode::Texkill: {
                DestinationOperand operand;
                operand.type = instruction.sources[0].type;
                operand.index = instruction.sources[0].index;
                tokens.push_back(EncodeDestination(operand));
                continue;
            }
            default:
                break;
        }
        if (instruction.hasDestination)
            tokens.push_back(EncodeDestination(instruction.destination));
        for (int i = 0; i < instruction.sourceCount; ++i)
            tokens.push_back(EncodeSource(instruction.sources[i]));
    }
    tokens.push_back(kEndToken);
    return tokens;
}

}  // namespace shader
