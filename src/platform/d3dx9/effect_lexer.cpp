/*
 * Splits effect text into names, numbers and single punctuation characters, tracking the line
 * number for error messages. Tokens are scanned on demand with one token of lookahead: Peek keeps
 * the token it scans, and Next hands that one out before scanning further. RawBlock shares the
 * same position and line count but bypasses the tokens, returning the text up to a closing brace
 * untouched. It must therefore not be called while a peeked token is waiting. Faults in the text
 * are thrown as EffectSyntaxError with the line.
 */
#include "platform/d3dx9/effect_lexer.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace effect {
namespace {

bool IsNameStart(char c) {
    // The cast matters: passing a negative char to the ctype functions is undefined.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

// The whole text is checked for NUL up front, with a line count of its own, so the scanning
// functions need not watch for it.
EffectLexer::EffectLexer(std::string_view text) : text_(text) {
    int line = 1;
    for (char c : text) {
        if (c == '\0') throw EffectSyntaxError{line, "NUL character inside the effect text"};
        if (c == '\n') ++line;
    }
}

// Repeated calls return the same token until Next takes it. The reference is to a member that a
// later Peek overwrites, so copy what must last.
const EffectToken& EffectLexer::Peek() {
    if (!peeked_) {
        peek_ = Scan();
        peeked_ = true;
    }
    return peek_;
}

EffectToken EffectLexer::Next() {
    if (peeked_) {
        peeked_ = false;
        return peek_;
    }
    return Scan();
}

void EffectLexer::SkipBlanksAndComments() {
    while (position_ < text_.size()) {
        const char c = text_[position_];
        // Tested before isspace, which would also accept a newline and skip it without counting
        // the line.
        if (c == '\n') {
            ++line_;
            ++position_;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++position_;
        } else if (c == '/' && position_ + 1 < text_.size() && text_[position_ + 1] == '/') {
            while (position_ < text_.size() && text_[position_] != '\n') ++position_;
        } else if (c == '/' && position_ + 1 < text_.size() && text_[position_ + 1] == '*') {
            // The error names the line where the comment opens, not the end of the text.
            const int start = line_;
            position_ += 2;
            while (position_ + 1 < text_.size() &&
                   !(text_[position_] == '*' && text_[position_ + 1] == '/')) {
                if (text_[position_] == '\n') ++line_;
                ++position_;
            }
            // The loop stops either on a closing pair, which needs two characters, or with fewer
            // than two left, which means no close was found.
            if (position_ + 1 >= text_.size())
                throw EffectSyntaxError{start, "unterminated comment"};
            position_ += 2;
        } else {
            return;
        }
    }
}

EffectToken EffectLexer::Scan() {
    SkipBlanksAndComments();
    EffectToken token;
    token.line = line_;
    // At the end the token has its default kind, empty text and the current line; further calls
    // give the same again.
    if (position_ >= text_.size()) return token;
    const size_t start = position_;
    const char c = text_[position_];
    if (IsNameStart(c)) {
        while (position_ < text_.size() && IsNameChar(text_[position_])) ++position_;
        token.kind = EffectTokenKind::Name;
    } else if (IsDigit(c) ||
               (c == '.' && position_ + 1 < text_.size() && IsDigit(text_[position_ + 1]))) {
        // Digits, letters and dots up to the next separator; the parser reads the value.
        while (position_ < text_.size() &&
               (IsNameChar(text_[position_]) || text_[position_] == '.' ||
                ((text_[position_] == '-' || text_[position_] == '+') &&
                 (text_[position_ - 1] == 'e' || text_[position_ - 1] == 'E') &&
                 !(position_ - start >= 2 && text_[start + 1] == 'x')))) {
            // A sign belongs to the number only right after e or E, so 1e-3 is one token while 1-3
            // is three. In 0x1e-3 the e is a hex digit, so the token ends there as 0x1e. The look
            // back is within bounds because the first character is a digit or a dot.
            ++position_;
        }
        token.kind = EffectTokenKind::Number;
    } else if (std::string_view("{}()[]<>=;,-|").find(c) != std::string_view::npos) {
        ++position_;
        // One character per token, and a minus is separate: -5 arrives as "-" and "5".
        token.kind = EffectTokenKind::Punctuation;
    } else {
        const unsigned char byte = static_cast<unsigned char>(c);
        throw EffectSyntaxError{line_, std::isprint(byte)
                                           ? std::string("unexpected character '") + c + "'"
                                           : "unexpected character code " + std::to_string(byte)};
    }
    token.text = std::string(text_.substr(start, position_ - start));
    return token;
}

// Expects the opening brace to be consumed already and consumes the closing one without returning
// it. Comments stay in the returned text, but braces inside them do not end the block; there is no
// nesting, so the first other brace does. With semicolonComments a brace after ';' on the same
// line is skipped as well.
std::string_view EffectLexer::RawBlock(bool semicolonComments, int& startLine) {
    // After a Peek the position is already behind that token, so the block would lose its
    // beginning.
    if (peeked_) throw EffectSyntaxError{line_, "internal: raw block after a peeked token"};
    startLine = line_;
    const size_t start = position_;
    while (position_ < text_.size()) {
        const char c = text_[position_];
        const bool lineComment =
            (semicolonComments && c == ';') ||
            (c == '/' && position_ + 1 < text_.size() && text_[position_ + 1] == '/');
        if (c == '}') {
            const std::string_view block = text_.substr(start, position_ - start);
            ++position_;
            return block;
        }
        if (lineComment) {
            while (position_ < text_.size() && text_[position_] != '\n') ++position_;
            // The newline is left in place, so the next round counts it.
            continue;
        }
        if (c == '/' && position_ + 1 < text_.size() && text_[position_ + 1] == '*') {
            position_ += 2;
            while (position_ + 1 < text_.size() &&
                   !(text_[position_] == '*' && text_[position_ + 1] == '/')) {
                if (text_[position_] == '\n') ++line_;
                ++position_;
            }
            // The clamp handles a comment that is never closed: the position lands on the end, the
            // loop stops, and the missing brace is reported.
            position_ = std::min(position_ + 2, text_.size());
            continue;
        }
        if (c == '\n') ++line_;
        ++position_;
    }
    throw EffectSyntaxError{startLine, "missing '}' at the end of a block"};
}

// Accepts the whole text or nothing: 0x1F gives 31 and 010 gives 10, while 12ab, -1, an empty text
// and 4294967296 give nullopt. A bare 0x is too short for hex, so it is read as decimal and fails
// at the x.
std::optional<uint32_t> EffectInteger(std::string_view text) {
    uint32_t value = 0;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // from_chars does not accept a 0x prefix itself, so it is stepped over.
    const char* begin = text.data() + (hex ? 2 : 0);
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace effect
