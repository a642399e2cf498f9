// The one place where an instruction takes the form of its target: a line of
// Direct3D assembly or of an ARB program, or a record of the CPU program.
#include <cstring>

#include "fxscript/builtin_functions.h"
#include "fxscript/cpu_program.h"
#include "fxscript/effect_compiler.h"
#include "fxscript/script_text.h"

// clang-format off
const InstructionForm kInstructionForms[kInstructionRows] = {
    {"mul", "MUL", CPU_MUL},     {"dp3", "DP3", CPU_DP3},    {"dp4", "DP4", kNoRecord},
    {"rsq", "RSQ", CPU_RSQ},     {"rcp", "RCP", CPU_RCP},    {"add", "ADD", CPU_ADD},
    {"sub", "SUB", CPU_SUB},     {"max", "MAX", CPU_MAX},    {"min", "MIN", CPU_MIN},
    {"mov", "MOV", CPU_MOV},     {"sge", "SGE", CPU_SGE},    {"exp", "EX2", CPU_EXP},
    {"log", "LG2", CPU_LOG},     {"expp", "EXP", kNoRecord}, {"mad", "MAD", kNoRecord},
    {"slt", "SLT", CPU_SLT},     {"lit", "LIT", CPU_LIT},    {"m4x4", nullptr, CPU_M4X4},
    {"m3x3", nullptr, CPU_M3X3}, {"mov", "ARL", CPU_MOV},    {"texld", "TEX", kNoRecord},
};
// clang-format on

void EffectScriptCompiler::EmitOp(std::int32_t row, const char* dest, const char* a, const char* b,
                                  const char* c) {
    // The row is used as an index without a check, so the ROW_ values and the order of
    // kInstructionForms have to stay in step.
    EmitOp(kInstructionForms[row], dest, a, b, c);
}

// "op dest,a", "op dest,a,b" or "op dest,a,b,c" into the lines being written.
void EffectScriptCompiler::EmitOp(const InstructionForm& form, const char* dest, const char* a,
                                  const char* b, const char* c) {
    if (targetMode == TARGET_CPU) {
        EmitRecord(form, dest, a, b, c);
        return;
    }
    // Inside CompileExpression the lines go to the list being compiled; with no current list they
    // go straight to the output.
    LineList& lines = currentLines != nullptr ? *currentLines : outputLines;
    const char* mnemonic = targetMode == TARGET_D3D ? form.d3d : form.arb;
    // The m4x4 and m3x3 rows have no ARB mnemonic, so emitting either for that target ends in this
    // report.
    if (mnemonic == nullptr) {
        errors.Report("Error: \"%s\" has no form in the target's language", form.d3d);
        return;
    }
    // The sources are tested from the last, so a caller that passes c must pass b as well.
    if (c != nullptr) {
        EmitFormattedLine(lines, "%s %s,%s,%s,%s", mnemonic, dest, a, b, c);
    } else if (b != nullptr) {
        EmitFormattedLine(lines, "%s %s,%s,%s", mnemonic, dest, a, b);
    } else {
        EmitFormattedLine(lines, "%s %s,%s", mnemonic, dest, a);
    }
}

// A record has no source modifiers: a negated source is first negated into a
// temporary (0 minus it), and the complement has no form at all.
char* EffectScriptCompiler::RecordSource(const char* source) {
    // A missing second source stays null, which marks a one-source record.
    if (source == nullptr) return nullptr;
    // Both spellings are caught: "1-" as in the script and "1 - " as ResolveOperand writes it for
    // a direct register.
    if (source[0] == '1' && (source[1] == '-' || source[1] == ' ')) {
        return Refuse("Error: the CPU target has no complement \"%s\"", source);
    }
    if (source[0] != '-') return FormatScratchString("%s", source);
    char* zero = CompilerConstant("trigo_cst");
    char* t = NewTemporary();
    // "-r2" becomes a sub of r2 from the zero constant into a new temporary. This calls back into
    // EmitRecord, but each round strips one sign, so it ends.
    EmitRecord(kInstructionForms[ROW_SUB], t, FormatScratchString("%s.x", zero), source + 1,
               nullptr);
    return t;
}

void EffectScriptCompiler::EmitRecord(const InstructionForm& form, const char* dest, const char* a,
                                      const char* b, const char* c) {
    const char* name = form.d3d != nullptr ? form.d3d : "";
    // dp4, expp, mad and texld have no record, and a record holds at most two sources. Products
    // that need mad elsewhere must take another path for this target, as the cross product does.
    if (form.cpu == kNoRecord || c != nullptr) {
        errors.Report("Error: the CPU target has no record for \"%s\"", name);
        return;
    }
    if (currentCpuProgram == nullptr) {
        errors.Report("Error: no CPU program to record \"%s\" in", name);
        return;
    }
    // Resolving the sources may append a negation record, so it has to happen before the
    // instruction that reads the result is appended.
    char* first = RecordSource(a);
    char* second = RecordSource(b);
    // A refused source must not reach Append; an earlier failure of the script stops the record
    // too.
    if (errors.scriptFailed) return;
    CpuAppendResult result = currentCpuProgram->Append(form.cpu, dest, first, second);
    if (result != CPU_APPENDED) {
        // kNoRecord was turned away above, so form.cpu is a real operation when it indexes the
        // table.
        errors.Report("Error: the CPU program cannot hold (%s, %s, %s%s%s): %s",
                      CpuOpTable[form.cpu].name, dest, first, second != nullptr ? ", " : "",
                      second != nullptr ? second : "", CpuAppendMessage(result));
    }
}

// Goes to the CPU record without looking at targetMode, so it belongs on CPU paths only. The
// built-in's own name is passed as the form's name, so that errors show the name of the call.
void EffectScriptCompiler::EmitCallRecord(const BuiltinCall& call, const char* dest, const char* a,
                                          const char* b) {
    EmitRecord(InstructionForm{call.row.name, nullptr, call.row.form.cpu}, dest, a, b, nullptr);
}
