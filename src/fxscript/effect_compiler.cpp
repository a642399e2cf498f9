/*
 * Keeps the tables and counters of one compile: constants, pixel constants, textures, name maps,
 * temporary registers and line lists. Declarations fill their tables from the front, and the value
 * setters find their slot through the lookups, which leave the hit in the shared foundIndex. Names
 * and values of constants and textures are owned texts, freed here even when a declaration or
 * setter refuses them, while the name maps only borrow their strings. Reset therefore frees the
 * owned texts before it zeroes the counters. Faults go to the errors channel, and the refused
 * entry or line is dropped.
 */
#include "fxscript/effect_compiler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "fxscript/cpu_program.h"
#include "fxscript/script_text.h"

namespace {

// The shader names of each target: script name, D3D (and CPU) register, ARB name.
struct ShaderName {
    const char* script;
    const char* d3d;
    const char* arb;
};

// Two script names can share a register: iPos2 and iWeights are both v1 in the d3d column, while
// the arb column keeps them apart. Address stands among the inputs, so FindInputName resolves it
// like any other input.
constexpr ShaderName kInputNames[] = {
    {"iPos", "v0", "iPos"},           {"iPos2", "v1", "iPos2"},
    {"iWeights", "v1", "iWeights"},   {"iWIndices", "v2", "iWIndices"},
    {"iNorm", "v3", "iNorm"},         {"iNorm2", "v4", "iNorm2"},
    {"iDiffuse", "v5", "iDiffuse"},   {"iSpecular", "v6", "iSpecular"},
    {"iTexture0", "v7", "iTexture0"}, {"iTexture1", "v8", "iTexture1"},
    {"iTexture2", "v9", "iTexture2"}, {"Address", "a0.x", "A0.x"},
};

// The pixel shader's inputs ("Diffuse" to "Tex4") stand in the output map, so
// that a pixel statement resolves them there.
constexpr ShaderName kOutputNames[] = {
    {"oPos", "oPos", "oPos"},
    {"oDiffuse", "oD0", "oDiffuse"},
    {"oSpecular", "oD1", "oSpecular"},
    {"oTexture0", "oT0", "oTexture0"},
    {"oTexture1", "oT1", "oTexture1"},
    {"oTexture2", "oT2", "oTexture2"},
    {"oTexture3", "oT3", "oTexture3"},
    {"oTexture4", "oT4", "oTexture4"},
    {"Diffuse", "v0", "fragment.color"},
    {"Specular", "v1", "fragment.color.secondary"},
    {"Tex0", "t0", "fragment.texcoord[0]"},
    {"Tex1", "t1", "fragment.texcoord[1]"},
    {"Tex2", "t2", "fragment.texcoord[2]"},
    {"Tex3", "t3", "fragment.texcoord[3]"},
    {"Tex4", "t4", "fragment.texcoord[4]"},
};

// Names the compiler gives meaning of its own: its constants, the select
// register of lowered conditionals and the pixel shader's result.
constexpr const char* kCompilerNames[] = {
    "trigo_mod",  "trigo_cst",  "trigo_cst2", "trigo_cst3",
    "trigo_cst4", "trigo_cst5", "ifelse",     "Out",
};

}  // namespace

// The tables of owned pointers are nulled here because ResetCounters leaves them alone, and the
// first Reset would otherwise hand indeterminate pointers to FreeText or delete. The error channel
// gets its text buffer before ResetCounters clears the channel.
EffectScriptCompiler::EffectScriptCompiler() {
    errors.text = errorText;
    errorText[0] = '\0';
    for (char*& name : pixelConstantNames) name = nullptr;
    for (char*& value : pixelConstantValues) value = nullptr;
    for (char*& value : constantValues) value = nullptr;
    for (char*& name : constantNames) name = nullptr;
    for (char*& name : textureNames) name = nullptr;
    for (CpuProgram*& program : cpuPrograms) program = nullptr;
    ResetCounters();
}

// An explicit Clear may have run before this; the freed pointers were set to null then, so no text
// or program is released twice.
EffectScriptCompiler::~EffectScriptCompiler() {
    Clear();
}

// Every count, counter, flag and table entry of a compile back to its start.
// The owned texts must be freed before.
void EffectScriptCompiler::ResetCounters() {
    targetMode = TARGET_D3D;
    foundIndex = 0;
    foundSize = 0;
    firstFreeTemp = 0;
    nextTemp = 0;
    tempHighWater = 0;
    currentCpuProgram = nullptr;
    inMacroExpansion = 0;
    std::memset(pixelConstantNumbers, 0, sizeof pixelConstantNumbers);
    std::memset(constantNumbers, 0, sizeof constantNumbers);
    for (std::int32_t& type : constantTypes) type = CT_NONE;
    nextFreeRegister = 0;
    textureCount = 0;
    // The entries point at strings the context doesn't own, so they are overwritten without being
    // freed.
    for (NameMapEntry& entry : inputMap) entry = {nullptr, nullptr};
    for (NameMapEntry& entry : outputMap) entry = {nullptr, nullptr};
    inputCount = 0;
    outputCount = 0;
    for (PassStateRecord& record : passStates) ResetPassState(record);
    currentLines = nullptr;
    chosenTechnique = 0;
    phaseEmitted = 0;
    pixelShaderMode = 0;
    pixelConstantCount = 0;
    macroSavedTemp = 0;
    destinationShared = 0;
    reservedTemps = 0;
    expressionDepth = 0;
    macroDepth = 0;
    errors.Clear();
}

void EffectScriptCompiler::FreeOwnedTexts() {
    // Each slot is null again once its text is handed over, so a repeated Reset finds no stale
    // pointer.
    for (char*& name : constantNames) FreeText(std::exchange(name, nullptr));
    for (char*& value : constantValues) FreeText(std::exchange(value, nullptr));
    for (char*& name : pixelConstantNames) FreeText(std::exchange(name, nullptr));
    for (char*& value : pixelConstantValues) FreeText(std::exchange(value, nullptr));
    for (char*& name : textureNames) FreeText(std::exchange(name, nullptr));
}

// The CPU target's programs belong to the context: Reset and Clear both free
// them, so a context that compiles again keeps none of its old ones.
void EffectScriptCompiler::ReleaseCpuPrograms() {
    for (CpuProgram*& program : cpuPrograms) {
        if (program == nullptr) continue;
        program->FreeBuffers();
        delete program;
        program = nullptr;
    }
    // Nulled with the table, so that it can't be left pointing at a deleted program.
    currentCpuProgram = nullptr;
}

void EffectScriptCompiler::Reset() {
    ClearSymbolCache();
    macroLocalNames.Clear();
    outputLines.Clear();
    for (LineList& lines : arbVertexLines) lines.Clear();
    for (LineList& lines : arbFragmentLines) lines.Clear();
    for (LineList& lines : arbTempLines) lines.Clear();
    arbParamLines.Clear();
    arbFragmentParamLines.Clear();
    macros.Clear();
    // This record is a global outside the context, so a Reset of one context also resets it for
    // every other user.
    ResetPassState(g_passState);
    FreeOwnedTexts();
    ReleaseCpuPrograms();
    ResetCounters();
}

void EffectScriptCompiler::Clear() {
    Reset();
}

// Reports the fault itself, so the declaring methods only have to free the name and return false.
bool EffectScriptCompiler::RegistersFree(const char* name, std::int32_t registers) {
    if (registers <= kConstantRegisters - nextFreeRegister) return true;
    errors.Report("Error: constant '%.64s' does not fit the %d constant registers", name,
                  kConstantRegisters);
    return false;
}

// Only the first register of a constant carries its name and type. With nextFreeRegister at 10, a
// four-register type is recorded at 10, leaves the names of 11 to 13 null and moves the counter to
// 14. A type of zero registers is refused without a message from here.
bool EffectScriptCompiler::DeclareConstant(char* name, ConstantType type) {
    std::int32_t registers = RegistersPerElement(type);
    if (registers == 0 || !RegistersFree(name, registers)) {
        FreeText(name);
        return false;
    }
    constantNames[nextFreeRegister] = name;
    constantTypes[nextFreeRegister] = type;
    nextFreeRegister += registers;
    return true;
}

bool EffectScriptCompiler::DeclareConstantArray(char* name, ConstantType type, std::int32_t count) {
    std::int32_t registers = RegistersPerElement(type);
    // The count is bounded before it is multiplied, so a huge count from a script is turned away
    // before the product is formed.
    if (registers == 0 || count < 1 || count > kConstantRegisters ||
        !RegistersFree(name, registers * count)) {
        FreeText(name);
        return false;
    }
    constantNames[nextFreeRegister] = name;
    // The low 16 bits hold the type and the bits above them the element count: a count of 3 adds
    // 0x30000, and masking with 0xFFFF gives the type back. A plain constant has a count of 0
    // there.
    constantTypes[nextFreeRegister] = type + count * 65536;
    nextFreeRegister += registers * count;
    return true;
}

const char* EffectScriptCompiler::FindConstant(const char* name) {
    const char* found = nullptr;
    // The loop runs on after a hit, so a name declared again hides the earlier one. Null names are
    // the further registers of a wider constant or an array.
    for (std::int32_t r = 0; r < nextFreeRegister && r < kConstantRegisters; ++r) {
        if (constantNames[r] != nullptr && std::strcmp(constantNames[r], name) == 0) {
            foundIndex = r;
            // This is the size of one element, not of the whole array: an array of three
            // four-register elements gives 4, not 12.
            foundSize = RegistersPerElement(constantTypes[r] & 0xFFFF);
            found = constantNames[r];
        }
    }
    return found;
}

// Takes ownership of value on both paths. The lookup also moves foundIndex, so a caller that still
// needs an earlier hit must save it first.
std::int32_t EffectScriptCompiler::SetConstantValue(const char* name, char* value) {
    if (FindConstant(name) == nullptr) {
        FreeText(value);
        return -1;
    }
    // A constant set twice keeps only the later text, and the earlier one is freed here.
    FreeText(constantValues[foundIndex]);
    constantValues[foundIndex] = value;
    return foundIndex;
}

bool EffectScriptCompiler::DeclarePixelConstant(char* name) {
    if (pixelConstantCount >= kPixelConstantSlots) {
        errors.Report("Error: more than %d pixel constants ('%.64s')", kPixelConstantSlots, name);
        FreeText(name);
        return false;
    }
    pixelConstantNames[pixelConstantCount++] = name;
    return true;
}

// Shares foundIndex and foundSize with FindConstant, so a hit in one overwrites the result of the
// other. A pixel constant takes exactly one slot, hence the size of 1.
const char* EffectScriptCompiler::FindPixelConstant(const char* name) {
    const char* found = nullptr;
    for (std::int32_t slot = 0; slot < pixelConstantCount; ++slot) {
        if (pixelConstantNames[slot] != nullptr &&
            std::strcmp(pixelConstantNames[slot], name) == 0) {
            foundIndex = slot;
            foundSize = 1;
            found = pixelConstantNames[slot];
        }
    }
    return found;
}

std::int32_t EffectScriptCompiler::SetPixelConstantValue(const char* name, char* value) {
    if (FindPixelConstant(name) == nullptr) {
        FreeText(value);
        return -1;
    }
    FreeText(pixelConstantValues[foundIndex]);
    pixelConstantValues[foundIndex] = value;
    return foundIndex;
}

// The slot number is the order of declaration. Names aren't compared, so a repeated name takes a
// slot of its own.
bool EffectScriptCompiler::DeclareTexture(char* name) {
    if (textureCount >= kTextureSlots) {
        errors.Report("Error: more than %d textures ('%.64s')", kTextureSlots, name);
        FreeText(name);
        return false;
    }
    textureNames[textureCount++] = name;
    return true;
}

// Stores the two pointers without copying, so both strings must outlive the map; the static name
// tables do. When the map is full the pair is dropped and an error reported.
void EffectScriptCompiler::AddInputName(const char* scriptName, const char* targetName) {
    if (inputCount >= kNameMapSize) {
        errors.Report("Error: more than %d shader input names", kNameMapSize);
        return;
    }
    inputMap[inputCount++] = {scriptName, targetName};
}

void EffectScriptCompiler::AddOutputName(const char* scriptName, const char* targetName) {
    if (outputCount >= kNameMapSize) {
        errors.Report("Error: more than %d shader output names", kNameMapSize);
        return;
    }
    outputMap[outputCount++] = {scriptName, targetName};
}

// The last match wins, and the result points into inputMap, so it holds good only until the map is
// reset.
const NameMapEntry* EffectScriptCompiler::FindInputName(const char* name) const {
    const NameMapEntry* found = nullptr;
    for (std::int32_t i = 0; i < inputCount; ++i) {
        if (std::strcmp(inputMap[i].scriptName, name) == 0) found = &inputMap[i];
    }
    return found;
}

const NameMapEntry* EffectScriptCompiler::FindOutputName(const char* name) const {
    const NameMapEntry* found = nullptr;
    for (std::int32_t i = 0; i < outputCount; ++i) {
        if (std::strcmp(outputMap[i].scriptName, name) == 0) found = &outputMap[i];
    }
    return found;
}

// Appends to the maps without emptying them. If flags of both groups were set, the ARB pairs would
// come second and win the lookups, as far as the maps have room.
void EffectScriptCompiler::RegisterShaderNames(ScriptCompileFlags flags) {
    if ((flags & (SCF_D3D | SCF_CPU)) != 0) {
        for (const ShaderName& name : kInputNames) AddInputName(name.script, name.d3d);
        for (const ShaderName& name : kOutputNames) AddOutputName(name.script, name.d3d);
    }
    if ((flags & SCF_ARB) != 0) {
        for (const ShaderName& name : kInputNames) AddInputName(name.script, name.arb);
        for (const ShaderName& name : kOutputNames) AddOutputName(name.script, name.arb);
    }
}

// For "-oPos.xyz" the sign is skipped and the text cut at the dot, leaving "oPos", which is found.
// "1-Diffuse.x" also gives true, because the pixel inputs stand in the output map.
bool EffectScriptCompiler::IsOutputOperand(const char* operand) const {
    if (operand[0] == '-') {
        operand += 1;
    } else if (operand[0] == '1' && operand[1] == '-') {
        operand += 2;
    }
    char name[kLineLength];
    std::size_t length = std::strlen(operand);
    // An operand with an index is compared whole, and no name in the shader tables contains a
    // bracket.
    if (std::strchr(operand, '.') != nullptr && std::strchr(operand, '[') == nullptr) {
        length = static_cast<std::size_t>(std::strchr(operand, '.') - operand);
    }
    if (length >= sizeof name) return false;  // longer than any name of the map
    std::memcpy(name, operand, length);
    name[length] = '\0';
    return FindOutputName(name) != nullptr;
}

// Checks the script names of all targets whatever the current one is, so a name is refused alike
// everywhere. By the last test "r5" and even "r99" are reserved, while "r" and "r1x" are not.
bool EffectScriptCompiler::IsReservedName(const char* name) {
    for (const char* reserved : kCompilerNames) {
        if (std::strcmp(name, reserved) == 0) return true;
    }
    for (const ShaderName& entry : kInputNames) {
        if (std::strcmp(name, entry.script) == 0) return true;
    }
    for (const ShaderName& entry : kOutputNames) {
        if (std::strcmp(name, entry.script) == 0) return true;
    }
    // Names of temporary registers are registers, never declarations.
    return name[0] == 'r' && name[1] != '\0' && IsAllDigits(name + 1);
}

// Hands out the next register not marked in reservedTemps. With nextTemp 2 and bits 2 and 3 set,
// it returns 4 and leaves nextTemp at 5. When none is left it reports an error but still returns a
// number past the last register, so callers can't detect failure by a negative result.
std::int32_t EffectScriptCompiler::AllocTemp() {
    std::int32_t n = nextTemp;
    while (n < kTemporaryRegisters && (reservedTemps & (1u << n)) != 0) ++n;
    nextTemp = n + 1;
    // The high-water mark is a count, one above the highest register handed out, and is capped at
    // the number that exist.
    if (n + 1 > tempHighWater) tempHighWater = n + 1;
    if (tempHighWater > kTemporaryRegisters) tempHighWater = kTemporaryRegisters;
    if (n >= kTemporaryRegisters) {
        errors.Report("Error: the statement needs more than %d temporary registers",
                      kTemporaryRegisters);
    }
    return n;
}

// Variable registers count from 0 again once no cached name refers to them; nextTemp is left as it
// was.
void EffectScriptCompiler::ClearSymbolCache() {
    symbolCache.Clear();
    firstFreeTemp = 0;
}

// The length is checked before a node is added, so a refused line leaves no empty node in the
// list.
void EffectScriptCompiler::EmitLine(LineList& lines, const char* line) {
    std::size_t length = std::strlen(line);
    if (length >= static_cast<std::size_t>(kLineLength)) {
        errors.Report("Error: a generated line of %zu characters (at most %d)", length,
                      kLineLength - 1);
        return;
    }
    LineList::Node* node = lines.Emplace();
    std::memcpy(node->value.text, line, length + 1);
}

void EffectScriptCompiler::EmitFormattedLine(LineList& lines, const char* format, ...) {
    char line[kLineLength];
    std::va_list args;
    va_start(args, format);
    int written = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so a result of kLineLength or
    // more means the line was cut; it is dropped, not emitted short.
    if (written < 0 || written >= kLineLength) {
        errors.Report("Error: a generated line of more than %d characters", kLineLength - 1);
        return;
    }
    LineList::Node* node = lines.Emplace();
    std::memcpy(node->value.text, line, static_cast<std::size_t>(written) + 1);
}

char* EffectScriptCompiler::Refuse(const char* format, ...) {
    char message[kErrorTextSize];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The finished message goes through "%s", so that a percent sign taken from the script is not
    // read as a format.
    errors.Report("%s", message);
    return FormatScratchString("%s", "");
}
