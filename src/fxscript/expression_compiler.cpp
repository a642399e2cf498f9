// The expression code generator: one right-hand side to instruction lines.
#include <cstdio>
#include <cstring>

#include "fxscript/builtin_functions.h"
#include "fxscript/effect_compiler.h"
#include "fxscript/expression_split.h"
#include "fxscript/script_text.h"

namespace {

// Longest expression accepted, not counting the terminator. The working copy and the halves of a
// product are stack arrays of this size in each nested call, so raising this value or
// kMaxExpressionDepth raises the stack needed by both factors.
constexpr std::int32_t kWorkingLength = 1023;
constexpr std::int32_t kMaxExpressionDepth = 64;

// The text is "name(...)" with the group closing at its end: the name's length,
// or -1.
std::int32_t CallNameLength(const char* text) {
    // "f(a,b)" gives 1. "(a)" gives -1 because no name stands before the bracket, and "f(a)g"
    // gives -1 because the group ends before the text does.
    const char* open = std::strchr(text, '(');
    if (open == nullptr || open == text) return -1;
    if (!IsWholeGroup(open)) return -1;
    return static_cast<std::int32_t>(open - text);
}

}  // namespace

bool IsOperandText(const char* text) {
    // The sign form is skipped first, so "-a" and "1-a" are operands while "1-a+b" is not. Empty
    // text also passes here; ResolveOperand is what refuses it.
    if (text[0] == '-') {
        text += 1;
    } else if (text[0] == '1' && text[1] == '-') {
        text += 2;
    }
    std::int32_t depth = 0;
    for (; *text != '\0'; ++text) {
        if (*text == '[') ++depth;
        if (*text == ']') --depth;
        // Only square brackets raise the depth, so "f(a)" fails at its "(" and is left to the
        // splitting and call paths.
        if (depth == 0 && std::strchr("+-*/|(^)", *text) != nullptr) return false;
    }
    return true;
}

// A simple operand resolves; anything else compiles into a new temporary.
char* EffectScriptCompiler::EvaluateOperand(const char* text, LineList& lines) {
    if (IsOperandText(text)) return ResolveOperand(text);
    char* temporary = FormatScratchString("r%d", AllocTemp());
    // Callers must use the returned text, since the value may end in a register other than this
    // temporary.
    return CompileExpression(text, temporary, lines);
}

// Returns the text of the operand that holds the result, which need not be destination: a plain
// operand comes back resolved with no instruction moving it, and a sum or product may end in a
// temporary. A caller that needs the value in destination has to compare the two and emit the move
// itself.
char* EffectScriptCompiler::CompileExpression(const char* expression, const char* destination,
                                              LineList& lines) {
    if (expression[0] == '\0') return FormatScratchString("null");
    // After a refusal nothing more is worth generating.
    if (errors.scriptFailed) return FormatScratchString("%s", "");
    if (expressionDepth >= kMaxExpressionDepth) {
        return Refuse("Error: an expression nested more than %d levels deep", kMaxExpressionDepth);
    }
    if (std::strlen(expression) > static_cast<std::size_t>(kWorkingLength)) {
        return Refuse("Error: an expression of more than %d characters", kWorkingLength);
    }
    if (!IsBalanced(expression)) {
        return Refuse("Error: the brackets of \"%.60s\" do not close", expression);
    }
    // EmitOp writes to currentLines, so it has to point at this call's list while the parts
    // compile. The checks above return before anything is changed, and from here on every path
    // runs down to the restoring lines; a return added in between would leave the depth and the
    // list wrong.
    LineList* savedLines = currentLines;
    currentLines = &lines;
    ++expressionDepth;

    char working[kWorkingLength + 1];
    std::snprintf(working, sizeof working, "%s", expression);
    // Redundant outer parentheses go, however many pairs there are.
    while (IsWholeGroup(working)) {
        std::size_t length = std::strlen(working);
        // "(a+b)" has length 5: three characters move down and the terminator lands at index 3,
        // leaving "a+b".
        std::memmove(working, working + 1, length - 2);
        working[length - 2] = '\0';
    }

    char* result = nullptr;
    char* left = nullptr;
    char* right = nullptr;
    std::int32_t sign = 0;
    // "()" is empty once stripped. This test has to precede the operand test, which accepts empty
    // text.
    if (working[0] == '\0') {
        result = Refuse("Error: an empty group \"%s\"", expression);
    } else if (IsOperandText(working)) {
        // A whole expression that is one operand keeps its sign form.
        result = ResolveOperand(working);
    } else if ((sign = SplitAddSub(working, left, right)) != 0) {
        // Sums are tried before products and so bind more loosely: "a*b+c" has the halves "a*b"
        // and "c".
        result = CompileSum(left, right, sign, destination, lines);
    } else {
        // Products: the first position, from the left, where one of the operators
        // splits the text into balanced halves.
        static const char* const kProductOperators[] = {"/", "*", "|", "^", "*4", "*3"};
        std::int32_t length = static_cast<std::int32_t>(std::strlen(working));
        for (std::int32_t at = 0; at < length && result == nullptr; ++at) {
            // The product operators have no precedence among themselves; the leftmost usable one
            // splits and the rest goes to the right half. "a*b|c" becomes a*(b|c), and "a*b*c"
            // becomes a*(b*c).
            for (const char* op : kProductOperators) {
                std::int32_t opLength = static_cast<std::int32_t>(std::strlen(op));
                if (std::strncmp(working + at, op, opLength) != 0) continue;
                // "*" stands before "*4" and "*3" in the table and would match their first
                // character. Without this skip "v*4m" would multiply v by "4m" instead of giving
                // the matrix operator with "v" and "m".
                if (std::strcmp(op, "*") == 0 &&
                    (working[at + 1] == '3' || working[at + 1] == '4')) {
                    continue;
                }
                char leftText[kWorkingLength + 1];
                char rightText[kWorkingLength + 1];
                CopySubstring(working, 0, at, leftText, sizeof leftText);
                CopySubstring(working, at + opLength, length - at - opLength, rightText,
                              sizeof rightText);
                // An operator inside brackets leaves open halves: in "(a*b)*c" the first "*" gives
                // "(a" and "b)*c" and is passed over, and the second gives "(a*b)" and "c".
                if (!IsBalanced(leftText) || !IsBalanced(rightText)) continue;
                result = CompileProduct(op, leftText, rightText, destination, lines);
                break;
            }
        }
        // "-(a+b)" arrives here because nothing splits it. "-a*b" does not: it was split above
        // into "-a" and "b".
        if (result == nullptr && working[0] == '-') {
            // A sign before a whole expression: compile it, then move its negation.
            char* temporary = FormatScratchString("r%d", AllocTemp());
            char* value = CompileExpression(working + 1, temporary, lines);
            char* negated = FormatScratchString("-%s", value);
            EmitOp(ROW_MOV, destination, negated);
            result = FormatScratchString("%s", destination);
        }
        if (result == nullptr) result = CompileCall(working, destination, lines);
    }
    --expressionDepth;
    currentLines = savedLines;
    return result;
}

char* EffectScriptCompiler::CompileSum(const char* left, const char* right, std::int32_t sign,
                                       const char* destination, LineList& lines) {
    std::int32_t row = sign == 1 ? ROW_SUB : ROW_ADD;
    // With two terms the left one is evaluated first, in a temporary if it is compound, and one
    // instruction finishes the sum: "a*b-c" becomes a mul into a temporary and a sub into
    // destination.
    if (IsOperandText(right)) {
        char* l = EvaluateOperand(left, lines);
        char* r = ResolveOperand(right);
        EmitOp(row, destination, l, r);
        return FormatScratchString("%s", destination);
    }
    // A chain of three or more terms accumulates term by term.
    const char* format = std::strchr(destination, '.') != nullptr ? "r%d.x" : "r%d";
    // Taken before mark is set, so the resets in the loop never release it. If destination selects
    // a component, the temporaries are written with ".x": "r3.w" may give "r5.x".
    char* term = FormatScratchString(format, AllocTemp());
    // With destinationShared set, the sum builds up in a temporary and destination is not written
    // here; the caller learns the register from the return value.
    char* accumulator = destinationShared ? FormatScratchString(format, AllocTemp())
                                          : FormatScratchString("%s", destination);
    if (IsOperandText(left)) {
        EmitOp(ROW_MOV, accumulator, ResolveOperand(left));
    } else {
        char* value = CompileExpression(left, accumulator, lines);
        // The left term may come back in another register, and the loop needs it in the
        // accumulator.
        if (std::strcmp(value, accumulator) != 0) EmitOp(ROW_MOV, accumulator, value);
    }
    std::int32_t mark = nextTemp;
    char rest[kWorkingLength + 1];
    std::snprintf(rest, sizeof rest, "%s", right);
    // For "a-b+c" the left term "a" is already in the accumulator and row is sub. The first round
    // takes "b" from "b+c" and subtracts it, then sets row to add; the second finds no split, adds
    // "c" and stops. Resetting nextTemp lets each term reuse the same temporaries.
    while (true) {
        char* first = nullptr;
        char* remainder = nullptr;
        std::int32_t next = SplitAddSub(rest, first, remainder);
        const char* text = next != 0 ? first : rest;
        char* value =
            IsOperandText(text) ? ResolveOperand(text) : CompileExpression(text, term, lines);
        nextTemp = mark;
        EmitOp(row, accumulator, accumulator, value);
        if (next == 0 || errors.scriptFailed) break;
        row = next == 1 ? ROW_SUB : ROW_ADD;
        std::snprintf(rest, sizeof rest, "%s", remainder);
    }
    return accumulator;
}

char* EffectScriptCompiler::CompileProduct(const char* op, const char* left, const char* right,
                                           const char* destination, LineList& lines) {
    bool matrix = std::strcmp(op, "*4") == 0 || std::strcmp(op, "*3") == 0;
    char* l = nullptr;
    char* r = nullptr;
    if (matrix) {
        if (!IsOperandText(right)) {
            return Refuse("Error: the matrix of \"%s%s\" must be a name, not \"%s\"", op, right,
                          right);
        }
        l = EvaluateOperand(left, lines);
        r = ResolveOperand(right);
    } else if (IsOperandText(left)) {
        // A compound right side compiles before the left operand is resolved. If the left has a
        // computed index, its address load then follows the right side's instructions, which may
        // load the address register themselves.
        r = EvaluateOperand(right, lines);
        l = ResolveOperand(left);
    } else {
        l = EvaluateOperand(left, lines);
        r = EvaluateOperand(right, lines);
    }
    if (std::strcmp(op, "|") == 0) {
        EmitOp(ROW_DP3, destination, l, r);
        return FormatScratchString("%s", destination);
    }
    if (std::strcmp(op, "*") == 0) {
        EmitOp(ROW_MUL, destination, l, r);
        return FormatScratchString("%s", destination);
    }
    if (std::strcmp(op, "/") == 0) {
        // Division multiplies by the reciprocal of the divisor's w component, so "a/b" scales all
        // of a by 1/b.w.
        char* reciprocal = FormatScratchString("r%d", AllocTemp());
        EmitOp(ROW_RCP, reciprocal, FormatScratchString("%s.w", r));
        EmitOp(ROW_MUL, destination, l, reciprocal);
        return FormatScratchString("%s", destination);
    }
    if (std::strcmp(op, "^") == 0) {
        // A destination that is also an operand is not written directly; the result goes to a new
        // temporary, which is what gets returned.
        bool aliased = std::strcmp(destination, l) == 0 || std::strcmp(destination, r) == 0;
        char* d = aliased ? FormatScratchString("r%d", AllocTemp())
                          : FormatScratchString("%s", destination);
        if (targetMode == TARGET_CPU) {
            // The cross product has no row in kInstructionForms, so its form is built here. The
            // "^" serves only as the name in error messages.
            EmitOp(InstructionForm{"^", nullptr, CPU_CROSS}, d, l, r);
            return d;
        }
        char* t = FormatScratchString("r%d", AllocTemp());
        // Two instructions make the cross product: t.x is l.y*r.z, then the mad adds -l.z*r.y, and
        // the other components rotate likewise. In w both products are l.w*r.w and cancel to 0.
        EmitOp(ROW_MUL, t, FormatScratchString("%s.yzxw", l), FormatScratchString("%s.zxyw", r));
        EmitOp(ROW_MAD, d, FormatScratchString("-%s.zxyw", l), FormatScratchString("%s.yzxw", r),
               t);
        return d;
    }
    // Matrix products.
    bool four = op[1] == '4';
    char* d = std::strcmp(destination, l) == 0 ? FormatScratchString("r%d", AllocTemp())
                                               : FormatScratchString("%s", destination);
    // On failure the w component is left alone and d is still returned, so the caller always has a
    // register text.
    if (!EmitMatrixProduct(four, d, l, r)) return d;
    // A 3 x 3 product's w is 0; the CPU record writes it itself.
    if (!four && targetMode != TARGET_CPU) {
        // The x component of trigo_cst is the 0 that SCALAR_ZERO also names.
        char* zero = ResolveOperand("trigo_cst");
        EmitOp(ROW_MOV, FormatScratchString("%s.w", d), FormatScratchString("%s.x", zero));
    }
    return d;
}

// Built-ins and macro calls: "name(arguments)" whose group closes at the end,
// or the bare word "phase".
char* EffectScriptCompiler::CompileCall(const char* text, const char* destination,
                                        LineList& lines) {
    std::int32_t nameLength = CallNameLength(text);
    char name[kWorkingLength + 1];
    // The bare word has no group, so nameLength is -1; this test has to come before the refusal
    // below.
    if (std::strcmp(text, "phase") == 0) {
        return CompileBuiltin(0, text, destination, lines);
    }
    if (nameLength < 0) {
        return Refuse("Error: \"%.60s\" is no expression", text);
    }
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(nameLength), text);
    // Built-ins are searched first, so a macro with a built-in's name is never reached from here.
    // Among macros of one name the first in the list is taken.
    for (std::int32_t i = 0; i < kBuiltinCount; ++i) {
        if (std::strcmp(name, kBuiltins[i].name) == 0)
            return CompileBuiltin(i, text, destination, lines);
    }
    for (auto* node = macros.head; node != nullptr; node = node->next) {
        if (std::strcmp(node->value.name, name) != 0) continue;
        char arguments[kWorkingLength + 1];
        std::size_t length = std::strlen(text);
        // For "f(a,b)" the length is 6 and the name's is 1: 6-1-2 leaves three characters from
        // offset 2, "a,b".
        std::snprintf(arguments, sizeof arguments, "%.*s",
                      static_cast<int>(length - static_cast<std::size_t>(nameLength) - 2),
                      text + nameLength + 1);
        return ExpandMacroCall(node->value, arguments, destination, lines);
    }
    return Refuse("Error: \"%s\" is neither a built-in function nor a macro", name);
}
