// The built-in functions of the expression language and the mnemonic pairs
// their lines are printed with.
#pragma once

#include <cstdint>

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

extern const char* const kBuiltinNames[kBuiltinCount];

// Rows of the mnemonic pair table: the D3D mnemonic and its ARB counterpart.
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
};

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
