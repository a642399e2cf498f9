// Readers of a statement section and of a line section: from the cursor up to
// the next section header, blanks removed, conditionals lowered.
#pragma once

#include <cstdint>

#include "fxscript/script_errors.h"

// The statements of one statement section, one per line. The header that ends
// the section is seen by its first non-blank character, and the cursor is put
// back before it without reading further. The caller owns the result.
char* GatherSectionStatements(const char* text, std::int32_t& cursor, ScriptErrorChannel& errors);
// The non-empty lines of one section, each taken as a statement, one per line.
char* GatherSectionLines(const char* text, std::int32_t& cursor, ScriptErrorChannel& errors);
