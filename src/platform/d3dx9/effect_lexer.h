// Tokens of effect text: names, numbers (decimal with an optional f suffix, or hex),
// and the punctuation { } ( ) [ ] < > = ; , - |. Comments ("//" and "/* */") are skipped.
// Shader and declaration blocks are taken as raw text up to their closing brace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace effect {

enum class EffectTokenKind { Name, Number, Punctuation, End };

struct EffectToken {
    EffectTokenKind kind = EffectTokenKind::End;
    std::string text;
    int line = 0;
};

// A failure of the text at a line; the lexer and the parser throw it.
struct EffectSyntaxError {
    int line;
    std::string reason;
};

// The value of a number token's text that is an integer: decimal, or hex after
// "0x", within 32 bits. Nothing for other text (a float, a name, an overflow).
std::optional<uint32_t> EffectInteger(std::string_view text);

class EffectLexer {
public:
    explicit EffectLexer(std::string_view text);

    const EffectToken& Peek();
    EffectToken Next();

    // The raw text after an opening brace already read, up to (not including) the
    // matching closing brace, which is consumed. In asm blocks ';' starts a comment
    // (a '}' in it does not close the block); in decl blocks it separates entries.
    std::string_view RawBlock(bool semicolonComments, int& startLine);

private:
    EffectToken Scan();
    void SkipBlanksAndComments();

    std::string_view text_;
    size_t position_ = 0;
    int line_ = 1;
    bool peeked_ = false;
    EffectToken peek_;
};

}  // namespace effect
