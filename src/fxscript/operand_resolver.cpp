// Operand resolution: one operand text to the register text of the assembly.
#include <cstdio>
#include <cstring>

#include "fxscript/effect_compiler.h"
#include "fxscript/expression_split.h"
#include "fxscript/script_text.h"

namespace {

// Longest operand, without its terminator. The name buffers are larger by 16, which leaves room
// for the digits of an element number added to an array's name.
constexpr std::int32_t kOperandLength = 127;

// A script name and the constant component it stands for. The replacement goes through the later
// steps like written text, so "SCALAR_ONE" becomes "trigo_cst.z" and is refused in a pixel
// statement like any other compiler constant.
struct NamedScalar {
    const char* name;
    const char* constant;
};
constexpr NamedScalar kNamedScalars[] = {
    {"SCALAR_1DIV3", "trigo_cst3.x"},  {"SCALAR_1DIV5", "trigo_cst4.y"},
    {"SCALAR_1DIV10", "trigo_cst3.w"}, {"SCALAR_1DIV4", "trigo_cst4.w"},
    {"SCALAR_HALF", "trigo_cst2.w"},   {"SCALAR_ZERO", "trigo_cst.x"},
    {"SCALAR_ONE", "trigo_cst.z"},     {"SCALAR_PI", "trigo_cst.w"},
};

// The compiler's own constants are vertex constants: a pixel statement cannot
// name them.
bool IsCompilerConstant(const char* name) {
    // Compared whole, so the caller has to remove the selection first.
    static const char* const kNames[] = {"trigo_mod",  "trigo_cst",  "trigo_cst2",
                                         "trigo_cst3", "trigo_cst4", "trigo_cst5"};
    for (const char* known : kNames) {
        if (std::strcmp(name, known) == 0) return true;
    }
    return false;
}

// The last entry of a list with the name: in a nested expansion the innermost
// binding of a name was added last.
const SymbolCacheEntry* FindLast(const SymbolCacheList& list, const char* name) {
    // The search runs to the end of the list, so a later entry hides earlier ones of the same
    // name.
    const SymbolCacheEntry* found = nullptr;
    for (auto* node = list.head; node != nullptr; node = node->next) {
        if (std::strcmp(node->value.name, name) == 0) found = &node->value;
    }
    return found;
}

const SymbolCacheEntry* FindFirst(const SymbolCacheList& list, const char* name) {
    // Stops at the earliest entry; a later entry of the same name would have no effect.
    for (auto* node = list.head; node != nullptr; node = node->next) {
        if (std::strcmp(node->value.name, name) == 0) return &node->value;
    }
    return nullptr;
}

}  // namespace

// "r7" gives 7 and "r11.xyz" gives 11. "r12", "r05", "r3a" and "r1." all give -1, as does an index
// after the selection's dot.
std::int32_t DirectRegisterNumber(const char* text) {
    if (text[0] != 'r' || text[1] < '0' || text[1] > '9') return -1;
    std::int32_t number = text[1] - '0';
    std::int32_t at = 2;
    if (text[2] >= '0' && text[2] <= '9') {
        if (number == 0) return -1;
        number = number * 10 + (text[2] - '0');
        at = 3;
    }
    if (number >= kTemporaryRegisters) return -1;
    if (text[at] != '\0' && text[at] != '.') return -1;
    if (text[at] == '.' && (text[at + 1] == '\0' || std::strchr(text + at, '[') != nullptr)) {
        return -1;
    }
    return number;
}

// A variable therefore cannot be called "r3a" or "r12": ResolveOperand refuses such names instead
// of giving them a register.
bool LooksLikeBadRegister(const char* text) {
    if (text[0] != 'r' || text[1] < '0' || text[1] > '9') return false;
    return DirectRegisterNumber(text) < 0;
}

std::int32_t EffectScriptCompiler::TakeVariableRegister(bool pixelResult) {
    // Reserved registers are stepped over: with firstFreeTemp 1 and bits 1 and 2 set in
    // reservedTemps, the result is 3 and firstFreeTemp becomes 4. The range test comes before the
    // shift and keeps it below the register count.
    std::int32_t n = firstFreeTemp;
    // The pixel result keeps r0, which the pixel shader's own lines expect.
    if (!pixelResult) {
        while (n < kTemporaryRegisters && (reservedTemps & (1u << n)) != 0) ++n;
    }
    firstFreeTemp = n + 1;
    // The number is returned even when it is out of range; the reported error is what stops the
    // script, not the return value.
    if (n >= kTemporaryRegisters) {
        errors.Report("Error: the shader needs more than %d temporary registers",
                      kTemporaryRegisters);
    }
    return n;
}

void EffectScriptCompiler::CacheSymbol(SymbolCacheList& list, SymbolKind kind,
                                       const char* registerText, const char* name) {
    // Only the bare register and the bare name are stored. Sign and selection belong to a single
    // use and are added again at each lookup, so "-v.x" and "v.y" share one entry.
    SymbolCacheEntry entry{};
    entry.kind = kind;
    std::snprintf(entry.registerText, sizeof entry.registerText, "%s", registerText);
    entry.mapped = kind == SYMBOL_CONSTANT ? 0 : 1;
    std::snprintf(entry.name, sizeof entry.name, "%s", name);
    list.PushBack(entry);
}

// Step 5 of resolution, an array element: name becomes the key its constant is
// looked up by, selection what follows the index, and the reference says how
// it was indexed. A computed index is compiled and loaded into the address
// register. False (reported) when the index cannot be resolved.
bool EffectScriptCompiler::ResolveArrayIndex(const char* working, char* name, std::size_t nameSize,
                                             const char*& selection, ArrayReference& reference) {
    // With Direct3D "m[2].x" gives the name "m2", element 2 and the selection ".x". "m[i+1].x"
    // gives the name "m0", a relative reference and the same selection.
    const char* bracket = std::strchr(working, '[');
    char* index = BracketContents(working);
    if (index == nullptr || index[0] == '\0') {
        Refuse("Error: the index of \"%s\" is empty or does not close", working);
        return false;
    }
    char base[kOperandLength + 1];
    std::snprintf(base, sizeof base, "%.*s", static_cast<int>(bracket - working), working);
    // The search for the selection starts at the closing bracket, so a dot inside the index is not
    // mistaken for it: "m[v.x].y" selects ".y". The result points into working, which has to
    // outlive its use.
    const char* close = bracket + 1 + std::strlen(index);  // the matching "]"
    const char* after = std::strchr(close, '.');
    selection = after != nullptr ? after : "";
    if (IsAllDigits(index)) {
        // Four digits at most, so the number read below is no larger than 9999.
        if (std::strlen(index) > 4) {
            Refuse("Error: the index of \"%s\" is out of range", working);
            return false;
        }
        std::int32_t k = 0;
        std::sscanf(index, "%d", &k);
        reference.element = k;
        // An ARB program keeps the array's own name; FormatConstantOperand turns the element into
        // an offset.
        if (targetMode == TARGET_ARB) {
            std::snprintf(name, nameSize, "%s", base);
            reference.arbElement = true;
            return true;
        }
        // For the other targets each element is looked up as a constant of its own, "m" with index
        // 2 as "m2", so an element that was not declared is caught here.
        std::snprintf(name, nameSize, "%s%d", base, k);
        if (FindConstant(name) == nullptr) {
            Refuse("Error: \"%s\" names no declared element of a constant array", working);
            return false;
        }
        return true;
    }
    char first[kOperandLength + 16];
    std::snprintf(first, sizeof first, "%s0", base);
    // A computed index cannot be checked against the array's size; this only makes sure that there
    // is an array to index.
    if (FindConstant(targetMode == TARGET_ARB ? base : first) == nullptr) {
        Refuse("Error: \"%s\" indexes \"%s\", which is no constant array", working, base);
        return false;
    }
    char indexText[kTokenCapacity];
    std::snprintf(indexText, sizeof indexText, "%s", index);
    char* temporary = FormatScratchString("r%d", AllocTemp());
    LineList& lines = currentLines != nullptr ? *currentLines : outputLines;
    char* value = CompileExpression(indexText, temporary, lines);
    // The load is written while the operand is being resolved, so it stands before the instruction
    // that will use the operand.
    EmitOp(ROW_ADDRESS, targetMode == TARGET_ARB ? "A0.x" : "a0.x", value);
    std::snprintf(name, nameSize, "%s", targetMode == TARGET_ARB ? base : first);
    // Relative access starts from element 0, whose register becomes the base of the address.
    reference.relative = true;
    return true;
}

// A constant's register text as it was indexed: relatively through the address
// register, as an ARB array element, or plainly, each with its selection.
char* EffectScriptCompiler::FormatConstantOperand(const char* registerText, const char* name,
                                                  const ArrayReference& reference,
                                                  const char* selection) {
    if (reference.relative) {
        // Adding 1 to registerText drops the "c": "c12" with ".x" becomes "c[12+a0.x].x".
        return targetMode == TARGET_ARB
                   ? FormatScratchString("%s[A0.x]%s", registerText, selection)
                   : FormatScratchString("c[%s+a0.x]%s", registerText + 1, selection);
    }
    if (reference.arbElement) {
        // FindConstant leaves the size of its match in foundSize, so the lookup has to run first.
        // Element 2 of an array with four registers per element becomes offset 8.
        std::int32_t size = FindConstant(name) != nullptr ? foundSize : 1;
        return FormatScratchString("%s[%d]%s", registerText, reference.element * size, selection);
    }
    return FormatScratchString("%s%s", registerText, selection);
}

char* EffectScriptCompiler::ResolveOperand(const char* operand) {
    if (std::strlen(operand) > static_cast<std::size_t>(kOperandLength)) {
        return Refuse("Error: the operand \"%.40s...\" is longer than %d characters", operand,
                      kOperandLength);
    }
    // 1. The sign form.
    std::int32_t form = 0;
    // The sign is taken off so that the cache and the lookups see the bare name; MakeOperandForm
    // puts it back on the finished register text.
    const char* rest = operand;
    if (operand[0] == '-') {
        form = 1;
        rest = operand + 1;
    } else if (operand[0] == '1' && operand[1] == '-') {
        form = 2;
        rest = operand + 2;
    }
    char working[kOperandLength + 1];
    std::snprintf(working, sizeof working, "%s", rest);

    // 2. Named scalars.
    for (const NamedScalar& scalar : kNamedScalars) {
        if (std::strcmp(working, scalar.name) == 0) {
            std::snprintf(working, sizeof working, "%s", scalar.constant);
            break;
        }
    }
    if (working[0] == '\0') return Refuse("Error: an empty operand in \"%s\"", operand);
    if (working[0] >= '0' && working[0] <= '9') {
        // A number has no register: reading one would read whatever a register holds.
        return Refuse("Error: the number \"%s\" cannot stand as an operand", working);
    }

    // 3. Registers written directly.
    if (DirectRegisterNumber(working) >= 0) {
        // Direct registers return at once: they are never cached, and no variable register is
        // taken for them.
        const char* format = form == 1 ? "-%s" : (form == 2 ? "1 - %s" : "%s");
        return FormatScratchString(format, working);
    }
    if (LooksLikeBadRegister(working)) {
        return Refuse("Error: \"%s\" is no register (r0 to r11)", working);
    }

    // 4. The name and its selection; 5. array elements.
    char name[kOperandLength + 16];
    const char* selection = "";
    const char* dot = std::strchr(working, '.');
    const char* bracket = std::strchr(working, '[');
    std::snprintf(name, sizeof name, "%s", working);
    // With an index present, ResolveArrayIndex sets both name and selection, because the first dot
    // may lie inside the brackets.
    if (dot != nullptr && bracket == nullptr) {
        name[dot - working] = '\0';
        selection = dot;
    }
    ArrayReference reference;
    if (bracket != nullptr &&
        !ResolveArrayIndex(working, name, sizeof name, selection, reference)) {
        // The reason was already reported, so callers get an empty text rather than a null
        // pointer.
        return FormatScratchString("%s", "");
    }

    // Checked before the cache, and after the named scalars were replaced, so neither route lets a
    // compiler constant through.
    if (pixelShaderMode && IsCompilerConstant(name)) {
        return Refuse(
            "Error: \"%s\" is a vertex constant of the compiler; a pixel statement "
            "cannot read it",
            name);
    }

    // 6. The cache.
    const SymbolCacheEntry* cached = nullptr;
    // Locals of the expansion are tried first and hide script-wide symbols of the same name.
    if (inMacroExpansion) cached = FindLast(macroLocalNames, name);
    if (cached == nullptr) cached = FindFirst(symbolCache, name);
    char registerText[128];
    if (cached != nullptr) {
        // Without an index FormatConstantOperand only joins register and selection, so this line
        // serves cached variables, inputs and outputs as well as constants.
        std::snprintf(registerText, sizeof registerText, "%s", cached->registerText);
        return MakeOperandForm(FormatConstantOperand(registerText, name, reference, selection),
                               form);
    }

    // 7 and 8. First resolution.
    bool pixelLookup = pixelShaderMode != 0;
    // The Take calls get no argument and work on the match this lookup leaves behind, so no other
    // search may come between. Constants are tried before outputs, inputs and variables, and win
    // when names clash.
    bool found = pixelLookup ? FindPixelConstant(name) != nullptr : FindConstant(name) != nullptr;
    if (found) {
        std::int32_t n = pixelLookup ? TakeFoundSlot() : TakeFoundRange();
        if (targetMode == TARGET_ARB) {
            // In an ARB program the constant's name itself is the register text; the precision
            // keeps it inside the 128-byte buffer.
            std::snprintf(registerText, sizeof registerText, "%.127s", name);
        } else {
            std::snprintf(registerText, sizeof registerText, "c%d", n);
        }
        CacheSymbol(symbolCache, SYMBOL_CONSTANT, registerText, name);
        return MakeOperandForm(FormatConstantOperand(registerText, name, reference, selection),
                               form);
    }
    if (const NameMapEntry* output = FindOutputName(name)) {
        CacheSymbol(symbolCache, SYMBOL_OUTPUT, output->targetName, name);
        return MakeOperandForm(FormatScratchString("%s%s", output->targetName, selection), form);
    }
    if (const NameMapEntry* input = FindInputName(name)) {
        CacheSymbol(symbolCache, SYMBOL_INPUT, input->targetName, name);
        return MakeOperandForm(FormatScratchString("%s%s", input->targetName, selection), form);
    }
    // Past this point a variable would be made, and a variable cannot be indexed.
    if (bracket != nullptr) return Refuse("Error: \"%s\" names no constant", working);
    if (!IsIdentifier(name)) return Refuse("Error: \"%s\" is not a name", name);
    // A new variable.
    if (std::strcmp(name, "ifelse") == 0) {
        // This name is tied to r11 and takes nothing from the running register counters. The
        // high-water mark goes to the full register count to cover it.
        std::snprintf(registerText, sizeof registerText, "r11");
        tempHighWater = kTemporaryRegisters;
        CacheSymbol(inMacroExpansion ? macroLocalNames : symbolCache, SYMBOL_TEMPORARY,
                    registerText, name);
    } else if (inMacroExpansion) {
        std::int32_t n = AllocTemp();
        // Body statements restart their temporaries above every local of the expansion.
        if (n + 1 > macroSavedTemp) macroSavedTemp = n + 1;
        std::snprintf(registerText, sizeof registerText, "r%d", n);
        CacheSymbol(macroLocalNames, SYMBOL_TEMPORARY, registerText, name);
    } else {
        // "Out" is special only in a pixel shader; elsewhere it is a variable like any other.
        bool pixelResult = pixelShaderMode && std::strcmp(name, "Out") == 0;
        std::snprintf(registerText, sizeof registerText, "r%d", TakeVariableRegister(pixelResult));
        // An unknown identifier is no error here: its first use, even as a source, gives it a
        // register, and later uses find it in the cache.
        CacheSymbol(symbolCache, SYMBOL_TEMPORARY, registerText, name);
    }
    return MakeOperandForm(FormatScratchString("%s%s", registerText, selection), form);
}
