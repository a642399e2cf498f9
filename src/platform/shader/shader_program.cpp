/*
 * Compares decoded instructions field by field, source line included, and numbers the phases of a
 * program after its instruction list is complete.
 */
#include "platform/shader/shader_program.h"

#include <cstring>

namespace shader {

bool ShaderInstruction::operator==(const ShaderInstruction& other) const {
    // def values compare by their bits, as the token stream stores them.
    return opcode == other.opcode && coissue == other.coissue && phase == other.phase &&
           hasDestination == other.hasDestination && destination == other.destination &&
           sourceCount == other.sourceCount && sources == other.sources && usage == other.usage &&
           usageIndex == other.usageIndex &&
           std::memcmp(values.data(), other.values.data(), sizeof(values)) == 0 &&
           line == other.line;
}

void AssignPhases(ShaderProgram& program) {
    program.hasPhaseMarker = false;
    // A separate pass, because the instructions before the marker need to know that it exists:
    // they get 1 if it does and 2 if not.
    for (const ShaderInstruction& instruction : program.instructions) {
        if (instruction.opcode == Opcode::Phase) program.hasPhaseMarker = true;
    }
    if (program.kind != ShaderKind::Pixel) {
        for (ShaderInstruction& instruction : program.instructions) instruction.phase = 0;
        return;
    }
    // Without a marker the whole shader is the second phase.
    uint8_t phase = program.hasPhaseMarker ? 1 : 2;
    for (ShaderInstruction& instruction : program.instructions) {
        // Changed before the assignment, so the marker itself belongs to phase 2.
        if (instruction.opcode == Opcode::Phase) phase = 2;
        instruction.phase = phase;
    }
}

}  // namespace shader
