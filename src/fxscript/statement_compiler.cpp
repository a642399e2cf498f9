// Statement compilation: blocks, assignments, the phase marker, macro calls and
// the splitters of expression text.
#include <cstdio>
#include <cstring>

#include "fxscript/effect_compiler.h"
#include "fxscript/expression_split.h"
#include "fxscript/script_text.h"

namespace {

// Equals kTokenCapacity - 1, so a local array of kStatementLength + 1 holds any word that
// NextToken can return.
constexpr std::int32_t kStatementLength = 1023;
// Bounds the recursion: a macro whose body calls itself ends in an error instead of expanding
// without end.
constexpr std::int32_t kMaxMacroDepth = 8;
constexpr std::int32_t kOperandLength = 128;

// A sign here is unary: at the start, or right after an operator or a comma.
bool SignIsUnary(const char* text, std::int32_t at) {
    // The test for 0 comes first because the other test reads the character before the sign. In
    // "a*-b" the minus follows an operator and is unary; in "a-b" it follows a name and is binary.
    if (at == 0) return true;
    return std::strchr("+-*/|^,(", text[at - 1]) != nullptr;
}

// The statement, without blanks, cut at its first "=" into lhs and rhs. False
// (reported) when it does not fit.
bool CutAssignment(const char* statement, char* copy, char*& lhs, char*& rhs,
                   ScriptErrorChannel& errors) {
    if (std::strlen(statement) > static_cast<std::size_t>(kStatementLength)) {
        errors.Report("Error: a statement of more than %d characters", kStatementLength);
        return false;
    }
    std::strcpy(copy, statement);
    StripBlanks(copy);
    // Callers must have checked that an "=" exists, since the cut writes through this pointer.
    // Both halves point into copy and live only as long as the caller's array.
    char* equals = std::strchr(copy, '=');
    *equals = '\0';
    lhs = copy;
    rhs = equals + 1;
    return true;
}

// The base name of an operand: no sign, no index, no selection.
void BaseName(const char* operand, char* out, std::size_t capacity) {
    // "-v[3].x" and "1-v.x" both give "v".
    if (operand[0] == '-') {
        operand += 1;
    } else if (operand[0] == '1' && operand[1] == '-') {
        operand += 2;
    }
    std::size_t length = std::strcspn(operand, ".[");
    if (length >= capacity) length = capacity - 1;
    std::memcpy(out, operand, length);
    out[length] = '\0';
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the text names the word as a whole name (not as part of another).
bool NamesWord(const char* text, const char* word) {
    std::size_t length = std::strlen(word);
    // strstr finds the empty word in every text, so it has to be ruled out before the search.
    if (length == 0) return false;
    // A hit inside a longer name does not end the search: for the word "r1", the text "r10+r1"
    // fails at the first hit, because "0" follows it, and succeeds at the second.
    for (const char* at = std::strstr(text, word); at != nullptr; at = std::strstr(at + 1, word)) {
        bool startOk = at == text || !IsNameChar(at[-1]);
        if (startOk && !IsNameChar(at[length])) return true;
    }
    return false;
}

}  // namespace

// Cuts at the first binary "+" or "-" outside all brackets and returns 1 for a minus, 2 for a plus
// and 0 for no split. "(a+b)*c-d" gives "(a+b)*c", "d" and 1. Both halves are scratch strings, so
// they last only until the next ResetScratchPool().
std::int32_t SplitAddSub(const char* expression, char*& left, char*& right) {
    left = AllocScratchString();
    right = AllocScratchString();
    left[0] = right[0] = '\0';
    std::int32_t length = static_cast<std::int32_t>(std::strlen(expression));
    std::int32_t parens = 0;
    std::int32_t brackets = 0;
    for (std::int32_t at = 0; at < length; ++at) {
        char c = expression[at];
        if (c == '(') ++parens;
        if (c == ')') --parens;
        if (c == '[') ++brackets;
        if (c == ']') --brackets;
        if ((c != '-' && c != '+') || parens != 0 || brackets != 0) continue;
        // In "-a+b" the leading minus is passed over and the cut falls on the plus, giving "-a"
        // and "b".
        if (SignIsUnary(expression, at)) continue;
        if (!CopySubstring(expression, 0, at, left, kScratchStringLength) ||
            !CopySubstring(expression, at + 1, length - at - 1, right, kScratchStringLength)) {
            // A half longer than a scratch string: formatting one that does not fit
            // marks the pool failed, so the statement is in error.
            FormatScratchString("%*s", kScratchStringLength, "");
            return 0;
        }
        return c == '-' ? 1 : 2;
    }
    return 0;
}

// Cuts at commas outside all brackets: "max(a,b),c" gives two arguments. The count goes on past
// capacity while nothing more is stored, so a caller can tell that there were too many and must
// not read beyond its array.
std::int32_t SplitArguments(const char* text, char** out, std::int32_t capacity) {
    std::int32_t count = 0;
    std::int32_t depth = 0;
    std::int32_t start = 0;
    std::int32_t length = static_cast<std::int32_t>(std::strlen(text));
    // Runs up to and including the terminating NUL, which closes the last argument. An empty
    // argument between commas still counts: "a,,b" gives three.
    for (std::int32_t at = 0; at <= length; ++at) {
        char c = text[at];
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        bool end = c == '\0';
        if (!end && (c != ',' || depth != 0)) continue;
        if (end && at == start) break;  // the empty text, or a trailing comma
        if (count < capacity) {
            out[count] = AllocScratchString();
            if (!CopySubstring(text, start, at - start, out[count], kScratchStringLength)) {
                FormatScratchString("%*s", kScratchStringLength, "");  // marks the pool failed
            }
        }
        ++count;
        start = at + 1;
    }
    return count;
}

// Rebuilds the mask of temporary registers that the shader text assigns by register name, bit n
// standing for register n. A null text leaves the mask empty.
void EffectScriptCompiler::PrepareShaderRegisters(const char* shaderText) {
    reservedTemps = 0;
    if (shaderText == nullptr) return;
    std::int32_t cursor = 0;
    while (char* statement = NextToken(shaderText, cursor)) {
        char* equals = std::strchr(statement, '=');
        if (equals != nullptr) {
            *equals = '\0';
            std::int32_t n = DirectRegisterNumber(statement);
            if (n >= 0) reservedTemps |= 1u << n;
        }
    }
    if (NamesWord(shaderText, "ifelse")) {
        if (pixelShaderMode) {
            errors.Report(
                "Error: a conditional in [SHADER]: the pixel shader has no select register");
        }
        // The highest temporary is set aside for conditionals: with 12 registers this is bit 11.
        reservedTemps |= 1u << (kTemporaryRegisters - 1);
    }
}

// Makes two passes over the text. The first resolves each assignment's left-hand side before the
// second compiles any right-hand side. The scratch pool is reset for each statement, so no scratch
// string may be kept from one statement to the next.
void EffectScriptCompiler::CompileBlock(const char* text, LineList& lines) {
    inMacroExpansion = 0;
    currentLines = &lines;
    std::int32_t cursor = 0;
    while (char* statement = NextToken(text, cursor)) {
        ResetScratchPool();
        char copy[kTokenCapacity];
        std::snprintf(copy, sizeof copy, "%s", statement);
        DeclareTarget(copy, lines);
        if (ScratchPoolFailed()) errors.Report("Error: the statement \"%.60s\" is too long", copy);
    }
    bool arbFragment = targetMode == TARGET_ARB && pixelShaderMode;
    cursor = 0;
    char pending[kTokenCapacity];
    bool hasPending = false;
    while (true) {
        char* statement = NextToken(text, cursor);
        if (statement != nullptr &&
            std::strlen(statement) > static_cast<std::size_t>(kStatementLength)) {
            errors.Report("Error: a statement of more than %d characters", kStatementLength);
            continue;
        }
        if (arbFragment) {
            // The last statement writes the fragment result, so each statement
            // compiles once its successor is known. The trailing empty word ends it.
            if (statement != nullptr && statement[0] == '\0') statement = nullptr;
            if (hasPending) {
                ResetScratchPool();
                CompileAssignment(pending, lines, statement == nullptr ? 1 : 0);
                if (ScratchPoolFailed())
                    errors.Report("Error: the statement \"%.60s\" is too long", pending);
            }
            if (statement == nullptr) break;
            std::snprintf(pending, sizeof pending, "%s", statement);
            hasPending = true;
            continue;
        }
        if (statement == nullptr) break;
        std::snprintf(pending, sizeof pending, "%s", statement);
        ResetScratchPool();
        CompileAssignment(pending, lines, 0);
        if (ScratchPoolFailed())
            errors.Report("Error: the statement \"%.60s\" is too long", pending);
    }
    ResetScratchPool();
}

void EffectScriptCompiler::DeclareTarget(const char* statement, LineList& /*lines*/) {
    if (std::strchr(statement, '=') == nullptr) return;
    char copy[kStatementLength + 1];
    char* lhs = nullptr;
    char* rhs = nullptr;
    if (!CutAssignment(statement, copy, lhs, rhs, errors)) return;
    // The returned operand is dropped; the call is made for its effect on the compiler's tables.
    ResolveOperand(lhs);
}

// Compiles one assignment, or emits the D3D phase marker. With final set, the value goes to
// result.color in place of the resolved destination.
void EffectScriptCompiler::CompileAssignment(const char* statement, LineList& lines,
                                             std::int32_t final) {
    if (std::strchr(statement, '=') != nullptr) {
        char copy[kStatementLength + 1];
        char* lhs = nullptr;
        char* rhs = nullptr;
        if (!CutAssignment(statement, copy, lhs, rhs, errors)) return;
        if (rhs[0] == '\0') {
            errors.Report("Error: the assignment \"%.60s\" has no right-hand side", statement);
            return;
        }
        char* dest = ResolveOperand(lhs);
        // The destination may not serve as scratch space when the right-hand side
        // reads the variable or writes its register directly, or when it is an output.
        char base[kOperandLength];
        BaseName(lhs, base, sizeof base);
        char destBase[kOperandLength];
        BaseName(dest, destBase, sizeof destBase);
        // Whole names are compared: "a=a*b" sets the flag because the right-hand side reads "a",
        // while "ab=a*b" does not on that account.
        destinationShared =
            NamesWord(rhs, base) || NamesWord(rhs, destBase) || IsOutputOperand(lhs);
        // Temporaries start over with each statement. Inside an expansion they start above the
        // parameter registers, which later statements of the body still read.
        nextTemp = inMacroExpansion ? macroSavedTemp : firstFreeTemp;
        const char* target = final ? "result.color" : dest;
        char* value = CompileExpression(rhs, target, lines);
        // A returned operand other than the target means the value still lies elsewhere, so it
        // takes a move; when the names match, the value is already in place.
        if (std::strcmp(value, target) != 0) {
            EmitOp(ROW_MOV, target, value);
        }
    }
    if (targetMode == TARGET_D3D && std::strcmp(statement, "phase") == 0) {
        EmitLine(lines, "phase");
        phaseEmitted = 1;
    }
}

// Expands a call inline: arguments are evaluated, copied into fresh parameter registers, and the
// body is compiled statement by statement. The caller's state is saved before and restored after,
// so expansions can nest.
char* EffectScriptCompiler::ExpandMacroCall(const MacroDefinition& definition,
                                            const char* arguments, const char* destination,
                                            LineList& lines) {
    if (errors.scriptFailed) return FormatScratchString("%s", "");
    if (macroDepth >= kMaxMacroDepth) {
        return Refuse("Error: the macro \"%s\" expands more than %d levels deep", definition.name,
                      kMaxMacroDepth);
    }
    char* params[kMaxMacroParameters];
    char* args[kMaxMacroParameters];
    char paramText[kMacroParamsSize];
    std::snprintf(paramText, sizeof paramText, "%s", definition.params);
    StripBlanks(paramText);
    // SplitArguments stores at most kMaxMacroParameters strings but returns the full count, so
    // both counts must be checked before the arrays are indexed.
    std::int32_t paramCount = SplitArguments(paramText, params, kMaxMacroParameters);
    std::int32_t argCount = SplitArguments(arguments, args, kMaxMacroParameters);
    if (paramCount > kMaxMacroParameters) {
        return Refuse("Error: the macro \"%s\" has more than %d parameters", definition.name,
                      kMaxMacroParameters);
    }
    if (argCount != paramCount) {
        return Refuse("Error: the macro \"%s\" takes %d arguments, not %d", definition.name,
                      paramCount, argCount);
    }
    // The arguments are values of the caller's scope: evaluate them first.
    char* values[kMaxMacroParameters];
    for (std::int32_t i = 0; i < argCount; ++i) values[i] = EvaluateOperand(args[i], lines);

    // The expansion's own state; nested expansions save and restore it.
    std::int32_t savedTemp = macroSavedTemp;
    std::uint8_t savedInExpansion = inMacroExpansion;
    std::uint8_t savedShared = destinationShared;  // the body's statements set their own
    LineList* savedLines = currentLines;
    // Marks where the caller's names end in the list; the names added after this node belong to
    // the expansion and are removed at its end.
    auto* localsTail = macroLocalNames.tail;
    std::int32_t localsCount = macroLocalNames.count;
    std::int32_t entryTemp = nextTemp;
    // From here to the restore at the end there must be no early return, or the depth and the
    // replaced state would stay changed for the caller.
    ++macroDepth;
    currentLines = &lines;
    inMacroExpansion = 1;

    // Every parameter is a new name of this expansion, with a register of its own.
    for (std::int32_t i = 0; i < paramCount; ++i) {
        if (!IsIdentifier(params[i])) {
            errors.Report("Error: the macro \"%s\" has a parameter \"%s\" that is not a name",
                          definition.name, params[i]);
            continue;
        }
        char* reg = FormatScratchString("r%d", AllocTemp());
        CacheSymbol(macroLocalNames, SYMBOL_TEMPORARY, reg, params[i]);
        // Parameters are passed by value: a body that assigns to its parameter changes this
        // register, not the caller's operand.
        EmitOp(ROW_MOV, reg, values[i]);
    }
    // Sets the floor for the temporaries of each body statement, so that none of them overwrites a
    // parameter.
    macroSavedTemp = nextTemp;

    char* result = nullptr;
    char* assigned = nullptr;
    char line[kStatementLength + 1];
    std::int32_t cursor = 0;
    while (char* word = NextToken(definition.body, cursor)) {
        if (word[0] == '\0') continue;
        // Compiling the line may expand another macro, which refills NextToken's buffer, so the
        // word is copied first.
        std::snprintf(line, sizeof line, "%s", word);
        if (std::strchr(line, '=') != nullptr) {
            CompileAssignment(line, lines, 0);
            char lhs[kStatementLength + 1];
            std::snprintf(lhs, sizeof lhs, "%.*s", static_cast<int>(std::strcspn(line, "=")), line);
            assigned = ResolveOperand(lhs);
        } else {
            // CompileAssignment sets this start itself; a bare expression does not pass through
            // it.
            nextTemp = macroSavedTemp;
            result = EvaluateOperand(line, lines);
        }
    }
    // A bare expression gives the value, the last one if there are several. Without one, the
    // target of the last assignment serves: the body "t=a*b" yields t.
    if (result == nullptr) result = assigned;
    if (result == nullptr) {
        result = Refuse("Error: the macro \"%s\" gives no value", definition.name);
    }
    // Move the value out before the expansion's registers are handed out again.
    if (destination != nullptr && destination[0] != '\0' && result[0] != '\0' &&
        std::strcmp(destination, result) != 0) {
        EmitOp(ROW_MOV, destination, result);
        result = FormatScratchString("%s", destination);
    }

    // Scope the expansion's names to it.
    while (macroLocalNames.count > localsCount) {
        // With no names at entry, nodes are taken from the head; otherwise the node after
        // localsTail is unlinked each time. If the list held two names and the expansion added
        // three, the loop runs three times and leaves the first two. This relies on new names
        // being appended at the tail.
        auto* node = macroLocalNames.head;
        if (localsTail == nullptr) {
            macroLocalNames.head = node->next;
            delete node;
        } else {
            node = localsTail->next;
            localsTail->next = node->next;
            delete node;
        }
        --macroLocalNames.count;
    }
    macroLocalNames.tail = localsTail;
    if (localsTail == nullptr) macroLocalNames.head = nullptr;
    // Cleared so that it cannot point to a deleted node.
    macroLocalNames.cursor = nullptr;

    --macroDepth;
    nextTemp = entryTemp;
    macroSavedTemp = savedTemp;
    inMacroExpansion = savedInExpansion;
    // The calling statement is still being compiled and needs its own flag back.
    destinationShared = savedShared;
    currentLines = savedLines;
    return result;
}
