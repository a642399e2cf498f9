// Lowering of "if(...){...}else{...}": the shader targets have no branches, so
// every conditional becomes two comparisons that set the select register
// "ifelse" and one select statement per assigned variable.
#pragma once

#include <cstdint>

#include "engine/engine_list.h"
#include "fxscript/script_errors.h"

constexpr std::int32_t kConditionLength = 511;
constexpr std::int32_t kBlockLength = 2047;
constexpr std::int32_t kBranchStatementLength = 1023;
constexpr std::int32_t kBranchNameLength = 511;
constexpr std::int32_t kLoweredLineLength = 2047;
constexpr std::int32_t kSectionTextLength = 65535;

// One variable that a conditional assigns, with the right-hand sides of its last
// assignment in each block (null where the block does not assign it). The node
// owns both texts.
struct BranchAssignment {
    BranchAssignment() = default;
    BranchAssignment(const BranchAssignment&) = delete;
    BranchAssignment& operator=(const BranchAssignment&) = delete;
    ~BranchAssignment();

    char* thenText = nullptr;
    char* elseText = nullptr;
    char name[512] = {};
};
using BranchList = EngineShortList<BranchAssignment>;

// Records an assignment "name=rhs" of a then-block (thenBlock true) or an
// else-block; a later assignment of the same variable in the same block
// replaces the earlier right-hand side. The statement must hold "=".
void RecordBranchAssignment(const char* statement, BranchList& list, bool thenBlock);

// The ";"-terminated statements of a section, one per line (each followed by a
// line feed), with every conditional replaced by its select statements. A
// conditional is a statement that begins with "if(", and its else-block the
// "else{" right after the then-block's "}". Faults go to the error channel; a
// faulty conditional gives no lines. The caller owns the result.
char* LowerConditionals(const char* text, ScriptErrorChannel& errors);
