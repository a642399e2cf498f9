// The Direct3D 9 shader token format for the 1.x versions this layer supports
// (vs.1.1 and ps.1.4): the numbers of opcodes, register types, source modifiers and
// declaration usages, and the bit fields of every kind of token. Both the assembler's
// encoder and the token reader use these, so the two cannot disagree on a bit.
#pragma once

#include <cstdint>

namespace shader {

// Version tokens: 0xFFFE (vertex) or 0xFFFF (pixel) in the high word, major.minor below.
inline constexpr uint32_t kVertexShader11Version = 0xFFFE0101u;
inline constexpr uint32_t kPixelShader14Version = 0xFFFF0104u;
inline constexpr uint32_t kVersionTypeVertex = 0xFFFEu;
inline constexpr uint32_t kVersionTypePixel = 0xFFFFu;

inline constexpr uint32_t kEndToken = 0x0000FFFFu;

// Instruction token fields.
inline constexpr uint32_t kOpcodeMask = 0x0000FFFFu;
inline constexpr uint32_t kInstructionControlMask = 0x00FF0000u;  // 2.0+ only
inline constexpr uint32_t kInstructionLengthMask = 0x0F000000u;   // 2.0+ only
inline constexpr uint32_t kCoissueBit = 0x40000000u;              // ps 1.x only
inline constexpr uint32_t kParameterBit = 0x80000000u;            // set on every parameter token

// A comment token carries its payload length (in tokens) in bits 16-30.
inline constexpr uint32_t kCommentOpcode = 0xFFFEu;
inline constexpr uint32_t kCommentSizeMask = 0x7FFF0000u;
inline constexpr uint32_t kCommentSizeShift = 16;

// Parameter token fields shared by destinations and sources.
inline constexpr uint32_t kRegisterNumberMask = 0x000007FFu;
inline constexpr uint32_t kRegisterTypeLowMask = 0x70000000u;   // type bits 0-2
inline constexpr uint32_t kRegisterTypeHighMask = 0x00001800u;  // type bits 3-4
inline constexpr uint32_t kRelativeAddressBit = 0x00002000u;
inline constexpr uint32_t kParameterReservedMask = 0x0000C000u;

// Destination fields.
inline constexpr uint32_t kWriteMaskShift = 16;
inline constexpr uint32_t kWriteMaskMask = 0x000F0000u;
inline constexpr uint32_t kResultModifierShift = 20;
inline constexpr uint32_t kResultModifierMask = 0x00F00000u;
inline constexpr uint32_t kResultModifierSaturate = 0x1u;
inline constexpr uint32_t kResultShiftShift = 24;
inline constexpr uint32_t kResultShiftMask = 0x0F000000u;

// Source fields.
inline constexpr uint32_t kSwizzleShift = 16;
inline constexpr uint32_t kSwizzleMask = 0x00FF0000u;
inline constexpr uint32_t kSourceModifierShift = 24;
inline constexpr uint32_t kSourceModifierMask = 0x0F000000u;

// Declaration usage token (the first operand of dcl).
inline constexpr uint32_t kUsageMask = 0x0000000Fu;
inline constexpr uint32_t kUsageIndexShift = 16;
inline constexpr uint32_t kUsageIndexMask = 0x000F0000u;

enum class Opcode : uint16_t {
    Nop = 0,
    Mov = 1,
    Add = 2,
    Sub = 3,
    Mad = 4,
    Mul = 5,
    Rcp = 6,
    Rsq = 7,
    Dp3 = 8,
    Dp4 = 9,
    Min = 10,
    Max = 11,
    Slt = 12,
    Sge = 13,
    Exp = 14,
    Log = 15,
    Lit = 16,
    Dst = 17,
    Lrp = 18,
    Frc = 19,
    M4x4 = 20,
    M4x3 = 21,
    M3x4 = 22,
    M3x3 = 23,
    M3x2 = 24,
    Dcl = 31,
    Texcrd = 64,  // texcoord before ps.1.4
    Texkill = 65,
    Texld = 66,  // tex before ps.1.4
    Expp = 78,
    Logp = 79,
    Cnd = 80,
    Def = 81,
    Texdepth = 87,
    Cmp = 88,
    Bem = 89,
    Phase = 0xFFFD,
};

// Register types as the token stores them. Type 3 is the address register in vertex
// shaders and the texture-coordinate register in pixel shaders.
enum class RegisterType : uint8_t {
    Temp = 0,         // r#
    Input = 1,        // v#
    Const = 2,        // c#
    Address = 3,      // a0 (vertex shaders)
    Texture = 3,      // t# (pixel shaders)
    RastOut = 4,      // oPos, oFog, oPts
    AttrOut = 5,      // oD0, oD1
    TexCoordOut = 6,  // oT0-oT7
};
inline constexpr int kRegisterTypeCount = 7;

// Register numbers of the rasterizer outputs.
inline constexpr uint16_t kRastOutPosition = 0;
inline constexpr uint16_t kRastOutFog = 1;
inline constexpr uint16_t kRastOutPointSize = 2;

enum class SourceModifier : uint8_t {
    None = 0,
    Negate = 1,
    Bias = 2,        // x - 0.5
    BiasNegate = 3,  // -(x - 0.5)
    Sign = 4,        // _bx2: 2(x - 0.5)
    SignNegate = 5,
    Complement = 6,  // 1 - x
    X2 = 7,          // 2x
    X2Negate = 8,
    Dz = 9,   // x/z, y/z (texld on r# only)
    Dw = 10,  // x/w, y/w (t# with .xyw only)
};
inline constexpr uint8_t kLastSourceModifier = 10;

enum class DeclUsage : uint8_t {
    Position = 0,
    BlendWeight = 1,
    BlendIndices = 2,
    Normal = 3,
    PointSize = 4,
    TexCoord = 5,
    Tangent = 6,
    Binormal = 7,
    TessFactor = 8,
    PositionT = 9,
    Color = 10,
    Fog = 11,
    Depth = 12,
    Sample = 13,
};
inline constexpr uint8_t kLastDeclUsage = 13;
inline constexpr uint8_t kMaxUsageIndex = 15;

// Swizzles: two bits per destination component naming the source component.
inline constexpr uint8_t kSwizzleIdentity = 0xE4;  // .xyzw
inline constexpr uint8_t kSwizzleXyz = 0xA4;       // .xyz(z), the texld/texcrd selector
inline constexpr uint8_t kSwizzleXyw = 0xF4;       // .xyw(w)
inline constexpr uint8_t kWriteMaskAll = 0xF;

constexpr uint8_t SwizzleComponent(uint8_t swizzle, int position) {
    return static_cast<uint8_t>((swizzle >> (2 * position)) & 3);
}
constexpr uint8_t ReplicateSwizzle(int component) {
    return static_cast<uint8_t>(component * 0x55);
}
constexpr bool IsReplicateSwizzle(uint8_t swizzle) {
    return swizzle == 0x00 || swizzle == 0x55 || swizzle == 0xAA || swizzle == 0xFF;
}

constexpr uint32_t EncodeRegisterType(RegisterType type) {
    const uint32_t value = static_cast<uint32_t>(type);
    return ((value & 7u) << 28) | ((value & 0x18u) << 8);
}
constexpr uint32_t DecodeRegisterType(uint32_t token) {
    return ((token >> 28) & 7u) | ((token >> 8) & 0x18u);
}

}  // namespace shader
