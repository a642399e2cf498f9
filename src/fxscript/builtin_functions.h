// The built-in functions of the expression language, the table that says how
// each is compiled, and the instruction forms every generator prints with.
#pragma once

#include <cstdint>

#include "fxscript/compiler_lists.h"
#include "fxscript/cpu_operations.h"

// In the order the names are listed; a call matches one name exactly.
enum BuiltinFunction : std::int32_t {
    BUILTIN_PHASE,
    BUILTIN_SAMPLE,
    BUILTIN_MUL_X2,
    BUILTIN_MUL_X4,
    BUILTIN_MUL_SAT,
    BUILTIN_MUL,
    BUILTIN_DOT_SAT,
    BUILTIN_DOTOFBX2,
    BUILTIN_DOTBX2,
    BUILTIN_DOT,
    BUILTIN_LERP,
    BUILTIN_LERP_SAT,
    BUILTIN_COORD,
    BUILTIN_RSQ,
    BUILTIN_NORMALISE,
    BUILTIN_NORME,
    BUILTIN_INV,
    BUILTIN_RCP,
    BUILTIN_LIT,
    BUILTIN_LOG2,
    BUILTIN_EXP2,
    BUILTIN_ABS,
    BUILTIN_TGT,
    BUILTIN_FLOOR,
    BUILTIN_ATAN,
    BUILTIN_TAN,
    BUILTIN_ASIN,
    BUILTIN_SIN,
    BUILTIN_ACOS,
    BUILTIN_COS,
    BUILTIN_INTERPOLATION,
    BUILTIN_NORMAL_INTERPOLATION,
    BUILTIN_MAX,
    BUILTIN_EQUATION,
    BUILTIN_PLANE,
    BUILTIN_MIN,
    BUILTIN_SGE,
    BUILTIN_SLT,
    kBuiltinCount,
};

// How a built-in evaluates its arguments.
enum ArgumentMode : std::int32_t {
    ARGS_NONE,         // phase has none
    ARGS_OPERANDS,     // resolved as operands, never compiled
    ARGS_DESTINATION,  // a compiled argument goes into the call's destination
    ARGS_TEMPORARIES,  // a compiled argument goes into a temporary of its own
};

// The forms of one instruction in each target: its Direct3D and its ARB
// mnemonic (null where the target has no such instruction) and the CpuOpcode
// of its CPU record (kNoRecord where a vertex program has none).
constexpr std::int32_t kNoRecord = -1;
struct InstructionForm {
    const char* d3d;
    const char* arb;
    std::int32_t cpu;
};

class EffectScriptCompiler;
struct BuiltinCall;
using BuiltinHelper = char* (EffectScriptCompiler::*)(const BuiltinCall& call);

// One built-in: its name, how many arguments it takes and how it evaluates
// them, the instruction it writes, whether its lines read their destination
// back, and the helper of its family.
struct BuiltinRow {
    const char* name;
    std::int32_t arity;
    ArgumentMode mode;
    InstructionForm form;
    bool readsDestination;
    BuiltinHelper helper;
};
extern const BuiltinRow kBuiltins[kBuiltinCount];

// A call as the helpers see it: its row, its argument texts and the register
// its value goes to (a temporary when that is an output the helper reads back).
struct BuiltinCall {
    BuiltinFunction builtin;
    const BuiltinRow& row;
    const char* text;
    char* const* args;
    char* dest;
    LineList& lines;
};

// Rows of the instruction table: the 17 mnemonic pairs that every generator
// shares, then the instructions of the built-ins and matrix products.
enum MnemonicRow : std::int32_t {
    ROW_MUL = 0,
    ROW_DP3,
    ROW_DP4,
    ROW_RSQ,
    ROW_RCP,
    ROW_ADD,
    ROW_SUB,
    ROW_MAX,
    ROW_MIN,
    ROW_MOV,
    ROW_SGE,
    ROW_EXP,
    ROW_LOG,
    ROW_EXPP,
    ROW_MAD,
    ROW_SLT,
    ROW_LIT,
    ROW_M4X4,
    ROW_M3X3,
    ROW_ADDRESS,  // the address register's load
    ROW_TEXLD,
    kInstructionRows,
};
extern const InstructionForm kInstructionForms[kInstructionRows];

// Register texts as the built-ins take them apart. A register text is an
// optional sign ("-", "1-" or "1 - "), a register (with an index in brackets)
// and an optional selection.
//
// The selection with its ".", or the empty text.
const char* SelectionOf(const char* reg);
// Same register, whatever the sign and selection.
bool SameRegister(const char* a, const char* b);
// A vertex shader output (or an ARB result), which can be written, never read.
bool IsOutputRegister(const char* reg);
// A constant register ("c12", "c[3+a0.x]") or an input register ("v3").
bool IsConstantRegister(const char* reg);
bool IsInputRegister(const char* reg);
