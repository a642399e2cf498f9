// The built-in functions of the expression language: texture sampling and the
// phase marker of ps.1.4, products, dot products, interpolation, reciprocals,
// comparisons and planes. The trigonometric ones are in trig_functions.cpp.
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

const char* const kBuiltinNames[kBuiltinCount] = {
    "phase",   "sample",   "mul_x2",        "mul_x4",
    "mul_sat", "mul",      "dot_sat",       "dotofbx2",
    "dotbx2",  "dot",      "lerp",          "lerp_sat",
    "coord",   "rsq",      "normalise",     "norme",
    "inv",     "rcp",      "lit",           "log2",
    "exp2",    "abs",      "tgt",           "floor",
    "atan",    "tan",      "asin",          "sin",
    "acos",    "cos",      "interpolation", "normal_interpolation",
    "max",     "equation", "plane",         "min",
    "sge",     "slt",
};

namespace {

constexpr std::int32_t kArgumentCounts[kBuiltinCount] = {
    0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 5, 5, 2, 2, 2, 2, 2, 2,
};

constexpr std::int32_t kCallLength = 1023;
constexpr std::int32_t kMaxArguments = 6;

// Past a leading "-", "1-" or "1 - ".
const char* WithoutSign(const char* reg) {
    if (reg[0] == '-') return reg + 1;
    if (std::strncmp(reg, "1 - ", 4) == 0) return reg + 4;
    if (reg[0] == '1' && reg[1] == '-') return reg + 2;
    return reg;
}

// The register without sign and selection, as a length from its start.
std::size_t BaseLength(const char* unsigned_reg) {
    return static_cast<std::size_t>(SelectionOf(unsigned_reg) - unsigned_reg);
}

// The component of a value at index 0 to 3 (x to w): a register without a
// selection gets ".x" to ".w"; a selection gives the letter at that place, its
// last letter standing for the places after it, as a shorter swizzle pads.
char* ComponentOf(const char* value, std::int32_t index) {
    const char* selection = SelectionOf(value);
    if (selection[0] == '\0') return FormatScratchString("%s.%c", value, "xyzw"[index]);
    std::int32_t letters = static_cast<std::int32_t>(std::strlen(selection + 1));
    if (letters == 0) return FormatScratchString("%s", value);
    char letter = selection[1 + (index < letters ? index : letters - 1)];
    return FormatScratchString("%.*s.%c", static_cast<int>(selection - value), value, letter);
}

char* Negated(const char* value) {
    if (value[0] == '-') return FormatScratchString("%s", value + 1);
    return FormatScratchString("-%s", value);
}

// The bias modifier goes between the register and its selection. A dot
// product reads x, y and z whatever the selection, so ".rgb" and ".xyz" are
// left out: ps.1.4 takes no other selection than a replicate on arithmetic.
char* WithBias(const char* value) {
    const char* selection = SelectionOf(value);
    int base = static_cast<int>(selection - value);
    if (std::strcmp(selection, ".rgb") == 0 || std::strcmp(selection, ".xyz") == 0) selection = "";
    return FormatScratchString("%.*s_bias%s", base, value, selection);
}

// A write-mask letter as the component it names.
char ComponentLetter(char c) {
    switch (c) {
        case 'r':
            return 'x';
        case 'g':
            return 'y';
        case 'b':
            return 'z';
        case 'a':
            return 'w';
        default:
            return c;
    }
}

// The functions whose lines read the destination back once they wrote it: an
// output register cannot be read, so they work in a temporary.
bool ReadsDestinationBack(std::int32_t builtin) {
    switch (builtin) {
        case BUILTIN_RSQ:
        case BUILTIN_LIT:
        case BUILTIN_LOG2:
        case BUILTIN_EXP2:
        case BUILTIN_ABS:
        case BUILTIN_FLOOR:
        case BUILTIN_SGE:
        case BUILTIN_SLT:
        case BUILTIN_ATAN:
        case BUILTIN_TAN:
        case BUILTIN_ASIN:
        case BUILTIN_SIN:
        case BUILTIN_ACOS:
        case BUILTIN_COS:
            return true;
        default:
            return false;
    }
}

}  // namespace

const char* SelectionOf(const char* reg) {
    const char* close = std::strrchr(reg, ']');
    const char* dot = std::strchr(close != nullptr ? close : reg, '.');
    return dot != nullptr ? dot : reg + std::strlen(reg);
}

bool SameRegister(const char* a, const char* b) {
    a = WithoutSign(a);
    b = WithoutSign(b);
    std::size_t length = BaseLength(a);
    return length > 0 && length == BaseLength(b) && std::strncmp(a, b, length) == 0;
}

bool IsOutputRegister(const char* reg) {
    reg = WithoutSign(reg);
    if (std::strncmp(reg, "result.", 7) == 0) return true;
    return reg[0] == 'o' && reg[1] >= 'A' && reg[1] <= 'Z';
}

bool IsConstantRegister(const char* reg) {
    reg = WithoutSign(reg);
    return reg[0] == 'c' && ((reg[1] >= '0' && reg[1] <= '9') || reg[1] == '[');
}

bool IsInputRegister(const char* reg) {
    reg = WithoutSign(reg);
    return reg[0] == 'v' && reg[1] >= '0' && reg[1] <= '9';
}

char* EffectScriptCompiler::EvaluateIntoTemporary(const char* text, LineList& lines,
                                                  char** temporary) {
    if (temporary != nullptr) *temporary = nullptr;
    if (IsOperandText(text)) return ResolveOperand(text);
    char* t = FormatScratchString("r%d", AllocTemp());
    if (temporary != nullptr) *temporary = t;
    return CompileExpression(text, t, lines);
}

char* EffectScriptCompiler::EvaluateIntoDestination(const char* text, const char* destination,
                                                    LineList& lines) {
    if (IsOperandText(text)) return ResolveOperand(text);
    return CompileExpression(text, destination, lines);
}

// A constant the output phase declares for every script; a context that has
// not declared it cannot compile the functions that read it.
char* EffectScriptCompiler::CompilerConstant(const char* name) {
    std::int32_t savedIndex = foundIndex;
    std::int32_t savedSize = foundSize;
    bool declared = FindConstant(name) != nullptr;
    foundIndex = savedIndex;
    foundSize = savedSize;
    if (!declared) {
        errors.Report("Error: the compiler's constant %s is not declared", name);
        return FormatScratchString("%s", "");
    }
    return ResolveOperand(name);
}

// A vs.1.1 instruction reads at most one constant and one input register: when
// the operand is a second one beside other, it is moved into a temporary first.
char* EffectScriptCompiler::SeparateReadPort(const char* other, const char* operand) {
    if (targetMode != TARGET_D3D || pixelShaderMode || SameRegister(other, operand)) {
        return FormatScratchString("%s", operand);
    }
    bool clash = (IsConstantRegister(other) && IsConstantRegister(operand)) ||
                 (IsInputRegister(other) && IsInputRegister(operand));
    if (!clash) return FormatScratchString("%s", operand);
    char* t = FormatScratchString("r%d", AllocTemp());
    EmitOp(ROW_MOV, t, operand, nullptr);
    return t;
}

char* EffectScriptCompiler::CompileBuiltin(std::int32_t builtin, const char* call,
                                           const char* destination, LineList& lines) {
    const char* name = kBuiltinNames[builtin];
    char* empty = FormatScratchString("%s", "");
    if (builtin == BUILTIN_PHASE) {
        errors.Report("Error: \"%.60s\": phase marks the shader's phase and has no value", call);
        return empty;
    }
    if (targetMode == TARGET_CPU) {
        errors.Report("Error: the CPU target cannot yet record the built-in %s", name);
        return empty;
    }
    // The call is "name(arguments)", its group closing at the end.
    const char* open = std::strchr(call, '(');
    std::size_t callLength = std::strlen(call);
    if (open == nullptr || callLength > static_cast<std::size_t>(kCallLength)) {
        errors.Report("Error: \"%.60s\" is no call of %s", call, name);
        return empty;
    }
    char argumentText[kCallLength + 1];
    std::snprintf(argumentText, sizeof argumentText, "%.*s",
                  static_cast<int>(call + callLength - 1 - (open + 1)), open + 1);
    char* args[kMaxArguments] = {};
    std::int32_t count = SplitArguments(argumentText, args, kMaxArguments);
    if (count != kArgumentCounts[builtin]) {
        errors.Report("Error: %s takes %d arguments, not %d (\"%.60s\")", name,
                      kArgumentCounts[builtin], count, call);
        return empty;
    }
    if (ScratchPoolFailed()) {
        errors.Report("Error: an argument of \"%.60s\" is longer than %d characters", call,
                      kScratchStringLength - 1);
        return empty;
    }

    const bool d3d = targetMode == TARGET_D3D;
    char* dest = FormatScratchString("%s", destination);
    if (ReadsDestinationBack(builtin) && IsOutputRegister(destination)) {
        dest = FormatScratchString("r%d%s", AllocTemp(), SelectionOf(destination));
    }
    auto temporary = [this]() { return FormatScratchString("r%d", AllocTemp()); };
    auto operandOnly = [&](const char* text) -> char* {
        if (!IsOperandText(text)) {
            errors.Report("Error: an argument of %s must be a name or register, not \"%.60s\"",
                          name, text);
            return FormatScratchString("%s", "");
        }
        return ResolveOperand(text);
    };
    // Two arguments, the second evaluated first when the first is a simple term;
    // W is the destination, or the temporary of the first argument compiled.
    char* a = nullptr;
    char* b = nullptr;
    char* w = dest;
    auto evaluatePair = [&]() {
        char* ta = nullptr;
        char* tb = nullptr;
        if (IsOperandText(args[0])) {
            b = EvaluateIntoTemporary(args[1], lines, &tb);
            a = ResolveOperand(args[0]);
        } else {
            a = EvaluateIntoTemporary(args[0], lines, &ta);
            b = EvaluateIntoTemporary(args[1], lines, &tb);
        }
        if (ta != nullptr) {
            w = ta;
        } else if (tb != nullptr) {
            w = tb;
        }
    };

    switch (builtin) {
        case BUILTIN_SAMPLE: {
            const char* stageText = args[0];
            std::int32_t stage = -1;
            std::int32_t lastStage = d3d ? 5 : 15;
            if (stageText[0] != '\0' && std::strlen(stageText) <= 2 && IsAllDigits(stageText)) {
                std::sscanf(stageText, "%d", &stage);
            }
            if (stage < 0 || stage > lastStage) {
                errors.Report("Error: the sample stage \"%.60s\" is no number from 0 to %d",
                              stageText, lastStage);
                return empty;
            }
            char* x = operandOnly(args[1]);
            if (!d3d) {
                EmitFormattedLine(lines, "TEX %s,%s,texture[%d],2D", dest, x, stage);
                return dest;
            }
            // A dependent read takes its coordinates from a register of the first phase.
            if (x[0] == 'r' && phaseEmitted == 0) {
                EmitLine(lines, "phase");
                phaseEmitted = 1;
            }
            EmitFormattedLine(lines, "texld r%d,%s", stage, x);
            return FormatScratchString("r%d", stage);
        }
        case BUILTIN_COORD: {
            char* x = operandOnly(args[0]);
            if (!d3d) {
                EmitOp(ROW_MOV, dest, x, nullptr);
            } else if (std::strchr(dest, '.') != nullptr) {
                EmitFormattedLine(lines, "texcrd %s,%s", dest, x);
            } else {
                EmitFormattedLine(lines, "texcrd %s.rgb,%s", dest, x);
            }
            return dest;
        }
        case BUILTIN_MUL_X2:
        case BUILTIN_MUL_X4:
        case BUILTIN_MUL_SAT:
        case BUILTIN_MUL:
        case BUILTIN_DOT_SAT:
        case BUILTIN_DOTOFBX2:
        case BUILTIN_DOTBX2:
        case BUILTIN_DOT: {
            a = EvaluateIntoTemporary(args[0], lines, nullptr);
            b = EvaluateIntoTemporary(args[1], lines, nullptr);
            if (!d3d) {
                if (builtin == BUILTIN_MUL_X2 || builtin == BUILTIN_MUL_X4) {
                    EmitOp(ROW_ADD, a, a, a);
                    if (builtin == BUILTIN_MUL_X4) EmitOp(ROW_ADD, b, b, b);
                }
                const char* arb = builtin == BUILTIN_MUL_SAT   ? "MUL_SAT"
                                  : builtin == BUILTIN_DOT_SAT ? "DP3_SAT"
                                  : builtin <= BUILTIN_MUL     ? "MUL"
                                                               : "DP3";
                EmitFormattedLine(lines, "%s %s,%s,%s", arb, dest, a, b);
                return dest;
            }
            if (builtin == BUILTIN_DOTOFBX2 || builtin == BUILTIN_DOTBX2) {
                EmitFormattedLine(lines, "dp3_x2 %s,%s,%s", dest, WithBias(a),
                                  Negated(WithBias(b)));
                return dest;
            }
            const char* mnemonic = builtin == BUILTIN_MUL_X2    ? "mul_x2"
                                   : builtin == BUILTIN_MUL_X4  ? "mul_x4"
                                   : builtin == BUILTIN_MUL_SAT ? "mul_sat"
                                   : builtin == BUILTIN_MUL     ? "mul"
                                   : builtin == BUILTIN_DOT_SAT ? "dp3_sat"
                                                                : "dp3";
            EmitFormattedLine(lines, "%s %s,%s,%s", mnemonic, dest, a, b);
            return dest;
        }
        case BUILTIN_LERP:
        case BUILTIN_LERP_SAT: {
            a = EvaluateIntoTemporary(args[0], lines, nullptr);
            b = EvaluateIntoTemporary(args[1], lines, nullptr);
            char* c = EvaluateIntoTemporary(args[2], lines, nullptr);
            bool saturate = builtin == BUILTIN_LERP_SAT;
            const char* mnemonic =
                d3d ? (saturate ? "lrp_sat" : "lrp") : (saturate ? "LRP_SAT" : "LRP");
            EmitFormattedLine(lines, "%s %s,%s,%s,%s", mnemonic, dest, a, b, c);
            return dest;
        }
        case BUILTIN_RSQ: {
            char* x = EvaluateIntoDestination(args[0], dest, lines);
            char* t = temporary();
            EmitOp(ROW_RSQ, t, ComponentOf(x, 3), nullptr);
            return t;
        }
        case BUILTIN_NORMALISE:
        case BUILTIN_NORME:
        case BUILTIN_INV: {
            char* x = EvaluateIntoTemporary(args[0], lines, nullptr);
            char* t = temporary();
            EmitOp(ROW_DP3, t, x, x);
            char* tw = FormatScratchString("%s.w", t);
            if (builtin == BUILTIN_INV) {
                EmitOp(ROW_RSQ, dest, tw, nullptr);
                return dest;
            }
            EmitOp(ROW_RSQ, t, tw, nullptr);
            if (builtin == BUILTIN_NORMALISE) {
                EmitOp(ROW_MUL, dest, x, t);
            } else {
                EmitOp(ROW_RCP, dest, tw, nullptr);
            }
            return dest;
        }
        case BUILTIN_RCP: {
            char* x = EvaluateIntoTemporary(args[0], lines, nullptr);
            EmitOp(ROW_RCP, dest, ComponentOf(x, 3), nullptr);
            return dest;
        }
        case BUILTIN_LIT:
        case BUILTIN_LOG2:
        case BUILTIN_EXP2:
        case BUILTIN_ABS: {
            char* x = EvaluateIntoDestination(args[0], dest, lines);
            if (builtin == BUILTIN_ABS) {
                EmitOp(ROW_MAX, dest, x, Negated(x));
            } else {
                std::int32_t row = builtin == BUILTIN_LIT    ? ROW_LIT
                                   : builtin == BUILTIN_LOG2 ? ROW_LOG
                                                             : ROW_EXP;
                EmitOp(row, dest, x, nullptr);
            }
            return dest;
        }
        case BUILTIN_TGT: {
            evaluatePair();
            char* t = temporary();
            EmitOp(ROW_DP3, t, a, b);
            EmitFormattedLine(lines, "%s %s,-%s,%s,%s", Mnemonic(ROW_MAD), w, t, b, a);
            return w;
        }
        case BUILTIN_FLOOR: {
            char* x = EvaluateIntoDestination(args[0], dest, lines);
            char* ty = FormatScratchString("r%d.y", AllocTemp());
            char* negated = FormatScratchString("-%s", ty);
            const char* destSelection = SelectionOf(dest);
            bool xSwizzled = SelectionOf(x)[0] != '\0';
            bool destSwizzled = destSelection[0] != '\0';
            if (xSwizzled) {
                // The value's own selection is the fraction's source.
                EmitOp(ROW_EXPP, ty, x, nullptr);
                if (destSwizzled) {
                    EmitFormattedLine(lines, "%s %s,%s,%s", Mnemonic(ROW_ADD), dest, negated, x);
                } else {
                    EmitFormattedLine(lines, "%s %s.x,%s,%s", Mnemonic(ROW_ADD), dest, negated, x);
                    EmitFormattedLine(lines, "%s %s.yzw,%s.x", Mnemonic(ROW_MOV), dest, dest);
                }
                return dest;
            }
            // Component by component: all four, or those of the destination's mask.
            const char* components = destSwizzled ? destSelection + 1 : "xyzw";
            std::size_t baseLength = static_cast<std::size_t>(destSelection - dest);
            for (const char* c = components; *c != '\0'; ++c) {
                char letter = ComponentLetter(*c);
                EmitFormattedLine(lines, "%s %s,%s.%c", Mnemonic(ROW_EXPP), ty, x, letter);
                EmitFormattedLine(lines, "%s %.*s.%c,%s,%s.%c", Mnemonic(ROW_ADD),
                                  static_cast<int>(baseLength), dest, letter, negated, x, letter);
            }
            return dest;
        }
        case BUILTIN_ATAN:
        case BUILTIN_TAN:
        case BUILTIN_ASIN:
        case BUILTIN_SIN:
        case BUILTIN_ACOS:
        case BUILTIN_COS:
            return CompileTrigonometric(builtin, args[0], dest, lines);
        case BUILTIN_INTERPOLATION:
        case BUILTIN_NORMAL_INTERPOLATION: {
            bool normal = builtin == BUILTIN_NORMAL_INTERPOLATION;
            char* t = temporary();
            char* operands[5];
            for (std::int32_t i = 0; i < 5; ++i) operands[i] = operandOnly(args[i]);
            if (errors.scriptFailed) return empty;
            const char* va = operands[0];
            const char* vb = operands[1];
            const char* m = operands[4];
            char* tm = normal ? FormatScratchString("%s.xyz", t) : t;
            char* wa = SeparateReadPort(va, operands[2]);
            EmitOp(ROW_MUL, tm, va, wa);
            char* wb = SeparateReadPort(vb, operands[3]);
            EmitFormattedLine(lines, "%s %s,%s,%s,%s", Mnemonic(ROW_MAD), tm, vb, wb, t);
            if (d3d) {
                // m3x3 writes x, y and z only, and must say so.
                const char* mask = normal && SelectionOf(dest)[0] == '\0' ? ".xyz" : "";
                EmitFormattedLine(lines, "%s %s%s,%s,%s", normal ? "m3x3" : "m4x4", dest, mask, t,
                                  m);
            } else {
                char prefix[kScratchStringLength];
                std::int32_t index = 0;
                if (!FormatArrayOperand(m, prefix, sizeof prefix, index)) {
                    errors.Report("Error: the matrix \"%s\" cannot be addressed", m);
                    return empty;
                }
                for (std::int32_t i = 0; i < (normal ? 3 : 4); ++i) {
                    EmitFormattedLine(lines, "%s %s.%c,%s,%s%d]", normal ? "DP3" : "DP4", dest,
                                      "xyzw"[i], t, prefix, index + i);
                }
            }
            if (normal) {
                char* k = CompilerConstant("trigo_cst");
                EmitFormattedLine(lines, "%s %s.w,%s.x", Mnemonic(ROW_MOV), dest, k);
            }
            return dest;
        }
        case BUILTIN_MAX:
        case BUILTIN_MIN: {
            evaluatePair();
            EmitOp(builtin == BUILTIN_MAX ? ROW_MAX : ROW_MIN, w, a, b);
            return w;
        }
        case BUILTIN_EQUATION:
        case BUILTIN_PLANE: {
            evaluatePair();
            // The result is written whole, so it takes a register of its own when it
            // is the normal it still has to read, or carries a selection.
            bool ownRegister =
                SelectionOf(w)[0] != '\0' || (builtin == BUILTIN_EQUATION && SameRegister(w, a));
            if (ownRegister) w = temporary();
            if (builtin == BUILTIN_EQUATION) {
                EmitOp(ROW_DP3, w, a, Negated(b));
                EmitFormattedLine(lines, "%s %s.xyz,%s", Mnemonic(ROW_MOV), w, a);
                return w;
            }
            char* t = temporary();
            char* k = CompilerConstant("trigo_cst");
            EmitOp(ROW_MOV, t, a, nullptr);
            EmitFormattedLine(lines, "%s %s.w,%s.z", Mnemonic(ROW_MOV), t, k);
            EmitOp(ROW_DP4, w, t, b);
            return w;
        }
        case BUILTIN_SGE:
        case BUILTIN_SLT: {
            // Both values go into the destination unless one would overwrite the
            // other before the comparison reads it: that one gets a temporary.
            if (IsOperandText(args[0])) {
                a = ResolveOperand(args[0]);
            } else {
                bool otherReadsDest =
                    !IsOperandText(args[1]) || SameRegister(ResolveOperand(args[1]), dest);
                a = otherReadsDest ? EvaluateIntoTemporary(args[0], lines, nullptr)
                                   : CompileExpression(args[0], dest, lines);
            }
            if (IsOperandText(args[1])) {
                b = ResolveOperand(args[1]);
            } else {
                b = SameRegister(a, dest) ? EvaluateIntoTemporary(args[1], lines, nullptr)
                                          : CompileExpression(args[1], dest, lines);
            }
            EmitOp(builtin == BUILTIN_SGE ? ROW_SGE : ROW_SLT, dest, a, b);
            return dest;
        }
        default:
            errors.Report("Error: the built-in %s is not known", name);
            return empty;
    }
}
