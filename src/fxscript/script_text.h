// Text utilities of the effect-script compiler and the work buffers they fill.
//
// The compiler keeps no token stream and no syntax tree: scripts, statements and
// expressions stay text, and every stage cuts them with these functions. The
// readers return fixed global buffers instead of allocating; a result stays valid
// only until the next call that fills the same buffer.
//
// Every copy is checked against its buffer. A reader whose item does not fit
// returns null, moves its cursor past the item (so reading can go on) and sets
// g_lastReadTooLong; a null result with the flag clear means the text has ended.
// The scratch pool never hands out a string past its end: once it is exhausted,
// or a text did not fit a scratch string, ScratchPoolFailed() stays true until
// ResetScratchPool(), and the statement being compiled is in error.
#pragma once

#include <cstdint>

constexpr std::int32_t kTokenCapacity = 1024;    // words, statements, fields
constexpr std::int32_t kBracketCapacity = 4100;  // contents of a bracket group
constexpr std::int32_t kScratchStringCount = 1024;
constexpr std::int32_t kScratchStringLength = 64;

extern char g_tokenBuffer[kTokenCapacity];
extern char g_bracketBuffer[kBracketCapacity];
extern float g_parsedFloats[4];
extern char ScratchStringPool[kScratchStringCount][kScratchStringLength];
extern std::int32_t g_scratchCount;

// Set by each reader and group extractor: its item did not fit its buffer.
extern bool g_lastReadTooLong;

// The next word separated by spaces, tabs and line feeds. A carriage return is
// part of the word. Null at the end of the text; the empty word when only
// separators were left.
char* NextToken(const char* text, std::int32_t& cursor);
// The text up to the next ";" (consumed) or the end, nothing skipped or stripped.
char* NextStatement(const char* text, std::int32_t& cursor);
// The text up to the next delimiter (consumed) or the end.
char* NextField(const char* text, std::int32_t& cursor, char delimiter);

// Up to four comma-separated numbers into g_parsedFloats; missing or unreadable
// components are 0.
float* ParseFloat4(const char* text);

// Contents of the first "(" ... ")" (or "[" ... "]") group with its nesting
// matched; null when there is no opening bracket, it does not close, or the
// contents do not fit g_bracketBuffer (g_lastReadTooLong).
char* ParenContents(const char* text);
char* BracketContents(const char* text);

void StripBlanks(char* text);        // removes spaces, tabs, carriage returns, line feeds
void ToUpperInPlace(char* text);     // a-z to A-Z, nothing else changes
bool IsAllDigits(const char* text);  // true for the empty text
std::int32_t IndexOfChar(const char* text, char c);  // -1 when absent
bool StartsWith(const char* a, const char* b);
bool HasPrefix(const char* a, const char* b);
bool PrefixEquals(const char* a, const char* b);
bool ContainsText(const char* a, const char* b);        // false when a is empty
bool ContainsPrefixText(const char* a, const char* b);  // false when a is shorter than b

// "(" minus ")" and "[" minus "]" both total 0, whatever the order.
bool IsBalanced(const char* text);
// The text is one parenthesised group: "(a+b)" is, "(a)*(b)" is not; an
// unclosed "(a" counts as one, as does any text shorter than two characters
// that begins with "(".
bool IsWholeGroup(const char* text);
// A name, swizzle, literal or array element, with one optional leading "-" or
// "1-": none of "+-*/|(^" in the rest.
bool IsSimpleTerm(const char* text);

// Copies length characters from source + start (stopping at the source's end)
// into destination. False, with destination empty, when they do not fit
// capacity; a length of 0 or less gives the empty text.
bool CopySubstring(const char* source, std::int32_t start, std::int32_t length, char* destination,
                   std::int32_t capacity);

// The ARB form of an array operand: "m" gives "m[" and 0, "m[3]" gives "m[" and
// 3, "m[i]" gives "m[A0.x+" and 0. False when the index group does not close or
// the output does not fit.
bool FormatArrayOperand(const char* operand, char* output, std::int32_t capacity,
                        std::int32_t& index);

// The next string of the scratch pool. Past the pool's end it returns a spare
// string and marks the pool failed.
char* AllocScratchString();
// Starts the pool afresh for the next statement and clears its failure mark.
void ResetScratchPool();
// The pool was exhausted, or a text did not fit a scratch string, since the
// last reset.
bool ScratchPoolFailed();
// Formats into a scratch string; on overflow marks the pool failed and leaves
// the empty text.
char* FormatScratchString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "%s", "-%s" or "1-%s" of the text (form 0, 1 or 2) in a new scratch string.
char* MakeOperandForm(const char* text, std::int32_t form);

// A letter or "_", then letters, digits and "_".
bool IsIdentifier(const char* text);

// Heap texts that the compiler owns: allocated with NewText or CopyText and
// released with FreeText (null is fine).
char* NewText(std::int32_t size);
char* CopyText(const char* text);
void FreeText(char* text);
