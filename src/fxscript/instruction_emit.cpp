// The one place where an instruction takes the form of its target: a line of
// Direct3D assembly or of an ARB program.
#include "fxscript/builtin_functions.h"
#include "fxscript/effect_compiler.h"

const InstructionForm kInstructionForms[kInstructionRows] = {
    {"mul", "MUL"},   {"dp3", "DP3"}, {"dp4", "DP4"},    {"rsq", "RSQ"},    {"rcp", "RCP"},
    {"add", "ADD"},   {"sub", "SUB"}, {"max", "MAX"},    {"min", "MIN"},    {"mov", "MOV"},
    {"sge", "SGE"},   {"exp", "EX2"}, {"log", "LG2"},    {"expp", "EXP"},   {"mad", "MAD"},
    {"slt", "SLT"},   {"lit", "LIT"}, {"m4x4", nullptr}, {"m3x3", nullptr}, {"mov", "ARL"},
    {"texld", "TEX"},
};

void EffectScriptCompiler::EmitOp(std::int32_t row, const char* dest, const char* a, const char* b,
                                  const char* c) {
    EmitOp(kInstructionForms[row], dest, a, b, c);
}

// "op dest,a", "op dest,a,b" or "op dest,a,b,c" into the lines being written.
void EffectScriptCompiler::EmitOp(const InstructionForm& form, const char* dest, const char* a,
                                  const char* b, const char* c) {
    LineList& lines = currentLines != nullptr ? *currentLines : outputLines;
    if (targetMode == TARGET_CPU) {
        errors.Report("Error: the CPU target cannot yet record \"%s\"", form.d3d);
        return;
    }
    const char* mnemonic = targetMode == TARGET_D3D ? form.d3d : form.arb;
    if (mnemonic == nullptr) {
        errors.Report("Error: \"%s\" has no form in the target's language", form.d3d);
        return;
    }
    if (c != nullptr) {
        EmitFormattedLine(lines, "%s %s,%s,%s,%s", mnemonic, dest, a, b, c);
    } else if (b != nullptr) {
        EmitFormattedLine(lines, "%s %s,%s,%s", mnemonic, dest, a, b);
    } else {
        EmitFormattedLine(lines, "%s %s,%s", mnemonic, dest, a);
    }
}
