// The record types of the compiler's lists: generated lines, the symbol cache
// and the macro definitions.
#pragma once

#include <cstdint>

#include "engine/engine_list.h"
#include "fxscript/script_types.h"

// One generated line: up to 511 characters and the terminating NUL.
struct ScriptLine {
    char text[kLineLength];
};
using LineList = EngineList<ScriptLine>;

// What a name resolved to.
enum SymbolKind : std::int32_t {
    SYMBOL_CONSTANT = 1,
    SYMBOL_TEMPORARY = 2,
    SYMBOL_INPUT = 3,
    SYMBOL_OUTPUT = 4,
};

struct SymbolCacheEntry {
    std::int32_t kind;
    char registerText[128];  // the register the name stands for, without selection
    std::uint8_t mapped;     // 1 for temporaries, inputs and outputs
    char name[512];          // the script name the entry is keyed by
};
using SymbolCacheList = EngineShortList<SymbolCacheEntry>;

constexpr std::int32_t kMacroNameSize = 1024;
constexpr std::int32_t kMacroParamsSize = 1024;
constexpr std::int32_t kMacroBodySize = 2048;

// One "[MACROS]" definition "name(params){body}".
struct MacroDefinition {
    char name[kMacroNameSize];
    char params[kMacroParamsSize];  // the text between "(" and ")", as written
    char body[kMacroBodySize];      // the body with every ";" turned into a line feed
};
using MacroList = EngineList<MacroDefinition>;

// A script name and the register text it maps to; both point to constant texts
// of the program, never owned by the map.
struct NameMapEntry {
    const char* scriptName;
    const char* targetName;
};
