// The flag words and codes that an effect script and its caller share.
#pragma once

#include <cstdint>

// The flag word a caller gives EffectScriptCompiler::Parse: the output target,
// the vertex declaration style and the three capability bits.
using ScriptCompileFlags = std::uint32_t;
constexpr ScriptCompileFlags SCF_ARB = 0x1;
constexpr ScriptCompileFlags SCF_D3D = 0x2;
constexpr ScriptCompileFlags SCF_MULTITEXTURE = 0x800;
constexpr ScriptCompileFlags SCF_DOT3 = 0x1000;
constexpr ScriptCompileFlags SCF_PS14 = 0x2000;
constexpr ScriptCompileFlags SCF_CPU = 0x4000;
constexpr ScriptCompileFlags SCF_DCL = 0x10000;

// What a technique needs of the device: its "[TECHNIQUE]" requirement words.
using TechniqueRequirement = std::uint32_t;
constexpr TechniqueRequirement TR_DOT3 = 1;
constexpr TechniqueRequirement TR_MULTITEXTURE = 2;
constexpr TechniqueRequirement TR_SHADERS = 4;

// The script's vertex layout, from its "[VERTEXFORMAT]" words.
using ScriptVertexFormat = std::uint32_t;
constexpr ScriptVertexFormat SVF_XYZ = 0x4;
constexpr ScriptVertexFormat SVF_NORMAL = 0x8;
constexpr ScriptVertexFormat SVF_DIFFUSE = 0x10;
constexpr ScriptVertexFormat SVF_SPECULAR = 0x20;
constexpr ScriptVertexFormat SVF_TEX0 = 0x40;
constexpr ScriptVertexFormat SVF_TEX1 = 0x80;
constexpr ScriptVertexFormat SVF_TEX2 = 0x100;
constexpr ScriptVertexFormat SVF_BLEND = 0x8000;
constexpr ScriptVertexFormat SVF_MORPH = 0x20000;

// What the code generators emit.
enum TargetMode : std::int32_t {
    TARGET_D3D = 0,  // D3DX9 effect text with vs.1.1 and ps.1.4 assembly
    TARGET_ARB = 1,  // ARB program text
    TARGET_CPU = 2,  // records for the CPU vertex-program back end
};

// Declaration kinds of vertex constants, with the registers each element takes.
enum ConstantType : std::int32_t {
    CT_NONE = 0,
    CT_MATRIX = 1,  // four registers
    CT_VECTOR = 2,  // one register
    CT_DWORD = 3,   // one register
};

constexpr std::int32_t RegistersPerElement(std::int32_t type) {
    return type == CT_MATRIX ? 4 : (type == CT_VECTOR || type == CT_DWORD) ? 1 : 0;
}

// Table sizes of one compile.
constexpr std::int32_t kTechniqueSlots = 4;
constexpr std::int32_t kPassesPerTechnique = 4;
constexpr std::int32_t kConstantRegisters = 128;
constexpr std::int32_t kPixelConstantSlots = 8;
constexpr std::int32_t kTextureSlots = 16;
constexpr std::int32_t kNameMapSize = 16;
constexpr std::int32_t kTemporaryRegisters = 12;
constexpr std::int32_t kLineLength = 512;  // 511 characters and the NUL
constexpr std::int32_t kErrorTextSize = 2048;
constexpr std::int32_t kMaxMacroParameters = 16;
