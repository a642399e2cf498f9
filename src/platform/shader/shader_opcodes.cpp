/*
 * Holds one table with a row for each supported opcode and answers lookups by number or by name.
 * The table is the single source for operand counts, for the kinds of shader an opcode may appear
 * in and for its slots, so a new opcode needs a row here. Lookups return pointers into this
 * constant table, which stay valid for the whole run and must not be freed. A slot count of 0 does
 * not mean that an opcode is barred: nop is allowed in pixel shaders with 0 slots.
 */
#include "platform/shader/shader_opcodes.h"

#include <array>

namespace shader {
namespace {

using enum InstructionClass;

// opcode, name, class, destination, sources, vs, ps, vs slots, ps slots
constexpr std::array kOpcodes = {
    OpcodeInfo{Opcode::Nop, "nop", Nop, false, 0, true, true, 1, 0},
    OpcodeInfo{Opcode::Mov, "mov", Arithmetic, true, 1, true, true, 1, 1},
    OpcodeInfo{Opcode::Add, "add", Arithmetic, true, 2, true, true, 1, 1},
    OpcodeInfo{Opcode::Sub, "sub", Arithmetic, true, 2, true, true, 1, 1},
    OpcodeInfo{Opcode::Mad, "mad", Arithmetic, true, 3, true, true, 1, 1},
    OpcodeInfo{Opcode::Mul, "mul", Arithmetic, true, 2, true, true, 1, 1},
    OpcodeInfo{Opcode::Rcp, "rcp", Arithmetic, true, 1, true, false, 1, 0},
    OpcodeInfo{Opcode::Rsq, "rsq", Arithmetic, true, 1, true, false, 1, 0},
    OpcodeInfo{Opcode::Dp3, "dp3", Arithmetic, true, 2, true, true, 1, 1},
    OpcodeInfo{Opcode::Dp4, "dp4", Arithmetic, true, 2, true, true, 1, 1},
    OpcodeInfo{Opcode::Min, "min", Arithmetic, true, 2, true, false, 1, 0},
    OpcodeInfo{Opcode::Max, "max", Arithmetic, true, 2, true, false, 1, 0},
    OpcodeInfo{Opcode::Slt, "slt", Arithmetic, true, 2, true, false, 1, 0},
    OpcodeInfo{Opcode::Sge, "sge", Arithmetic, true, 2, true, false, 1, 0},
    OpcodeInfo{Opcode::Exp, "exp", Arithmetic, true, 1, true, false, 10, 0},
    OpcodeInfo{Opcode::Log, "log", Arithmetic, true, 1, true, false, 10, 0},
    OpcodeInfo{Opcode::Lit, "lit", Arithmetic, true, 1, true, false, 1, 0},
    OpcodeInfo{Opcode::Dst, "dst", Arithmetic, true, 2, true, false, 1, 0},
    OpcodeInfo{Opcode::Lrp, "lrp", Arithmetic, true, 3, false, true, 0, 1},
    OpcodeInfo{Opcode::Frc, "frc", Arithmetic, true, 1, true, false, 3, 0},
    OpcodeInfo{Opcode::M4x4, "m4x4", Arithmetic, true, 2, true, false, 4, 0},
    OpcodeInfo{Opcode::M4x3, "m4x3", Arithmetic, true, 2, true, false, 3, 0},
    OpcodeInfo{Opcode::M3x4, "m3x4", Arithmetic, true, 2, true, false, 4, 0},
    OpcodeInfo{Opcode::M3x3, "m3x3", Arithmetic, true, 2, true, false, 3, 0},
    OpcodeInfo{Opcode::M3x2, "m3x2", Arithmetic, true, 2, true, false, 2, 0},
    OpcodeInfo{Opcode::Dcl, "dcl", Declaration, true, 0, true, false, 0, 0},
    OpcodeInfo{Opcode::Texcrd, "texcrd", Texture, true, 1, false, true, 0, 1},
    OpcodeInfo{Opcode::Texkill, "texkill", Texture, false, 1, false, true, 0, 1},
    OpcodeInfo{Opcode::Texld, "texld", Texture, true, 1, false, true, 0, 1},
    OpcodeInfo{Opcode::Expp, "expp", Arithmetic, true, 1, true, false, 1, 0},
    OpcodeInfo{Opcode::Logp, "logp", Arithmetic, true, 1, true, false, 1, 0},
    OpcodeInfo{Opcode::Cnd, "cnd", Arithmetic, true, 3, false, true, 0, 1},
    OpcodeInfo{Opcode::Def, "def", Declaration, true, 0, true, true, 0, 0},
    OpcodeInfo{Opcode::Texdepth, "texdepth", Texture, true, 0, false, true, 0, 1},
    OpcodeInfo{Opcode::Cmp, "cmp", Arithmetic, true, 3, false, true, 0, 1},
    OpcodeInfo{Opcode::Bem, "bem", Arithmetic, true, 2, false, true, 0, 2},
    OpcodeInfo{Opcode::Phase, "phase", Phase, false, 0, false, true, 0, 0},
};

}  // namespace

// Searches row by row, because opcode numbers have gaps (24 is followed by 31, and phase is
// 0xFFFD) and cannot index the table. An unknown number gives nullptr.
const OpcodeInfo* FindAnyOpcode(Opcode opcode) {
    for (const OpcodeInfo& info : kOpcodes) {
        if (info.opcode == opcode) return &info;
    }
    return nullptr;
}

// Gives nullptr both for an unknown opcode and for one barred from this kind of shader, such as
// rcp in a pixel shader. A caller that must tell the two apart can ask FindAnyOpcode.
const OpcodeInfo* FindOpcode(Opcode opcode, ShaderKind kind) {
    const OpcodeInfo* info = FindAnyOpcode(opcode);
    if (info == nullptr) return nullptr;
    const bool allowed = kind == ShaderKind::Vertex ? info->inVertexShader : info->inPixelShader;
    return allowed ? info : nullptr;
}

// The match is exact and the names are in lower case, so the caller must fold case and strip
// suffixes such as _sat first. The kind of shader is not checked here.
const OpcodeInfo* FindOpcodeByName(std::string_view name) {
    for (const OpcodeInfo& info : kOpcodes) {
        if (info.name == name) return &info;
    }
    return nullptr;
}

// Counts the tokens after the instruction token, in step with what EncodeShader writes: mad has 1
// + 3 = 4, dcl 1 + 1 = 2 and def 1 + 4 = 5. For texkill the one source gives 1, which also holds
// though it is written as a destination token. A change to an operand layout must be made in both
// places.
int OperandTokenCount(const OpcodeInfo& info) {
    int count = (info.hasDestination ? 1 : 0) + info.sourceCount;
    if (info.opcode == Opcode::Dcl) count += 1;  // the usage token
    if (info.opcode == Opcode::Def) count += 4;  // the four values
    return count;
}

}  // namespace shader
