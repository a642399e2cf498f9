// Splitters of expression text.
#pragma once

#include <cstdint>

// Splits at the first top-level "-" or "+" whose halves are both balanced: 1
// for "-", 2 for "+", 0 when nothing splits. A sign at the start, or right
// after an operator or a comma, is unary and never splits: "-x" gives 0,
// "a*-b+c" splits at the "+". The halves are scratch strings.
std::int32_t SplitAddSub(const char* expression, char*& left, char*& right);

// Splits at top-level commas into scratch strings and returns the count; at
// most capacity fields are stored, and the count says how many there were.
// "f(a,b),c" gives "f(a,b)" and "c"; "a,,b" gives three fields, "a," one, and
// the empty text none.
std::int32_t SplitArguments(const char* text, char** out, std::int32_t capacity);

// A direct temporary register "r0" to "r11" with an optional selection: its
// number, or -1.
std::int32_t DirectRegisterNumber(const char* text);
// The text begins like a register ("r" and a digit) but is none of r0 to r11.
bool LooksLikeBadRegister(const char* text);

// An operand may stand here: an optional "-" or "1-", then no operator outside
// an index ("m[i+1]" is one operand).
bool IsOperandText(const char* text);
