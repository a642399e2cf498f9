// A shader as a decoded instruction list: what the assembler's parser produces from
// text, what the token reader produces from a token stream, what the validator checks,
// and what the pipeline translates into its block programs. It holds exactly what the
// token stream holds (in decoded form), plus the source line of each instruction and
// the ps.1.4 phase it belongs to.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/shader/shader_format.h"

namespace shader {

enum class ShaderKind : uint8_t { Vertex, Pixel };

struct DestinationOperand {
    RegisterType type = RegisterType::Temp;
    uint16_t index = 0;
    uint8_t writeMask = kWriteMaskAll;  // bit 0 = x/r ... bit 3 = w/a
    bool saturate = false;              // _sat
    int8_t shift = 0;                   // result scale 2^shift: _x2 = 1 ... _d8 = -3

    bool operator==(const DestinationOperand&) const = default;
};

struct SourceOperand {
    RegisterType type = RegisterType::Temp;
    // The register number; for a relatively addressed constant, the offset that a0.x
    // is added to.
    uint16_t index = 0;
    uint8_t swizzle = kSwizzleIdentity;
    SourceModifier modifier = SourceModifier::None;
    bool relative = false;  // c[a0.x + index] (vertex shaders only)

    bool operator==(const SourceOperand&) const = default;
};

// Reading a validated program:
// - texld samples the stage named by its destination register (texld r3, t0 samples
//   stage 3 at coordinate set 0). The coordinate selector of texld and texcrd is the
//   source swizzle: kSwizzleIdentity or kSwizzleXyz for .xyz, kSwizzleXyw for .xyw;
//   _dz / _dw divide x and y by z / w.
// - The matrix macros (m4x4 ... m3x2) read the consecutive constants from
//   sources[1].index (relative when sources[1].relative), one per result component.
// - def values are stored as written; ps.1.4 reads its constants clamped to -1 to 1.
// - A co-issued instruction and the one before it read their sources before either
//   writes.
struct ShaderInstruction {
    Opcode opcode = Opcode::Nop;
    bool coissue = false;  // the second instruction of a ps.1.4 "+" pair
    // ps.1.4: 1 before the phase marker, 2 after it (a shader without the marker is
    // all second phase); 0 in vertex shaders.
    uint8_t phase = 0;

    bool hasDestination = false;
    DestinationOperand destination;
    // What the instruction reads. texkill's operand is here too, although the token
    // stream carries it in a destination token.
    uint8_t sourceCount = 0;
    std::array<SourceOperand, 3> sources{};

    // dcl: the usage and usage index bound to the destination input register.
    DeclUsage usage = DeclUsage::Position;
    uint8_t usageIndex = 0;
    // def: the four values given to the destination constant register.
    std::array<float, 4> values{};

    // 1-based line of the text it was assembled from; 0 when it was read from tokens.
    int line = 0;

    bool operator==(const ShaderInstruction& other) const;
};

struct ShaderProgram {
    ShaderKind kind = ShaderKind::Vertex;
    uint32_t versionToken = kVertexShader11Version;
    bool hasPhaseMarker = false;  // ps.1.4 only
    // In program order, the declarations (dcl, def) and the phase marker included.
    std::vector<ShaderInstruction> instructions;
};

// Sets hasPhaseMarker and each instruction's phase from the position of the marker.
void AssignPhases(ShaderProgram& program);

}  // namespace shader
