/*
 * Splits script text into words, fields, statements and bracketed groups, and supplies the text
 * tests, number reading and heap copies that the parser builds on. The readers move a cursor past
 * what they read and return a pointer into one shared buffer, so a result lasts until the next
 * read. On null, g_lastReadTooLong tells an overlong piece from the end of the text. Operand
 * strings come from a fixed pool instead, which ResetScratchPool makes available again.
 */
#include "fxscript/script_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

char g_tokenBuffer[kTokenCapacity];
char g_bracketBuffer[kBracketCapacity];
float g_parsedFloats[4];
char ScratchStringPool[kScratchStringCount][kScratchStringLength];
std::int32_t g_scratchCount = 0;
bool g_lastReadTooLong = false;

namespace {

// Handed out once the pool is exhausted, so that no caller writes past the pool.
char g_scratchSpare[kScratchStringLength];
// Stays set until ResetScratchPool, so a caller can build many strings and test once at the end.
bool g_scratchFailed = false;

// A carriage return is no separator: with "\r\n" line ends a word keeps it until StripBlanks.
bool IsWordSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Copies [start, start + length) of text into the token buffer, or reports that
// it does not fit.
char* TakeToken(const char* text, std::int32_t start, std::int32_t length) {
    if (length >= kTokenCapacity) {
        g_lastReadTooLong = true;
        g_tokenBuffer[0] = '\0';
        return nullptr;
    }
    std::memcpy(g_tokenBuffer, text + start, static_cast<std::size_t>(length));
    g_tokenBuffer[length] = '\0';
    return g_tokenBuffer;
}

// Copies what lies between the first opener and its matching close, so nested pairs stay inside:
// "f(a(b)c)d" gives "a(b)c". Null when there is no opener or it is not closed; g_lastReadTooLong
// tells these from a group that is too long.
char* GroupContents(const char* text, char open, char close) {
    g_lastReadTooLong = false;
    const char* start = std::strchr(text, open);
    if (start == nullptr) return nullptr;
    std::int32_t depth = 1;
    const char* at = start + 1;
    for (; *at != '\0'; ++at) {
        if (*at == open) ++depth;
        if (*at == close && --depth == 0) break;
    }
    if (*at == '\0') return nullptr;
    std::size_t length = static_cast<std::size_t>(at - start - 1);
    if (length >= static_cast<std::size_t>(kBracketCapacity)) {
        g_lastReadTooLong = true;
        return nullptr;
    }
    std::memcpy(g_bracketBuffer, start + 1, length);
    g_bracketBuffer[length] = '\0';
    return g_bracketBuffer;
}

}  // namespace

// Skips leading separators and one after the word: "AB CD" gives "AB" with cursor 3, then "CD"
// with cursor 5. Two or more separators at the end give one empty word before null.
char* NextToken(const char* text, std::int32_t& cursor) {
    g_lastReadTooLong = false;
    if (text[cursor] == '\0') return nullptr;
    std::int32_t at = cursor;
    while (IsWordSeparator(text[at])) ++at;
    std::int32_t start = at;
    while (text[at] != '\0' && !IsWordSeparator(text[at])) ++at;
    cursor = text[at] == '\0' ? at : at + 1;
    return TakeToken(text, start, at - start);
}

// Blanks are kept and empty fields count: "1,,3" gives "1", an empty field and "3". A delimiter at
// the very end adds no empty field after it.
char* NextField(const char* text, std::int32_t& cursor, char delimiter) {
    g_lastReadTooLong = false;
    if (text[cursor] == '\0') return nullptr;
    std::int32_t start = cursor;
    std::int32_t at = cursor;
    while (text[at] != '\0' && text[at] != delimiter) ++at;
    cursor = text[at] == '\0' ? at : at + 1;
    return TakeToken(text, start, at - start);
}

char* NextStatement(const char* text, std::int32_t& cursor) {
    return NextField(text, cursor, ';');
}

// "1,,3" gives 1, 0, 3, 0: each field keeps its place, one that does not start with a number
// counts as 0, and fields after the fourth are not read.
float* ParseFloat4(const char* text) {
    for (float& value : g_parsedFloats) value = 0.0f;
    std::int32_t cursor = 0;
    for (float& value : g_parsedFloats) {
        char* field = NextField(text, cursor, ',');
        if (field == nullptr) {
            if (g_lastReadTooLong) continue;  // an unreadable field stays 0
            break;
        }
        float scanned = 0.0f;
        if (std::sscanf(field, "%f", &scanned) == 1) value = scanned;
    }
    return g_parsedFloats;
}

char* ParenContents(const char* text) {
    return GroupContents(text, '(', ')');
}
char* BracketContents(const char* text) {
    return GroupContents(text, '[', ']');
}

void StripBlanks(char* text) {
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
        if (*in != ' ' && *in != '\t' && *in != '\r' && *in != '\n') *out++ = *in;
    }
    *out = '\0';
}

void ToUpperInPlace(char* text) {
    for (; *text != '\0'; ++text) {
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
    }
}

// True for empty text, so a caller that needs a number tests for that itself.
bool IsAllDigits(const char* text) {
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return false;
    }
    return true;
}

std::int32_t IndexOfChar(const char* text, char c) {
    const char* found = std::strchr(text, c);
    return found == nullptr || c == '\0' ? -1 : static_cast<std::int32_t>(found - text);
}

bool StartsWith(const char* a, const char* b) {
    return std::strncmp(a, b, std::strlen(b)) == 0;
}

bool HasPrefix(const char* a, const char* b) {
    return StartsWith(a, b);
}

// Compares the first length-of-b characters of a with b; no copy is needed, so
// no prefix length limits it.
bool PrefixEquals(const char* a, const char* b) {
    return StartsWith(a, b);
}

bool ContainsText(const char* a, const char* b) {
    // An empty a contains nothing here, not even an empty b; ContainsPrefixText answers true for
    // that pair.
    if (*a == '\0') return false;
    return std::strstr(a, b) != nullptr;
}

bool ContainsPrefixText(const char* a, const char* b) {
    std::size_t lengthA = std::strlen(a);
    std::size_t lengthB = std::strlen(b);
    if (lengthA < lengthB) return false;
    for (std::size_t at = 0; at + lengthB <= lengthA; ++at) {
        if (PrefixEquals(a + at, b)) return true;
    }
    return false;
}

// Compares totals, not order or nesting: "([)]" passes.
bool IsBalanced(const char* text) {
    std::int64_t parens = 0;
    std::int64_t brackets = 0;
    for (; *text != '\0'; ++text) {
        if (*text == '(') ++parens;
        if (*text == ')') --parens;
        if (*text == '[') ++brackets;
        if (*text == ']') --brackets;
    }
    return parens == 0 && brackets == 0;
}

// Tells whether the first parenthesis closes at the last character: true for "(a+b)", false for
// "(a)+(b)". A group that is not closed counts as whole.
bool IsWholeGroup(const char* text) {
    if (text[0] != '(') return false;
    if (text[1] == '\0') return true;
    std::int32_t depth = 1;
    for (const char* at = text + 1; *at != '\0'; ++at) {
        if (*at == '(') ++depth;
        if (*at == ')' && --depth == 0) return at[1] == '\0';
    }
    return true;
}

// One leading "-" or "1-", the forms MakeOperandForm writes, is allowed: "1-T0" is simple,
// "1-T0*C0" is not.
bool IsSimpleTerm(const char* text) {
    if (text[0] == '-') {
        text += 1;
    } else if (text[0] == '1' && text[1] == '-') {
        text += 2;
    }
    return std::strpbrk(text, "+-*/|(^") == nullptr;
}

// Cuts the range to the source: start 3 and length 5 of "ABCDE" copy "DE". False, with an empty
// destination, when the result and its terminator do not fit. capacity must be at least 1, as a
// terminator is written first.
bool CopySubstring(const char* source, std::int32_t start, std::int32_t length, char* destination,
                   std::int32_t capacity) {
    destination[0] = '\0';
    if (length <= 0) return true;
    std::size_t available = std::strlen(source);
    std::size_t from = start < 0 ? 0 : static_cast<std::size_t>(start);
    if (from > available) from = available;
    std::size_t count = static_cast<std::size_t>(length);
    if (count > available - from) count = available - from;
    if (count >= static_cast<std::size_t>(capacity)) return false;
    std::memcpy(destination, source + from, count);
    destination[count] = '\0';
    return true;
}

// Writes the operand up to its open bracket and returns a constant index apart from it: "C[12]"
// gives "C[" and 12, "C[I]" gives "C[A0.x+" and 0, and "C" gives "C[" and 0.
bool FormatArrayOperand(const char* operand, char* output, std::int32_t capacity,
                        std::int32_t& index) {
    index = 0;
    output[0] = '\0';
    std::int32_t open = IndexOfChar(operand, '[');
    if (open < 0) {
        int written = std::snprintf(output, static_cast<std::size_t>(capacity), "%s[", operand);
        return written >= 0 && written < capacity;
    }
    const char* indexText = BracketContents(operand);
    if (indexText == nullptr) return false;
    bool constant = indexText[0] != '\0' && IsAllDigits(indexText);
    if (constant) {
        // Nine digits, at most 999999999, fit a 32-bit integer; ten might not.
        if (std::strlen(indexText) > 9) return false;
        std::sscanf(indexText, "%d", &index);
    }
    int written = std::snprintf(output, static_cast<std::size_t>(capacity),
                                constant ? "%.*s[" : "%.*s[A0.x+", open, operand);
    if (written < 0 || written >= capacity) {
        output[0] = '\0';
        return false;
    }
    return true;
}

// The string still holds whatever was written there before. With the pool used up, callers share
// the one spare string.
char* AllocScratchString() {
    if (g_scratchCount < 0 || g_scratchCount >= kScratchStringCount) {
        g_scratchFailed = true;
        g_scratchSpare[0] = '\0';
        return g_scratchSpare;
    }
    return ScratchStringPool[g_scratchCount++];
}

void ResetScratchPool() {
    g_scratchCount = 0;
    g_scratchFailed = false;
}

bool ScratchPoolFailed() {
    return g_scratchFailed;
}

char* FormatScratchString(const char* format, ...) {
    char* out = AllocScratchString();
    std::va_list args;
    va_start(args, format);
    int written = std::vsnprintf(out, kScratchStringLength, format, args);
    va_end(args);
    if (written < 0 || written >= kScratchStringLength) {
        g_scratchFailed = true;
        out[0] = '\0';
    }
    return out;
}

// Adds no parentheses: form 1 of "a+b" would be "-a+b", so text must be a single term.
char* MakeOperandForm(const char* text, std::int32_t form) {
    if (form == 1) return FormatScratchString("-%s", text);
    if (form == 2) return FormatScratchString("1-%s", text);
    return FormatScratchString("%s", text);
}

bool IsIdentifier(const char* text) {
    auto isLetter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    if (!isLetter(text[0])) return false;
    for (const char* at = text + 1; *at != '\0'; ++at) {
        if (!isLetter(*at) && !(*at >= '0' && *at <= '9')) return false;
    }
    return true;
}

// size counts the terminator. At least one character is allocated, so that the terminator can be
// written.
char* NewText(std::int32_t size) {
    char* text = new char[static_cast<std::size_t>(size > 0 ? size : 1)];
    text[0] = '\0';
    return text;
}

char* CopyText(const char* text) {
    std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Takes texts from NewText and CopyText. Null is allowed, which SetSection relies on for an empty
// entry.
void FreeText(char* text) {
    delete[] text;
}
