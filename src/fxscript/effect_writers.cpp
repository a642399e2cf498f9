// The fixed lines of the effect text around the compiled statements (pass
// brackets, the shader heads with their constant bindings, declarations and
// definitions, the closing lines) and the assembly of all lines into one text.
#include <cstdlib>
#include <cstring>

#include "fxscript/effect_compiler.h"
#include "fxscript/script_text.h"

namespace {

// vs.1.1 has 96 constant registers: constants above them are declared but get
// no binding.
constexpr std::int32_t kBoundVertexConstants = 96;

struct InputRow {
    ScriptVertexFormat bit;
    const char* stream;  // the "decl" line
    const char* dcl;     // the line after "vs.1.1"
};

// In register order; a blend format declares weights and indices together.
constexpr InputRow kInputRows[] = {
    {SVF_XYZ, "float v0[3];", "dcl_position v0"},
    {SVF_BLEND, "float v1[4];", "dcl_blendweight v1"},
    {SVF_BLEND, "ubyte v2[4];", "dcl_blendindices v2"},
    {SVF_NORMAL, "float v3[3];", "dcl_normal v3"},
    {SVF_DIFFUSE, "d3dcolor v5[1];", "dcl_color0 v5"},
    {SVF_SPECULAR, "d3dcolor v6[1];", "dcl_color1 v6"},
    {SVF_TEX0, "float v7[2];", "dcl_texcoord0 v7"},
    {SVF_TEX1, "float v8[2];", "dcl_texcoord1 v8"},
    {SVF_TEX2, "float v9[2];", "dcl_texcoord2 v9"},
};

// A morphing format reads two positions and two normals from two streams.
constexpr const char* kMorphStreams[] = {"stream 0;",    "float v0[3];", "float v3[3];",
                                         "float v7[2];", "stream 1;",    "float v1[3];",
                                         "float v4[3];", "float v8[2];"};
constexpr const char* kMorphDcls[] = {"dcl_position0 v0", "dcl_position1 v1", "dcl_normal0 v3",
                                      "dcl_normal1 v4", "dcl_texcoord v7"};

}  // namespace

void EffectScriptCompiler::OpenPass(std::int32_t pass) {
    EmitFormattedLine(outputLines, "PASS P%d", pass);
    EmitLine(outputLines, "{");
}

void EffectScriptCompiler::WriteVertexShader(std::int32_t pass, std::uint32_t flags,
                                             std::uint32_t sectionMask) {
    tempHighWater = 0;
    if ((flags & SCF_D3D) == 0) {
        WriteArbDeclarations(pass, flags, sectionMask);
        return;
    }
    EmitLine(outputLines, "");
    for (std::int32_t r = 0; r < kBoundVertexConstants && r < nextFreeRegister; ++r) {
        if (constantNames[r] == nullptr) continue;
        std::int32_t size = RegistersPerElement(constantTypes[r] & 0xFFFF);
        if (constantValues[r] != nullptr) {
            EmitFormattedLine(outputLines, "VertexShaderConstant%d[%d] = { %s };", size, r,
                              constantValues[r]);
        } else {
            EmitFormattedLine(outputLines, "VertexShaderConstant%d[%d] = <%s>;", size, r,
                              constantNames[r]);
        }
    }
    EmitLine(outputLines, "");
    EmitLine(outputLines, "VertexShader =");
    EmitLine(outputLines, "decl");
    EmitLine(outputLines, "{");
    bool morph = (flags & SVF_MORPH) != 0;
    if ((flags & SCF_DCL) == 0) {
        if (morph) {
            for (const char* line : kMorphStreams) EmitLine(outputLines, line);
        } else {
            for (const InputRow& row : kInputRows) {
                if ((flags & row.bit) != 0) EmitLine(outputLines, row.stream);
            }
        }
    }
    EmitLine(outputLines, "}");
    EmitLine(outputLines, "asm");
    EmitLine(outputLines, "{");
    EmitLine(outputLines, "vs.1.1");
    if ((flags & SCF_DCL) != 0) {
        if (morph) {
            for (const char* line : kMorphDcls) EmitLine(outputLines, line);
        } else {
            for (const InputRow& row : kInputRows) {
                if ((flags & row.bit) != 0) EmitLine(outputLines, row.dcl);
            }
        }
    }
}

void EffectScriptCompiler::CloseVertexShader() {
    EmitLine(outputLines, "};");
    EmitLine(outputLines, "");
}

void EffectScriptCompiler::WritePixelShader(std::int32_t /*pass*/, std::uint32_t flags,
                                            std::uint32_t /*sectionMask*/) {
    tempHighWater = 0;
    if ((flags & SCF_D3D) == 0) return;
    EmitLine(outputLines, "PixelShader =");
    EmitLine(outputLines, "asm");
    EmitLine(outputLines, "{");
    EmitLine(outputLines, "ps.1.4");
    // Out is the shader's first variable, so it is r0, the pixel's result.
    ClearSymbolCache();
    ResetScratchPool();
    ResolveOperand("Out");
    nextTemp = firstFreeTemp;
    phaseEmitted = 0;
    for (std::int32_t slot = 0; slot < kPixelConstantSlots; ++slot) {
        if (pixelConstantNames[slot] != nullptr && pixelConstantValues[slot] != nullptr) {
            EmitFormattedLine(outputLines, "def  c%d, %s", slot, pixelConstantValues[slot]);
        }
    }
    EmitLine(outputLines, "");
}

void EffectScriptCompiler::ClosePixelShader() {
    EmitLine(outputLines, "};");
}

void EffectScriptCompiler::ClosePass() {
    EmitLine(outputLines, "");
    EmitLine(outputLines, "}");
}

char* EffectScriptCompiler::BuildText(std::int32_t pass) {
    if (ScriptRefused()) return nullptr;
    WriteArbHeader(pass);
    // One walk for the size, one for the text, with the same indentation rule:
    // "{" is written at the current level and opens the next, "}" closes a level
    // and is written at it, and a level below zero writes no blanks.
    auto walk = [this](char* out) -> std::size_t {
        std::size_t at = 0;
        std::int32_t indent = 0;
        for (auto* node = outputLines.head; node != nullptr; node = node->next) {
            const char* line = node->value.text;
            if (line[0] == '}') indent -= 2;
            std::size_t blanks = indent > 0 ? static_cast<std::size_t>(indent) : 0;
            std::size_t length = std::strlen(line);
            if (out != nullptr) {
                std::memset(out + at, ' ', blanks);
                std::memcpy(out + at + blanks, line, length);
                out[at + blanks + length] = '\n';
            }
            at += blanks + length + 1;
            if (line[0] == '{') indent += 2;
        }
        return at;
    };
    std::size_t total = walk(nullptr);
    char* text = static_cast<char*>(std::malloc(total + 1));
    if (text == nullptr) return nullptr;
    walk(text);
    text[total] = '\0';
    return text;
}
