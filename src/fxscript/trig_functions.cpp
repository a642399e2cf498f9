// The trigonometric built-ins as straight-line polynomial programs over the
// compiler's own constants:
//   trigo_mod  (pi, 1/(2 pi), 2 pi, 3 pi/2)   M
//   trigo_cst  (0, pi/2, 1, pi)                K
//   trigo_cst2 (1/6, 1/120, 1/5040, 0.5)       K2
//   trigo_cst3 (1/3, 2/15, 17/315, 0.1)        K3
//   trigo_cst4 (-1/3, 1/5, -1/7, 0.25)         K4
//   trigo_cst5 (1/6, 3/40, 5/112, 0)           K5, declared for scripts that
//                                               call asin or acos
// sin, cos and tan wrap their argument into [-pi, pi) first; atan, asin and
// acos evaluate their series as they are, which holds near zero.
#include <cstring>

#include "fxscript/builtin_functions.h"
#include "fxscript/effect_compiler.h"
#include "fxscript/script_text.h"

char* EffectScriptCompiler::CompileTrigonometricCall(const BuiltinCall& call) {
    const std::int32_t builtin = call.builtin;
    const char* destination = call.dest;
    char* x = nullptr;
    EvaluateArguments(call, &x);
    if (targetMode == TARGET_CPU) {
        EmitCallRecord(call, destination, x);
        return FormatScratchString("%s", destination);
    }
    char* xs = SelectionOf(x)[0] != '\0' ? x : FormatScratchString("%s.x", x);
    // A destination without a selection gets the result in x, then in all four.
    bool swizzled = SelectionOf(destination)[0] != '\0';
    char* last = swizzled ? FormatScratchString("%s", destination)
                          : FormatScratchString("%s.x", destination);
    char* m = CompilerConstant("trigo_mod");
    char* k = CompilerConstant("trigo_cst");
    if (errors.scriptFailed) return FormatScratchString("%s", "");

    auto c = [](const char* reg, char component) {
        return FormatScratchString("%s.%c", reg, component);
    };
    auto op = [&](std::int32_t row, const char* d, const char* a, const char* b) {
        EmitOp(row, d, a, b);
    };
    auto mad = [&](const char* d, const char* a, const char* b, const char* e) {
        EmitOp(ROW_MAD, d, a, b, e);
    };
    // The wrap reads the argument beside trigo_mod: a constant argument is moved
    // out first, since one instruction reads one constant register.
    auto wrapSource = [&](const char* t) -> const char* {
        if (!IsConstantRegister(xs) || SameRegister(xs, m)) return xs;
        op(ROW_MOV, c(t, 'x'), xs, nullptr);
        return c(t, 'x');
    };

    switch (builtin) {
        case BUILTIN_SIN:
        case BUILTIN_COS: {
            char* t1 = FormatScratchString("r%d", AllocTemp());
            char* t2 = FormatScratchString("r%d", AllocTemp());
            char* k2 = CompilerConstant("trigo_cst2");
            if (errors.scriptFailed) return FormatScratchString("%s", "");
            const char* source = wrapSource(t2);
            // cos(x) is sin(x + pi/2): x + 3 pi/2 wraps like (x + pi/2) + pi.
            op(ROW_ADD, c(t2, 'x'), source, c(m, builtin == BUILTIN_SIN ? 'x' : 'w'));
            op(ROW_MUL, c(t2, 'x'), c(t2, 'x'), c(m, 'y'));
            op(ROW_EXPP, c(t1, 'y'), c(t2, 'x'), nullptr);
            mad(c(t2, 'w'), c(t1, 'y'), c(m, 'z'),
                FormatScratchString("-%s.x", m));  // a in [-pi, pi)
            op(ROW_SGE, c(t2, 'x'), c(t2, 'w'), c(k, 'x'));
            op(ROW_ADD, c(t1, 'y'), c(k, 'z'), FormatScratchString("-%s.x", t2));
            op(ROW_MUL, c(t1, 'x'), c(t2, 'w'), c(t2, 'x'));
            mad(c(t1, 'x'), FormatScratchString("-%s.w", t2), c(t1, 'y'), c(t1, 'x'));  // |a|
            op(ROW_SGE, c(t1, 'y'), c(t1, 'x'), c(k, 'y'));
            op(ROW_ADD, c(t1, 'z'), c(k, 'w'), FormatScratchString("-%s.x", t1));
            op(ROW_ADD, c(t1, 'w'), c(k, 'z'), FormatScratchString("-%s.y", t1));
            op(ROW_MUL, c(t2, 'y'), c(t1, 'x'), c(t1, 'w'));
            mad(c(t2, 'y'), c(t1, 'z'), c(t1, 'y'), c(t2, 'y'));  // y: |a| folded into [0, pi/2]
            op(ROW_SLT, c(t2, 'z'), c(t2, 'w'), c(k, 'x'));
            op(ROW_ADD, c(t2, 'x'), c(t2, 'x'), FormatScratchString("-%s.z", t2));  // sign of a
            op(ROW_MUL, c(t1, 'x'), c(t2, 'y'), c(t2, 'y'));
            op(ROW_MUL, c(t1, 'y'), c(t1, 'x'), c(t2, 'y'));
            op(ROW_MUL, c(t1, 'z'), c(t1, 'x'), c(t1, 'y'));
            mad(c(t1, 'x'), FormatScratchString("-%s.y", t1), c(k2, 'x'), c(t2, 'y'));
            mad(c(t1, 'x'), c(t1, 'z'), c(k2, 'y'), c(t1, 'x'));
            op(ROW_MUL, last, c(t2, 'x'), c(t1, 'x'));
            break;
        }
        case BUILTIN_TAN: {
            char* t = FormatScratchString("r%d", AllocTemp());
            char* k3 = CompilerConstant("trigo_cst3");
            if (errors.scriptFailed) return FormatScratchString("%s", "");
            const char* source = wrapSource(t);
            op(ROW_ADD, c(t, 'x'), source, c(m, 'x'));
            op(ROW_MUL, c(t, 'x'), c(t, 'x'), c(m, 'y'));
            op(ROW_EXPP, c(t, 'y'), c(t, 'x'), nullptr);
            mad(c(t, 'x'), c(t, 'y'), c(m, 'z'), FormatScratchString("-%s.x", m));
            op(ROW_MUL, c(t, 'y'), c(t, 'x'), c(t, 'x'));
            op(ROW_MUL, c(t, 'z'), c(t, 'y'), c(t, 'x'));
            op(ROW_MUL, c(t, 'w'), c(t, 'z'), c(t, 'y'));
            op(ROW_MUL, c(t, 'y'), c(t, 'w'), c(t, 'y'));
            mad(c(t, 'x'), c(k3, 'x'), c(t, 'z'), c(t, 'x'));
            mad(c(t, 'x'), c(k3, 'y'), c(t, 'w'), c(t, 'x'));
            mad(last, c(k3, 'z'), c(t, 'y'), c(t, 'x'));
            break;
        }
        case BUILTIN_ATAN:
        case BUILTIN_ASIN:
        case BUILTIN_ACOS: {
            char* t = FormatScratchString("r%d", AllocTemp());
            // atan: x - x^3/3 + x^5/5 - x^7/7; asin: x + x^3/6 + 3x^5/40 + 5x^7/112.
            char* series = CompilerConstant(builtin == BUILTIN_ATAN ? "trigo_cst4" : "trigo_cst5");
            if (errors.scriptFailed) return FormatScratchString("%s", "");
            op(ROW_MOV, c(t, 'x'), xs, nullptr);
            op(ROW_MUL, c(t, 'y'), c(t, 'x'), c(t, 'x'));
            op(ROW_MUL, c(t, 'z'), c(t, 'y'), c(t, 'x'));
            op(ROW_MUL, c(t, 'w'), c(t, 'z'), c(t, 'y'));
            op(ROW_MUL, c(t, 'y'), c(t, 'w'), c(t, 'y'));
            mad(c(t, 'x'), c(series, 'x'), c(t, 'z'), c(t, 'x'));
            mad(c(t, 'x'), c(series, 'y'), c(t, 'w'), c(t, 'x'));
            if (builtin == BUILTIN_ACOS) {
                // acos(x) = pi/2 - asin(x).
                mad(c(t, 'x'), c(series, 'z'), c(t, 'y'), c(t, 'x'));
                op(ROW_ADD, last, c(k, 'y'), FormatScratchString("-%s.x", t));
            } else {
                mad(last, c(series, 'z'), c(t, 'y'), c(t, 'x'));
            }
            break;
        }
        default:
            break;
    }
    if (!swizzled) {
        EmitOp(ROW_MOV, FormatScratchString("%s.yzw", destination),
               FormatScratchString("%s.x", destination));
    }
    return FormatScratchString("%s", destination);
}
