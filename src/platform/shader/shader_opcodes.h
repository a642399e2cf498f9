// The instruction table of vs.1.1 and ps.1.4: each opcode's text name, how many
// operand tokens follow it in a 1.x stream (the length field is zero there, so a reader
// can only learn it from this table), the instruction slots it costs, and its class.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/shader/shader_format.h"
#include "platform/shader/shader_program.h"

namespace shader {

enum class InstructionClass : uint8_t {
    Declaration,  // dcl, def: no slot, before every other instruction
    Arithmetic,
    Texture,  // ps.1.4 texld, texcrd, texkill, texdepth
    Phase,
    Nop,
};

struct OpcodeInfo {
    Opcode opcode;
    std::string_view name;
    InstructionClass kind;
    bool hasDestination;
    uint8_t sourceCount;  // texkill: 1, its one operand
    bool inVertexShader;
    bool inPixelShader;
    uint8_t vertexSlots;  // vs.1.1 instruction slots
    uint8_t pixelSlots;   // ps.1.4 arithmetic slots (texture instructions count apart)
};

// The entry for an opcode of the given kind of shader; nothing when the opcode is not
// an instruction of that version.
const OpcodeInfo* FindOpcode(Opcode opcode, ShaderKind kind);
// The entry for a mnemonic (lower case, without modifiers), in either version.
const OpcodeInfo* FindOpcodeByName(std::string_view name);
// The entry for an opcode in any of the two versions.
const OpcodeInfo* FindAnyOpcode(Opcode opcode);

// Number of operand tokens that follow the instruction token in a 1.x stream.
int OperandTokenCount(const OpcodeInfo& info);

}  // namespace shader
