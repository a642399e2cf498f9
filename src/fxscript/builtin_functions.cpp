// The built-in functions of the expression language: their table, the call's
// dispatch to the helper of its family, and the evaluation of arguments. The
// families are in builtin_families.cpp and trig_functions.cpp.
//
// Each function evaluates its arguments in one fixed way: as operands only
// (resolved, never compiled), into the call's destination, or each into a
// temporary of its own. It returns the register that holds its value.
#include "fxscript/builtin_functions.h"

#include <cstdio>
#include <cstring>

#include "fxscript/effect_compiler.h"
#include "fxscript/expression_split.h"
#include "fxscript/script_text.h"

namespace {

// CompileBuiltin refuses a longer call before it copies the argument text, so its buffer of one
// byte more cannot cut the text short.
constexpr std::int32_t kCallLength = 1023;
// One more than the largest arity in kBuiltins, the five of the interpolation functions. The
// argument array of CompileBuiltin has this size, so a row with more arguments needs a larger
// value here.
constexpr std::int32_t kMaxArguments = 6;

// Past a leading "-", "1-" or "1 - ".
const char* WithoutSign(const char* reg) {
    // The two spellings of the complement need separate tests because they differ in length: "1 -
    // r0" skips four characters and "1-r0" two. A text without a sign comes back unchanged.
    if (reg[0] == '-') return reg + 1;
    if (std::strncmp(reg, "1 - ", 4) == 0) return reg + 4;
    if (reg[0] == '1' && reg[1] == '-') return reg + 2;
    return reg;
}

// The register without sign and selection, as a length from its start.
std::size_t BaseLength(const char* unsigned_reg) {
    // Expects the sign to be gone already, or it would count as part of the register. "c12.xyz"
    // gives 3, and a register without a selection gives its whole length.
    return static_cast<std::size_t>(SelectionOf(unsigned_reg) - unsigned_reg);
}

}  // namespace

// The search for the dot starts at the last "]", so the dot of an indexed address is passed over:
// "c[3+a0.x].xyz" gives ".xyz", not ".x].xyz". Without a selection the result points at the
// terminating NUL, which lets callers print it or subtract pointers without a test for null.
const char* SelectionOf(const char* reg) {
    const char* close = std::strrchr(reg, ']');
    const char* dot = std::strchr(close != nullptr ? close : reg, '.');
    return dot != nullptr ? dot : reg + std::strlen(reg);
}

// Both lengths must agree before the characters are compared, so "r1" does not match "r10", while
// "-r1.x" and "r1.yzw" do match. An empty register matches nothing, not even another empty one.
bool SameRegister(const char* a, const char* b) {
    a = WithoutSign(a);
    b = WithoutSign(b);
    std::size_t length = BaseLength(a);
    return length > 0 && length == BaseLength(b) && std::strncmp(a, b, length) == 0;
}

// The capital after the "o" separates a Direct3D output such as "oPos" from an ordinary name that
// begins with the same letter.
bool IsOutputRegister(const char* reg) {
    reg = WithoutSign(reg);
    if (std::strncmp(reg, "result.", 7) == 0) return true;
    return reg[0] == 'o' && reg[1] >= 'A' && reg[1] <= 'Z';
}

// The second character decides: a digit or an opening bracket makes it a constant register, so a
// script name such as "color" is not taken for one.
bool IsConstantRegister(const char* reg) {
    reg = WithoutSign(reg);
    return reg[0] == 'c' && ((reg[1] >= '0' && reg[1] <= '9') || reg[1] == '[');
}

bool IsInputRegister(const char* reg) {
    reg = WithoutSign(reg);
    return reg[0] == 'v' && reg[1] >= '0' && reg[1] <= '9';
}

// An operand costs no temporary and emits nothing through CompileExpression; its own register is
// returned. When temporary is given it is cleared first and set only if a register was allocated,
// and EvaluatePair relies on this to tell a resolved argument from a compiled one.
char* EffectScriptCompiler::EvaluateIntoTemporary(const char* text, LineList& lines,
                                                  char** temporary) {
    if (temporary != nullptr) *temporary = nullptr;
    if (IsOperandText(text)) return ResolveOperand(text);
    char* t = FormatScratchString("r%d", AllocTemp());
    if (temporary != nullptr) *temporary = t;
    return CompileExpression(text, t, lines);
}

// A compiled argument overwrites the destination before the function's own instruction reads it.
// For that reason each ARGS_DESTINATION row in kBuiltins also sets readsDestination; a new row of
// this mode must do the same, or an output register would be read.
char* EffectScriptCompiler::EvaluateIntoDestination(const char* text, const char* destination,
                                                    LineList& lines) {
    if (IsOperandText(text)) return ResolveOperand(text);
    return CompileExpression(text, destination, lines);
}

// A constant the output phase declares for every script; a context that has
// not declared it cannot compile the functions that read it.
char* EffectScriptCompiler::CompilerConstant(const char* name) {
    // The lookup only asks whether the name exists. Its result fields are saved and put back
    // around it, so the probe leaves an earlier lookup's result as it was.
    std::int32_t savedIndex = foundIndex;
    std::int32_t savedSize = foundSize;
    bool declared = FindConstant(name) != nullptr;
    foundIndex = savedIndex;
    foundSize = savedSize;
    if (!declared) {
        return Refuse("Error: the compiler's constant %s is not declared", name);
    }
    return ResolveOperand(name);
}

// A vs.1.1 instruction reads at most one constant and one input register: when
// the operand is a second one beside other, it is moved into a temporary first.
char* EffectScriptCompiler::SeparateReadPort(const char* other, const char* operand) {
    // Only Direct3D vertex shaders have this limit. Two uses of one register count as a single
    // read, so "c4.x" beside "-c4.y" needs no move.
    if (targetMode != TARGET_D3D || pixelShaderMode || SameRegister(other, operand)) {
        return FormatScratchString("%s", operand);
    }
    // The limit holds for each kind separately: "c4" beside "v0" passes, while "c4" beside "c5" or
    // "v0" beside "v1" clashes.
    bool clash = (IsConstantRegister(other) && IsConstantRegister(operand)) ||
                 (IsInputRegister(other) && IsInputRegister(operand));
    if (!clash) return FormatScratchString("%s", operand);
    char* t = FormatScratchString("r%d", AllocTemp());
    // The move takes the operand with its sign and selection, so the caller gets back a bare
    // temporary and must not apply them again.
    EmitOp(ROW_MOV, t, operand, nullptr);
    return t;
}

using Compiler = EffectScriptCompiler;

// clang-format off
const BuiltinRow kBuiltins[kBuiltinCount] = {
    // name, arity, arguments, D3D ARB CPU forms, reads its destination back, helper
    {"phase",                0, ARGS_NONE,        {nullptr, nullptr, kNoRecord},     false, nullptr},
    {"sample",               2, ARGS_OPERANDS,    {"texld", "TEX", kNoRecord},       false, &Compiler::CompileSampleCall},
    {"mul_x2",               2, ARGS_TEMPORARIES, {"mul_x2", "MUL", kNoRecord},      false, &Compiler::CompileProductCall},
    {"mul_x4",               2, ARGS_TEMPORARIES, {"mul_x4", "MUL", kNoRecord},      false, &Compiler::CompileProductCall},
    {"mul_sat",              2, ARGS_TEMPORARIES, {"mul_sat", "MUL_SAT", kNoRecord}, false, &Compiler::CompileProductCall},
    {"mul",                  2, ARGS_TEMPORARIES, {"mul", "MUL", CPU_MUL},           false, &Compiler::CompileProductCall},
    {"dot_sat",              2, ARGS_TEMPORARIES, {"dp3_sat", "DP3_SAT", kNoRecord}, false, &Compiler::CompileProductCall},
    {"dotofbx2",             2, ARGS_TEMPORARIES, {"dp3_x2", "DP3", kNoRecord},      false, &Compiler::CompileProductCall},
    {"dotbx2",               2, ARGS_TEMPORARIES, {"dp3_x2", "DP3", kNoRecord},      false, &Compiler::CompileProductCall},
    {"dot",                  2, ARGS_TEMPORARIES, {"dp3", "DP3", CPU_DP3},           false, &Compiler::CompileProductCall},
    {"lerp",                 3, ARGS_TEMPORARIES, {"lrp", "LRP", kNoRecord},         false, &Compiler::CompileLerpCall},
    {"lerp_sat",             3, ARGS_TEMPORARIES, {"lrp_sat", "LRP_SAT", kNoRecord}, false, &Compiler::CompileLerpCall},
    {"coord",                1, ARGS_OPERANDS,    {"texcrd", "MOV", kNoRecord},      false, &Compiler::CompileCoordCall},
    {"rsq",                  1, ARGS_DESTINATION, {"rsq", "RSQ", CPU_RSQ},           true,  &Compiler::CompileReciprocalSqrtCall},
    {"normalise",            1, ARGS_TEMPORARIES, {"mul", "MUL", CPU_MUL},           false, &Compiler::CompileLengthCall},
    {"norme",                1, ARGS_TEMPORARIES, {"rcp", "RCP", CPU_RCP},           false, &Compiler::CompileLengthCall},
    {"inv",                  1, ARGS_TEMPORARIES, {"rsq", "RSQ", CPU_RSQ},           false, &Compiler::CompileLengthCall},
    {"rcp",                  1, ARGS_TEMPORARIES, {"rcp", "RCP", CPU_RCP},           false, &Compiler::CompileReciprocalCall},
    {"lit",                  1, ARGS_DESTINATION, {"lit", "LIT", CPU_LIT},           true,  &Compiler::CompileUnaryCall},
    {"log2",                 1, ARGS_DESTINATION, {"log", "LG2", CPU_LOG},           true,  &Compiler::CompileUnaryCall},
    {"exp2",                 1, ARGS_DESTINATION, {"exp", "EX2", CPU_EXP},           true,  &Compiler::CompileUnaryCall},
    {"abs",                  1, ARGS_DESTINATION, {"max", "MAX", CPU_ABS},           true,  &Compiler::CompileUnaryCall},
    {"tgt",                  2, ARGS_TEMPORARIES, {"mad", "MAD", CPU_TGT},           false, &Compiler::CompileTangentCall},
    {"floor",                1, ARGS_DESTINATION, {"expp", "EXP", CPU_FLOOR},        true,  &Compiler::CompileFloorCall},
    {"atan",                 1, ARGS_DESTINATION, {nullptr, nullptr, CPU_ATAN},      true,  &Compiler::CompileTrigonometricCall},
    {"tan",                  1, ARGS_DESTINATION, {nullptr, nullptr, CPU_TAN},       true,  &Compiler::CompileTrigonometricCall},
    {"asin",                 1, ARGS_DESTINATION, {nullptr, nullptr, CPU_ASIN},      true,  &Compiler::CompileTrigonometricCall},
    {"sin",                  1, ARGS_DESTINATION, {nullptr, nullptr, CPU_SIN},       true,  &Compiler::CompileTrigonometricCall},
    {"acos",                 1, ARGS_DESTINATION, {nullptr, nullptr, CPU_ACOS},      true,  &Compiler::CompileTrigonometricCall},
    {"cos",                  1, ARGS_DESTINATION, {nullptr, nullptr, CPU_COS},       true,  &Compiler::CompileTrigonometricCall},
    {"interpolation",        5, ARGS_OPERANDS,    {"m4x4", "DP4", CPU_M4X4},         false, &Compiler::CompileInterpolationCall},
    {"normal_interpolation", 5, ARGS_OPERANDS,    {"m3x3", "DP3", CPU_M3X3},         false, &Compiler::CompileInterpolationCall},
    {"max",                  2, ARGS_TEMPORARIES, {"max", "MAX", CPU_MAX},           false, &Compiler::CompileExtremumCall},
    {"equation",             2, ARGS_TEMPORARIES, {"dp3", "DP3", CPU_EQUATION},      false, &Compiler::CompilePlaneCall},
    {"plane",                2, ARGS_TEMPORARIES, {"dp4", "DP4", CPU_PLANE},         false, &Compiler::CompilePlaneCall},
    {"min",                  2, ARGS_TEMPORARIES, {"min", "MIN", CPU_MIN},           false, &Compiler::CompileExtremumCall},
    {"sge",                  2, ARGS_DESTINATION, {"sge", "SGE", CPU_SGE},           true,  &Compiler::CompileComparisonCall},
    {"slt",                  2, ARGS_DESTINATION, {"slt", "SLT", CPU_SLT},           true,  &Compiler::CompileComparisonCall},
};
// clang-format on

char* EffectScriptCompiler::CompileBuiltin(std::int32_t builtin, const char* call,
                                           const char* destination, LineList& lines) {
    // The value indexes the table directly and without a range check, so kBuiltins must keep the
    // order of the BuiltinFunction enumerators, and callers must pass a value below kBuiltinCount.
    const BuiltinRow& row = kBuiltins[builtin];
    // This row has a null helper, so it has to leave before the call through the member pointer at
    // the end. Testing it ahead of the CPU check also gives it its own message.
    if (builtin == BUILTIN_PHASE) {
        return Refuse("Error: \"%.60s\": phase marks the shader's phase and has no value", call);
    }
    // Only the CPU form is tested here. The trigonometric rows have null Direct3D and ARB
    // mnemonics and still go on to their helper.
    if (targetMode == TARGET_CPU && row.form.cpu == kNoRecord) {
        return Refuse(
            "Error: %s exists only in ps.1.4: no vs.1.1 shader, so no CPU record, holds it",
            row.name);
    }
    // The call is "name(arguments)", its group closing at the end.
    const char* open = std::strchr(call, '(');
    // The length is checked before the copy, since a cut argument list could still split into the
    // right number of arguments and compile to something else.
    std::size_t callLength = std::strlen(call);
    if (open == nullptr || callLength > static_cast<std::size_t>(kCallLength)) {
        return Refuse("Error: \"%.60s\" is no call of %s", call, row.name);
    }
    char argumentText[kCallLength + 1];
    // Copies what lies between the first "(" and the last character, which is taken to be the
    // closing one. For "mul(a,b)" the length is 8 and the bracket is at 3, so the precision is 8 -
    // 1 - 4 = 3 and the copy is "a,b".
    std::snprintf(argumentText, sizeof argumentText, "%.*s",
                  static_cast<int>(call + callLength - 1 - (open + 1)), open + 1);
    char* args[kMaxArguments] = {};
    std::int32_t count = SplitArguments(argumentText, args, kMaxArguments);
    if (count != row.arity) {
        return Refuse("Error: %s takes %d arguments, not %d (\"%.60s\")", row.name, row.arity,
                      count, call);
    }
    // Tested before any argument is evaluated, so that a text that did not fit its scratch string
    // does not reach a helper.
    if (ScratchPoolFailed()) {
        return Refuse("Error: an argument of \"%.60s\" is longer than %d characters", call,
                      kScratchStringLength - 1);
    }
    // An output register cannot be read, so a function whose lines read their
    // destination back works in a temporary.
    char* dest = FormatScratchString("%s", destination);
    // The temporary keeps the selection of the destination, so "oD0.xyz" becomes, say, "r5.xyz"
    // and the same components are written. The value may then lie outside the requested
    // destination, so a caller must go by the returned register.
    if (row.readsDestination && IsOutputRegister(destination)) {
        dest = FormatScratchString("r%d%s", AllocTemp(), SelectionOf(destination));
    }
    // The call only borrows the argument array and the line list of this frame. A helper must not
    // keep it, or a pointer to it, after returning.
    BuiltinCall built{static_cast<BuiltinFunction>(builtin), row, call, args, dest, lines};
    return (this->*row.helper)(built);
}

// For functions whose instruction needs a plain register: an expression is refused here instead of
// being compiled into a temporary.
char* EffectScriptCompiler::OperandArgument(const BuiltinCall& call, const char* text) {
    if (!IsOperandText(text)) {
        return Refuse("Error: an argument of %s must be a name or register, not \"%.60s\"",
                      call.row.name, text);
    }
    return ResolveOperand(text);
}

// Fills one entry per argument of the row, in written order, so values needs room for at least
// row.arity pointers. A refused argument does not end the loop; what Refuse returns is stored as
// its value and the next argument is still evaluated.
void EffectScriptCompiler::EvaluateArguments(const BuiltinCall& call, char** values) {
    for (std::int32_t i = 0; i < call.row.arity; ++i) {
        const char* text = call.args[i];
        switch (call.row.mode) {
            case ARGS_OPERANDS:
                values[i] = OperandArgument(call, text);
                break;
            case ARGS_DESTINATION:
                values[i] = EvaluateIntoDestination(text, call.dest, call.lines);
                break;
            // Serves ARGS_TEMPORARIES; phase, the one row with ARGS_NONE, is refused before any
            // helper runs. The null says that nobody asks which temporaries were allocated. A
            // helper that wants to reuse one calls EvaluatePair instead.
            default:
                values[i] = EvaluateIntoTemporary(text, call.lines, nullptr);
                break;
        }
    }
}

// Two arguments, the second evaluated first when the first is a simple term;
// the result goes to the destination, or to the temporary of the first
// argument that was compiled.
void EffectScriptCompiler::EvaluatePair(const BuiltinCall& call, char*& a, char*& b, char*& w) {
    // These stay null for an argument that was only resolved, and that is what the choice of w at
    // the end depends on.
    char* ta = nullptr;
    char* tb = nullptr;
    // With a simple first argument, the lines of the second are generated before the first is
    // resolved. In the other branch the first is compiled before the second, each into its own
    // temporary, so neither overwrites the other.
    if (IsOperandText(call.args[0])) {
        b = EvaluateIntoTemporary(call.args[1], call.lines, &tb);
        a = ResolveOperand(call.args[0]);
    } else {
        a = EvaluateIntoTemporary(call.args[0], call.lines, &ta);
        b = EvaluateIntoTemporary(call.args[1], call.lines, &tb);
    }
    // For mul(a+b,c) the result goes to the temporary of a+b, for mul(a,b+c) to that of b+c, and
    // for mul(a,b) to the destination. A temporary that already holds an argument can take the
    // result because both arguments are evaluated by now. The helper must therefore use w, not
    // call.dest, as the place of the value.
    w = ta != nullptr ? ta : tb != nullptr ? tb : call.dest;
}
