// The families of built-in functions, one helper each: sampling, texture
// coordinates, products and dot products, blends, reciprocals and lengths,
// single-operand functions, the tangent part, floor, interpolation, minimum
// and maximum, planes and comparisons. Each writes its instructions through
// EmitOp with the form of its table row.
#include <cstdio>
#include <cstring>

#include "fxscript/builtin_functions.h"
#include "fxscript/effect_compiler.h"
#include "fxscript/expression_split.h"
#include "fxscript/script_text.h"

namespace {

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

char* Component(const char* reg, char letter) {
    return FormatScratchString("%s.%c", reg, letter);
}

}  // namespace

char* EffectScriptCompiler::NewTemporary() {
    return FormatScratchString("r%d", AllocTemp());
}

char* EffectScriptCompiler::CompileSampleCall(const BuiltinCall& call) {
    const bool d3d = targetMode == TARGET_D3D;
    const char* stageText = call.args[0];
    std::int32_t stage = -1;
    std::int32_t lastStage = d3d ? 5 : 15;
    if (stageText[0] != '\0' && std::strlen(stageText) <= 2 && IsAllDigits(stageText)) {
        std::sscanf(stageText, "%d", &stage);
    }
    if (stage < 0 || stage > lastStage) {
        return Refuse("Error: the sample stage \"%.60s\" is no number from 0 to %d", stageText,
                      lastStage);
    }
    char* x = OperandArgument(call, call.args[1]);
    if (!d3d) {
        EmitOp(call.row.form, call.dest, x, FormatScratchString("texture[%d]", stage), "2D");
        return call.dest;
    }
    // A dependent read takes its coordinates from a register of the first phase.
    if (x[0] == 'r' && phaseEmitted == 0) {
        EmitLine(call.lines, "phase");
        phaseEmitted = 1;
    }
    char* result = FormatScratchString("r%d", stage);
    EmitOp(call.row.form, result, x);
    return result;
}

char* EffectScriptCompiler::CompileCoordCall(const BuiltinCall& call) {
    char* x = OperandArgument(call, call.args[0]);
    // texcrd writes the three coordinates, and says so when no mask is given.
    bool wholeTexcrd = targetMode == TARGET_D3D && std::strchr(call.dest, '.') == nullptr;
    EmitOp(call.row.form, wholeTexcrd ? FormatScratchString("%s.rgb", call.dest) : call.dest, x);
    return call.dest;
}

char* EffectScriptCompiler::CompileProductCall(const BuiltinCall& call) {
    char* values[2];
    EvaluateArguments(call, values);
    char* a = values[0];
    char* b = values[1];
    const bool scaled = call.builtin == BUILTIN_MUL_X2 || call.builtin == BUILTIN_MUL_X4;
    const bool biased = call.builtin == BUILTIN_DOTOFBX2 || call.builtin == BUILTIN_DOTBX2;
    if (targetMode != TARGET_D3D && scaled) {
        // The scale goes into a temporary of its own: the argument may be a
        // variable, an attribute or a parameter.
        char* t = NewTemporary();
        EmitOp(ROW_ADD, t, a, a);
        if (call.builtin == BUILTIN_MUL_X4) EmitOp(ROW_ADD, t, t, t);
        a = t;
    }
    if (targetMode == TARGET_D3D && biased) {
        a = WithBias(a);
        b = Negated(WithBias(b));
    }
    EmitOp(call.row.form, call.dest, a, b);
    return call.dest;
}

char* EffectScriptCompiler::CompileLerpCall(const BuiltinCall& call) {
    char* values[3];
    EvaluateArguments(call, values);
    EmitOp(call.row.form, call.dest, values[0], values[1], values[2]);
    return call.dest;
}

char* EffectScriptCompiler::CompileReciprocalSqrtCall(const BuiltinCall& call) {
    char* x = nullptr;
    EvaluateArguments(call, &x);
    char* t = NewTemporary();
    EmitOp(call.row.form, t, ComponentOf(x, 3));
    return t;
}

// normalise, norme and inv: the squared length in a temporary, then X times
// its reciprocal root, the length, or the reciprocal of the length.
char* EffectScriptCompiler::CompileLengthCall(const BuiltinCall& call) {
    char* x = nullptr;
    EvaluateArguments(call, &x);
    char* t = NewTemporary();
    EmitOp(ROW_DP3, t, x, x);
    char* tw = Component(t, 'w');
    if (call.builtin == BUILTIN_INV) {
        EmitOp(call.row.form, call.dest, tw);
        return call.dest;
    }
    EmitOp(ROW_RSQ, t, tw);
    if (call.builtin == BUILTIN_NORMALISE) {
        EmitOp(call.row.form, call.dest, x, t);
    } else {
        EmitOp(call.row.form, call.dest, tw);
    }
    return call.dest;
}

char* EffectScriptCompiler::CompileReciprocalCall(const BuiltinCall& call) {
    char* x = nullptr;
    EvaluateArguments(call, &x);
    EmitOp(call.row.form, call.dest, ComponentOf(x, 3));
    return call.dest;
}

// lit, log2, exp2 and abs; abs is the larger of X and -X.
char* EffectScriptCompiler::CompileUnaryCall(const BuiltinCall& call) {
    char* x = nullptr;
    EvaluateArguments(call, &x);
    if (call.builtin == BUILTIN_ABS && targetMode == TARGET_CPU) {
        EmitCallRecord(call, call.dest, x);
    } else if (call.builtin == BUILTIN_ABS) {
        EmitOp(call.row.form, call.dest, x, Negated(x));
    } else {
        EmitOp(call.row.form, call.dest, x);
    }
    return call.dest;
}

// A minus (A.B) times B.
char* EffectScriptCompiler::CompileTangentCall(const BuiltinCall& call) {
    char *a = nullptr, *b = nullptr, *w = nullptr;
    EvaluatePair(call, a, b, w);
    if (targetMode == TARGET_CPU) {
        EmitCallRecord(call, w, a, b);
        return w;
    }
    char* t = NewTemporary();
    EmitOp(ROW_DP3, t, a, b);
    EmitOp(call.row.form, w, FormatScratchString("-%s", t), b, a);
    return w;
}

// The source minus the fraction that expp leaves in T.y.
char* EffectScriptCompiler::CompileFloorCall(const BuiltinCall& call) {
    char* x = nullptr;
    EvaluateArguments(call, &x);
    const char* dest = call.dest;
    if (targetMode == TARGET_CPU) {
        EmitCallRecord(call, dest, x);
        return call.dest;
    }
    char* ty = FormatScratchString("r%d.y", AllocTemp());
    char* negated = FormatScratchString("-%s", ty);
    const char* destSelection = SelectionOf(dest);
    bool xSwizzled = SelectionOf(x)[0] != '\0';
    bool destSwizzled = destSelection[0] != '\0';
    if (xSwizzled) {
        // The value's own selection is the fraction's source.
        EmitOp(call.row.form, ty, x);
        if (destSwizzled) {
            EmitOp(ROW_ADD, dest, negated, x);
        } else {
            EmitOp(ROW_ADD, Component(dest, 'x'), negated, x);
            EmitOp(ROW_MOV, FormatScratchString("%s.yzw", dest), Component(dest, 'x'));
        }
        return call.dest;
    }
    // Component by component: all four, or those of the destination's mask.
    const char* components = destSwizzled ? destSelection + 1 : "xyzw";
    int baseLength = static_cast<int>(destSelection - dest);
    for (const char* c = components; *c != '\0'; ++c) {
        char letter = ComponentLetter(*c);
        EmitOp(call.row.form, ty, Component(x, letter));
        EmitOp(ROW_ADD, FormatScratchString("%.*s.%c", baseLength, dest, letter), negated,
               Component(x, letter));
    }
    return call.dest;
}

// The matrix product of a vector: m4x4 or m3x3 in Direct3D (m3x3 saying that it
// writes x, y and z), one DP4 or DP3 per component in ARB, one record on the
// CPU. False when the matrix cannot be addressed.
bool EffectScriptCompiler::EmitMatrixProduct(bool four, const char* dest, const char* vector,
                                             const char* matrix) {
    if (targetMode == TARGET_CPU) {
        // The record of a 3 x 3 product writes 0 into w itself.
        EmitOp(four ? ROW_M4X4 : ROW_M3X3, dest, vector, matrix);
        return true;
    }
    if (targetMode == TARGET_D3D) {
        const char* mask = !four && SelectionOf(dest)[0] == '\0' ? ".xyz" : "";
        EmitOp(four ? ROW_M4X4 : ROW_M3X3, FormatScratchString("%s%s", dest, mask), vector, matrix);
        return true;
    }
    char prefix[kScratchStringLength];
    std::int32_t index = 0;
    if (!FormatArrayOperand(matrix, prefix, sizeof prefix, index)) {
        errors.Report("Error: the matrix \"%s\" cannot be addressed", matrix);
        return false;
    }
    for (std::int32_t i = 0; i < (four ? 4 : 3); ++i) {
        EmitOp(four ? ROW_DP4 : ROW_DP3, Component(dest, "xyzw"[i]), vector,
               FormatScratchString("%s%d]", prefix, index + i));
    }
    return true;
}

// M applied to a*wa + b*wb; normal_interpolation on x, y and z with w set to 0.
char* EffectScriptCompiler::CompileInterpolationCall(const BuiltinCall& call) {
    bool normal = call.builtin == BUILTIN_NORMAL_INTERPOLATION;
    char* t = NewTemporary();
    char* operands[5];
    EvaluateArguments(call, operands);
    if (errors.scriptFailed) return FormatScratchString("%s", "");
    const char* va = operands[0];
    const char* vb = operands[1];
    if (targetMode == TARGET_CPU) {
        // Both products in temporaries of their own: a masked destination would
        // add its stale components.
        char* u = NewTemporary();
        EmitOp(ROW_MUL, t, va, operands[2]);
        EmitOp(ROW_MUL, u, vb, operands[3]);
        EmitOp(ROW_ADD, t, t, u);
        EmitMatrixProduct(!normal, call.dest, t, operands[4]);
        return call.dest;
    }
    char* tm = normal ? FormatScratchString("%s.xyz", t) : t;
    char* wa = SeparateReadPort(va, operands[2]);
    EmitOp(ROW_MUL, tm, va, wa);
    char* wb = SeparateReadPort(vb, operands[3]);
    EmitOp(ROW_MAD, tm, vb, wb, t);
    if (!EmitMatrixProduct(!normal, call.dest, t, operands[4])) {
        return FormatScratchString("%s", "");
    }
    if (normal) {
        char* k = CompilerConstant("trigo_cst");
        EmitOp(ROW_MOV, Component(call.dest, 'w'), Component(k, 'x'));
    }
    return call.dest;
}

char* EffectScriptCompiler::CompileExtremumCall(const BuiltinCall& call) {
    char *a = nullptr, *b = nullptr, *w = nullptr;
    EvaluatePair(call, a, b, w);
    EmitOp(call.row.form, w, a, b);
    return w;
}

// equation: (A.xyz, -A.B), the plane through the point B with normal A.
// plane: (A.xyz, 1) . B, the plane B at the point A.
char* EffectScriptCompiler::CompilePlaneCall(const BuiltinCall& call) {
    char *a = nullptr, *b = nullptr, *w = nullptr;
    EvaluatePair(call, a, b, w);
    // The result is written whole, so it takes a register of its own when it is
    // the normal it still has to read, or carries a selection.
    bool equation = call.builtin == BUILTIN_EQUATION;
    if (SelectionOf(w)[0] != '\0' || (equation && SameRegister(w, a))) w = NewTemporary();
    if (targetMode == TARGET_CPU) {
        EmitCallRecord(call, w, a, b);
        return w;
    }
    if (equation) {
        EmitOp(call.row.form, w, a, Negated(b));
        EmitOp(ROW_MOV, FormatScratchString("%s.xyz", w), a);
        return w;
    }
    char* t = NewTemporary();
    char* k = CompilerConstant("trigo_cst");
    EmitOp(ROW_MOV, t, a);
    EmitOp(ROW_MOV, Component(t, 'w'), Component(k, 'z'));
    EmitOp(call.row.form, w, t, b);
    return w;
}

char* EffectScriptCompiler::CompileComparisonCall(const BuiltinCall& call) {
    // Both values go into the destination unless one would overwrite the other
    // before the comparison reads it: that one gets a temporary.
    const char* dest = call.dest;
    char* a = nullptr;
    char* b = nullptr;
    if (IsOperandText(call.args[0])) {
        a = ResolveOperand(call.args[0]);
    } else {
        bool otherReadsDest =
            !IsOperandText(call.args[1]) || SameRegister(ResolveOperand(call.args[1]), dest);
        a = otherReadsDest ? EvaluateIntoTemporary(call.args[0], call.lines, nullptr)
                           : CompileExpression(call.args[0], dest, call.lines);
    }
    if (IsOperandText(call.args[1])) {
        b = ResolveOperand(call.args[1]);
    } else {
        b = SameRegister(a, dest) ? EvaluateIntoTemporary(call.args[1], call.lines, nullptr)
                                  : CompileExpression(call.args[1], dest, call.lines);
    }
    EmitOp(call.row.form, call.dest, a, b);
    return call.dest;
}
