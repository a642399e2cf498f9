// The second phase of EffectScriptCompiler::Parse: from the outline that the
// first phase filled, the compiler's own constants, the declarations, the one
// technique the caller's capabilities allow, and pass by pass its render
// states, vertex shader and pixel shader, all into outputLines.
#include <cstdio>
#include <cstring>
#include <new>

#include "fxscript/cpu_program.h"
#include "fxscript/effect_compiler.h"
#include "fxscript/script_text.h"

namespace {

// A four-component constant that the compiler adds to scripts itself. The generated text carries
// four decimals, so 1/120 reads 0.0083 there, while the floats copied for the CPU program keep
// full precision.
struct CompilerConstantRow {
    const char* name;
    float values[4];
};

// The nearest floats of pi, 1/(2 pi), 2 pi, 3 pi/2 and of the series'
// coefficients.
constexpr CompilerConstantRow kTrigConstants[] = {
    {"trigo_mod", {3.14159265f, 0.159154943f, 6.28318531f, 4.71238898f}},
    {"trigo_cst", {0.0f, 1.57079633f, 1.0f, 3.14159265f}},
    {"trigo_cst2", {1.0f / 6.0f, 1.0f / 120.0f, 1.0f / 5040.0f, 0.5f}},
    {"trigo_cst3", {1.0f / 3.0f, 2.0f / 15.0f, 17.0f / 315.0f, 0.1f}},
    {"trigo_cst4", {-1.0f / 3.0f, 1.0f / 5.0f, -1.0f / 7.0f, 0.25f}},
};
// The arcsine series x + x^3/6 + 3x^5/40 + 5x^7/112, for scripts that call
// asin or acos.
constexpr CompilerConstantRow kArcsineConstant = {"trigo_cst5",
                                                  {1.0f / 6.0f, 3.0f / 40.0f, 5.0f / 112.0f, 0.0f}};

constexpr std::int32_t kValueTextSize = 256;

// Indexed by vertex section kind. WritePass ORs the bits of the sections a pass has, so kinds 0
// and 2 give 0x4 | 0x20 = 0x24, and hands the mask to WriteVertexShader and WritePixelShader. A
// new kind needs its own entry, or its bit would be zero.
constexpr std::uint32_t kSectionMaskBits[kVertexSectionKinds] = {0x4,  0x10,  0x20,  0x40,
                                                                 0x80, 0x100, 0x200, 0x400};

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The text calls the function: its name, whole, followed by "(".
bool CallsFunction(const char* text, const char* name) {
    if (text == nullptr) return false;
    std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(text, name); at != nullptr; at = std::strstr(at + 1, name)) {
        // The character before the match must not belong to a name, so myasin(x) does not count as
        // asin; at == text keeps at[-1] inside the string. A blank before the bracket also fails.
        // The search then moves on by one character, so a later call is still found.
        if ((at == text || !IsNameChar(at[-1])) && at[length] == '(') return true;
    }
    return false;
}

}  // namespace

// Adds the trigonometric rows as CT_VECTOR constants that have values. All sections are searched
// for asin and acos, as the technique is not chosen yet. WriteDeclarations, which runs later,
// writes these constants as PARAM lines for ARB and passes over them for D3D.
void EffectScriptCompiler::DeclareCompilerConstants(const ScriptOutline& outline,
                                                    ScriptCompileFlags flags) {
    bool arcsine = false;
    const char* const* sections = &outline.sections[0][0][0];
    constexpr std::int32_t kCount = kSectionKinds * kTechniqueSlots * kPassesPerTechnique;
    for (std::int32_t i = 0; i < kCount && !arcsine; ++i) {
        arcsine = CallsFunction(sections[i], "asin") || CallsFunction(sections[i], "acos");
    }
    // A section may reach asin or acos only through a macro, so the macro bodies are searched as
    // well.
    for (auto* node = macros.head; node != nullptr && !arcsine; node = node->next) {
        arcsine =
            CallsFunction(node->value.body, "asin") || CallsFunction(node->value.body, "acos");
    }
    bool d3dText = targetMode == TARGET_D3D && (flags & SCF_D3D) != 0;
    auto declare = [&](const CompilerConstantRow& row) {
        if (!DeclareConstant(CopyText(row.name), CT_VECTOR)) return;
        char* text = NewText(kValueTextSize);
        const float* v = row.values;
        std::snprintf(text, kValueTextSize,
                      d3dText ? "%2.4ff,%2.4ff,%2.4ff,%2.4ff" : "{ %2.4f,%2.4f,%2.4f,%2.4f }",
                      static_cast<double>(v[0]), static_cast<double>(v[1]),
                      static_cast<double>(v[2]), static_cast<double>(v[3]));
        std::int32_t at = SetConstantValue(row.name, text);
        // StartCpuProgram reads these floats, not the text; a negative index must not reach the
        // array.
        if (!d3dText && at >= 0) std::memcpy(constantNumbers[at], v, sizeof row.values);
    };
    for (const CompilerConstantRow& row : kTrigConstants) declare(row);
    if (arcsine) declare(kArcsineConstant);
}

// Names the constants for the target: D3D lines go straight to outputLines, ARB lines to separate
// vertex and fragment parameter lists, and the CPU target writes none, as StartCpuProgram loads
// its constants directly.
void EffectScriptCompiler::WriteDeclarations() {
    if (targetMode == TARGET_D3D) {
        for (std::int32_t i = 0; i < textureCount; ++i) {
            if (textureNames[i] != nullptr)
                EmitFormattedLine(outputLines, "TEXTURE %s;", textureNames[i]);
        }
        for (std::int32_t r = 0; r < nextFreeRegister && r < kConstantRegisters; ++r) {
            if (constantNames[r] == nullptr || constantValues[r] != nullptr) continue;
            switch (constantTypes[r] & 0xFFFF) {
                case CT_MATRIX:
                    EmitFormattedLine(outputLines, "MATRIX %s;", constantNames[r]);
                    break;
                case CT_VECTOR:
                    EmitFormattedLine(outputLines, "VECTOR %s;", constantNames[r]);
                    break;
                case CT_DWORD:
                    EmitFormattedLine(outputLines, "DWORD %s;", constantNames[r]);
                    break;
                default:
                    break;
            }
        }
        return;
    }
    if (targetMode != TARGET_ARB) return;
    // Both counters advance in register order, so that order fixes the bindings. A plain vector
    // followed by an array of two matrices gets program.env[0] and program.env[1..8], four vectors
    // to a matrix; the next plain vector gets program.env[9]. Single matrices count separately, as
    // GL program matrices.
    std::int32_t environment = 0;
    std::int32_t programMatrix = 0;
    for (std::int32_t r = 0; r < nextFreeRegister && r < kConstantRegisters; ++r) {
        const char* name = constantNames[r];
        if (name == nullptr) continue;
        std::int32_t type = constantTypes[r] & 0xFFFF;
        // The type word holds the kind in its low 16 bits and the array length above them; a
        // length of 0 means a single value.
        std::int32_t elements = constantTypes[r] >> 16;
        if (type == CT_DWORD) {
            EmitFormattedLine(arbParamLines, "PARAM %s;", name);
        } else if (type == CT_VECTOR && constantValues[r] != nullptr) {
            // Tested before the element count, so a vector with a value becomes a literal and uses
            // up no environment parameter.
            EmitFormattedLine(arbParamLines, "PARAM %s = %s;", name, constantValues[r]);
        } else if (type == CT_VECTOR && elements == 0) {
            EmitFormattedLine(arbParamLines, "PARAM %s = program.env[%d];", name, environment++);
        } else if (type == CT_VECTOR) {
            EmitFormattedLine(arbParamLines, "PARAM %s[%d] = { program.env[%d..%d] };", name,
                              elements, environment, environment + elements - 1);
            environment += elements;
        } else if (type == CT_MATRIX && elements > 0) {
            EmitFormattedLine(arbParamLines, "PARAM %s[%d] = { program.env[%d..%d] };", name,
                              4 * elements, environment, environment + 4 * elements - 1);
            environment += 4 * elements;
        } else if (type == CT_MATRIX) {
            EmitFormattedLine(arbParamLines, "PARAM %s[4] = { state.matrix.program[%d] };", name,
                              programMatrix++);
        }
    }
    for (std::int32_t slot = 0; slot < pixelConstantCount; ++slot) {
        if (pixelConstantNames[slot] == nullptr || pixelConstantValues[slot] == nullptr) continue;
        EmitFormattedLine(arbFragmentParamLines, "PARAM %s = %s;", pixelConstantNames[slot],
                          pixelConstantValues[slot]);
    }
}

// Compiles one pass in a fixed order: D3D states, vertex header, register preparation, vertex
// sections, then the pixel shader. Relies on WriteEffect having filled in the inherited vertex
// sections. A pass that runs to its end leaves pixelShaderMode and reservedTemps at 0 for the next
// one.
void EffectScriptCompiler::WritePass(const ScriptOutline& outline, std::int32_t slot,
                                     std::int32_t pass, ScriptCompileFlags flags) {
    ClearSymbolCache();
    const bool d3d = targetMode == TARGET_D3D;
    if (d3d) {
        EmitLine(outputLines, "");
        OpenPass(pass);
        WritePassStates(slot, pass);
    }
    std::uint32_t mask = 0;
    std::size_t vertexLength = 0;
    for (std::int32_t kind = 0; kind < kVertexSectionKinds; ++kind) {
        const char* text = outline.sections[kind][slot][pass];
        if (text == nullptr) continue;
        mask |= kSectionMaskBits[kind];
        // One extra character per section for its newline: sections of 10 and 20 characters need
        // 11 + 21 = 32, plus the terminator added below.
        vertexLength += std::strlen(text) + 1;
    }
    const bool arb = targetMode == TARGET_ARB;
    const bool cpu = targetMode == TARGET_CPU;
    if (cpu) {
        if (!StartCpuProgram(pass)) return;
    } else {
        std::uint32_t shaderFlags =
            outline.vertexFormat | (flags & SCF_DCL) | (d3d ? SCF_D3D : SCF_ARB);
        WriteVertexShader(pass, shaderFlags, mask);
    }

    // The registers the vertex statements write directly are kept from the
    // shader's variables and temporaries, across all its sections.
    char* vertexText = NewText(static_cast<std::int32_t>(vertexLength + 1));
    vertexText[0] = '\0';
    for (std::int32_t kind = 0; kind < kVertexSectionKinds; ++kind) {
        const char* text = outline.sections[kind][slot][pass];
        if (text == nullptr) continue;
        std::strcat(vertexText, text);
        std::strcat(vertexText, "\n");
    }
    pixelShaderMode = 0;
    PrepareShaderRegisters(vertexText);
    FreeText(vertexText);
    // The CPU target writes records, not lines, whatever list it is handed.
    LineList& vertexLines = arb ? arbVertexLines[pass] : outputLines;
    // Each ARB pass declares its own temporaries, so the counts start from zero and do not carry
    // over.
    if (arb) {
        firstFreeTemp = 0;
        tempHighWater = 0;
    }
    for (std::int32_t kind = 0; kind < kVertexSectionKinds; ++kind) {
        const char* text = outline.sections[kind][slot][pass];
        if (text != nullptr) CompileBlock(text, vertexLines);
    }
    if (cpu) {
        // A vertex program has no pixel statements.
        reservedTemps = 0;
        return;
    }
    if (d3d) {
        CloseVertexShader();
    } else {
        // The larger count decides: with a high water of 3 and a first free number of 5, r0 to r4
        // are declared. The number is known only once the sections are compiled, so the TEMP lines
        // go to a list of their own.
        if (tempHighWater < firstFreeTemp) tempHighWater = firstFreeTemp;
        for (std::int32_t t = 0; t < tempHighWater; ++t) {
            EmitFormattedLine(arbTempLines[pass], "TEMP r%d;", t);
        }
        EmitLine(arbTempLines[pass], "");
    }

    const char* shader = outline.sections[SECTION_SHADER][slot][pass];
    if (shader != nullptr) {
        pixelShaderMode = 1;
        ClearSymbolCache();
        PrepareShaderRegisters(shader);
        if (d3d) {
            WritePixelShader(pass, outline.vertexFormat | SCF_D3D, mask);
            CompileBlock(shader, outputLines);
            ClosePixelShader();
        } else {
            // The fragment program declares its temporaries ahead of its statements.
            LineList statements;
            // Compiled into a local list first, because firstFreeTemp is not final until the last
            // statement is done.
            CompileBlock(shader, statements);
            LineList& fragment = arbFragmentLines[pass];
            for (std::int32_t t = 0; t < firstFreeTemp; ++t) {
                EmitFormattedLine(fragment, "TEMP r%d;", t);
            }
            for (auto* node = statements.head; node != nullptr; node = node->next) {
                fragment.PushBack(node->value);
            }
        }
        pixelShaderMode = 0;
    }
    reservedTemps = 0;
    if (d3d) ClosePass();
}

// A new program for the pass, made current, with every constant that has a
// value and every single vector loaded; matrices address the matrix table by
// their register numbers instead.
bool EffectScriptCompiler::StartCpuProgram(std::int32_t pass) {
    CpuProgram* program = new (std::nothrow) CpuProgram();
    if (program == nullptr) {
        errors.Report("Error: no memory for the CPU program of pass %d", pass);
        return false;
    }
    // The old program goes only once the new one exists, so running out of memory leaves
    // cpuPrograms[pass] as it was.
    delete cpuPrograms[pass];
    cpuPrograms[pass] = program;
    program->AllocBuffers();
    currentCpuProgram = program;
    for (std::int32_t r = 0; r < nextFreeRegister && r < kConstantRegisters; ++r) {
        const float* v = constantNumbers[r];
        if (constantValues[r] != nullptr) {
            // Loads the floats that go with the value text. In the branch below the whole type
            // word is compared, so a vector array, with its length in the high half, does not
            // match and is not loaded.
            program->SetConstant(r, v[0], v[1], v[2], v[3]);
        } else if (constantNames[r] != nullptr && constantTypes[r] == CT_VECTOR) {
            program->SetConstant(r, 0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
    return true;
}

// Drives the second phase. The compiler's constants come first, so that they exist when the
// declarations are written and the passes compiled; the outline is released last, since the passes
// read its sections.
void EffectScriptCompiler::WriteEffect(ScriptOutline& outline, ScriptCompileFlags flags) {
    DeclareCompilerConstants(outline, flags);
    RegisterShaderNames(targetMode == TARGET_D3D   ? SCF_D3D
                        : targetMode == TARGET_ARB ? SCF_ARB
                                                   : SCF_CPU);
    WriteDeclarations();

    // The first technique whose requirements the caller's capabilities meet.
    std::int32_t slot = -1;
    for (std::int32_t t = 0; t < outline.techniqueCount && t < kTechniqueSlots && slot < 0; ++t) {
        TechniqueRequirement needs = outline.requirements[t];
        // A need counts only if its bit is set: TR_SHADERS with TR_DOT3 asks for SCF_PS14 and
        // SCF_DOT3, and a technique without requirements always fits. The search stops at the
        // first fit, so the script's order is the order of preference.
        bool allowed = ((needs & TR_SHADERS) == 0 || (flags & SCF_PS14) != 0) &&
                       ((needs & TR_MULTITEXTURE) == 0 || (flags & SCF_MULTITEXTURE) != 0) &&
                       ((needs & TR_DOT3) == 0 || (flags & SCF_DOT3) != 0);
        if (allowed) slot = t;
    }
    // With no fitting technique, or after an earlier failure, the declarations are written but no
    // technique.
    if (slot >= 0 && !errors.scriptFailed) {
        chosenTechnique = slot;
        if (targetMode == TARGET_D3D) {
            EmitLine(outputLines, "");
            EmitLine(outputLines, "TECHNIQUE T0");
            EmitLine(outputLines, "{");
        }
        // A pass without a vertex section of a kind uses the previous pass's.
        std::int32_t passes = outline.passCounts[slot];
        if (passes > kPassesPerTechnique) passes = kPassesPerTechnique;
        // Ascending order lets a section travel: one set only in pass 0 reaches pass 1 and from
        // there pass 2. The pixel shader section is not passed on.
        for (std::int32_t p = 1; p < passes; ++p) {
            for (std::int32_t kind = 0; kind < kVertexSectionKinds; ++kind) {
                char*& text = outline.sections[kind][slot][p];
                if (text == nullptr) text = outline.sections[kind][slot][p - 1];
            }
        }
        for (std::int32_t p = 0; p < passes && !errors.scriptFailed; ++p) {
            WritePass(outline, slot, p, flags);
        }
        if (targetMode == TARGET_D3D) EmitLine(outputLines, "}");
    }
    if (targetMode == TARGET_ARB) EmitLine(arbParamLines, "");
    if (targetMode == TARGET_D3D) EmitLine(outputLines, "");
    outline.Release();
}
