/*
 * Reads shader text in two passes. Lexer first splits the whole text into raw lines of tokens and
 * drops the lines with unreadable characters; TokenizeShader then walks these lines in order,
 * giving directives to Preprocessor and expanding its macros in the others. A macro therefore
 * affects only the lines after its #define, up to an #undef or a new definition. The caller's
 * defines are lexed the same way and entered before the first line. Both classes append to the
 * caller's diagnostics, so errors of the first pass come before those of the second.
 */
#include "platform/shader/shader_lexer.h"

#include <algorithm>
#include <cctype>

namespace shader {
namespace {

// Bounds the tokens of one line after macro expansion, so that macros that double
// each other cannot make a short text expand without limit.
constexpr size_t kMaxTokensPerLine = 1024;

// The cast matters here and in the helpers below: the cctype functions are undefined for negative
// values, which a plain char can hold for bytes above 127.
bool IsWordStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
bool IsAlpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

std::string Lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// One line before macro expansion. For a directive, the '#' itself is not among the tokens, so
// tokens[0] is the directive's name.
struct RawLine {
    int line;
    bool directive;  // began with '#'
    std::vector<Token> tokens;
};

class Lexer {
public:
    Lexer(std::string_view text, Diagnostics& diagnostics)
        : text_(text), diagnostics_(diagnostics) {}

    std::vector<RawLine> Run() {
        std::vector<RawLine> lines;
        while (position_ < text_.size()) {
            // The number is taken before lexing, because a block comment inside the line can move
            // lineNumber_ on.
            RawLine line{lineNumber_, false, {}};
            bool failed = false;
            LexLine(line, failed);
            // A lone '#' is kept although it has no tokens, so that the preprocessor can report
            // it.
            if (!failed && (line.directive || !line.tokens.empty()))
                lines.push_back(std::move(line));
        }
        return lines;
    }

private:
    void Error(int line, std::string reason) {
        diagnostics_.push_back({line, 0, std::move(reason)});
    }

    // Lexes up to and including the next line feed (block comments may carry it over
    // several lines; their tokens all belong to the line they started on).
    void LexLine(RawLine& line, bool& failed) {
        // Stays true until the first token, so '#' opens a directive only at the start of a line,
        // after blanks or comments at most. A second '#' is an unexpected character.
        bool first = true;
        while (position_ < text_.size()) {
            const char c = text_[position_];
            if (c == '\n') {
                ++position_;
                ++lineNumber_;
                return;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++position_;
                continue;
            }
            // Stops in front of the line feed, which the next turn of the loop consumes and
            // counts.
            if (c == ';' || (c == '/' && Peek(1) == '/')) {
                SkipToLineEnd();
                continue;
            }
            if (c == '/' && Peek(1) == '*') {
                SkipBlockComment(line.line);
                continue;
            }
            // This test comes after those for line ends and comments, so a block comment that
            // opens on a bad line is still skipped whole and the line count stays right. It also
            // keeps one bad line from reporting a string of character errors.
            if (failed) {  // the rest of a bad line is skipped
                ++position_;
                continue;
            }
            if (c == '#' && first && !line.directive) {
                line.directive = true;
                ++position_;
                continue;
            }
            first = false;
            if (IsWordStart(c)) {
                LexWord(line);
                // Only #define and #undef are read further; any other directive is
                // refused whole by the preprocessor.
                if (line.directive && line.tokens.size() == 1) {
                    const std::string directive = Lower(line.tokens[0].text);
                    // Without this skip, the quotes in a line such as #include "x" would be
                    // reported as unexpected characters, and the line would be dropped before the
                    // preprocessor could name the directive.
                    if (directive != "define" && directive != "undef") SkipToLineEnd();
                }
            } else if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) {
                LexNumber(line);
            } else if (c == '.') {
                // Numbers such as .5 were taken by the branch above, so only letters can follow
                // here. The text is stored without the dot and in lower case: .XYZ becomes "xyz".
                // Whether the letters form a valid swizzle is not checked.
                ++position_;
                const size_t start = position_;
                while (position_ < text_.size() && IsAlpha(text_[position_])) ++position_;
                if (position_ == start) {
                    Error(line.line, "'.' must be followed by a swizzle or write mask");
                    failed = true;
                } else {
                    line.tokens.push_back(
                        {TokenKind::Swizzle, Lower(text_.substr(start, position_ - start))});
                }
            } else if (c == ',' || c == '+' || c == '-' || c == '[' || c == ']') {
                const TokenKind kind = c == ','   ? TokenKind::Comma
                                       : c == '+' ? TokenKind::Plus
                                       : c == '-' ? TokenKind::Minus
                                       : c == '[' ? TokenKind::LeftBracket
                                                  : TokenKind::RightBracket;
                line.tokens.push_back({kind, std::string(1, c)});
                ++position_;
            } else {
                // As an unsigned char the byte is reported as a number from 0 to 255, never a
                // negative one.
                const unsigned char byte = static_cast<unsigned char>(c);
                if (std::isprint(byte)) {
                    Error(line.line, std::string("unexpected character '") + c + "'");
                } else {
                    Error(line.line, "unexpected character code " + std::to_string(byte));
                }
                failed = true;
                ++position_;
            }
        }
    }

    // Gives '\0' past the end, so callers can look ahead without a bounds check of their own.
    char Peek(size_t offset) const {
        return position_ + offset < text_.size() ? text_[position_ + offset] : '\0';
    }

    void SkipToLineEnd() {
        while (position_ < text_.size() && text_[position_] != '\n') ++position_;
    }

    void SkipBlockComment(int startLine) {
        position_ += 2;
        while (position_ < text_.size()) {
            if (text_[position_] == '*' && Peek(1) == '/') {
                position_ += 2;
                return;
            }
            if (text_[position_] == '\n') ++lineNumber_;
            ++position_;
        }
        Error(startLine, "unterminated comment");
    }

    void LexWord(RawLine& line) {
        const size_t start = position_;
        while (position_ < text_.size() && IsWordChar(text_[position_])) ++position_;
        // The dotted version names (vs.1.1, ps.1.4) are one word.
        const std::string lower = Lower(text_.substr(start, position_ - start));
        // Without this, ps.1.4 would split into the word ps and the numbers .1 and .4. The digit
        // test leaves a name such as vs.x as a word and a swizzle.
        if ((lower == "vs" || lower == "ps") && Peek(0) == '.' && IsDigit(Peek(1))) {
            while (position_ < text_.size() &&
                   (IsDigit(text_[position_]) || text_[position_] == '.')) {
                ++position_;
            }
        }
        line.tokens.push_back(
            {TokenKind::Word, std::string(text_.substr(start, position_ - start))});
    }

    // A sign is never part of the number: -1.5 gives a Minus token and then 1.5. The exponent sign
    // does belong to it, so 1.5e-3f is one token, with its suffix kept in the text.
    void LexNumber(RawLine& line) {
        const size_t start = position_;
        while (position_ < text_.size() && IsDigit(text_[position_])) ++position_;
        if (Peek(0) == '.') {
            ++position_;
            while (position_ < text_.size() && IsDigit(text_[position_])) ++position_;
        }
        // An 'e' counts as an exponent only when a digit follows, directly or after a sign;
        // otherwise it is left to start the next word.
        if ((Peek(0) == 'e' || Peek(0) == 'E') &&
            (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
            position_ += 2;
            while (position_ < text_.size() && IsDigit(text_[position_])) ++position_;
        }
        if (Peek(0) == 'f' || Peek(0) == 'F') ++position_;
        line.tokens.push_back(
            {TokenKind::Number, std::string(text_.substr(start, position_ - start))});
    }

    // A view, so the text must outlive the lexer; the tokens hold their own copies and may outlive
    // both.
    std::string_view text_;
    Diagnostics& diagnostics_;
    size_t position_ = 0;
    int lineNumber_ = 1;
};

struct Macro {
    std::string name;
    std::vector<Token> tokens;
};

// Holds the macros in force at the current line. Lines must be passed in text order, since
// Directive changes the table that Expand reads.
class Preprocessor {
public:
    explicit Preprocessor(Diagnostics& diagnostics) : diagnostics_(diagnostics) {}

    void Define(std::string name, std::vector<Token> tokens) {
        // Removing the old entry first keeps names unique, so a later definition replaces an
        // earlier one without an error.
        Undefine(name);
        macros_.push_back({std::move(name), std::move(tokens)});
    }

    void Undefine(const std::string& name) {
        // Names are compared with case, and removing an unknown name does nothing.
        std::erase_if(macros_, [&](const Macro& macro) { return macro.name == name; });
    }

    // Handles a directive line; one this assembler does not support is an error.
    void Directive(const RawLine& line) {
        if (line.tokens.empty() || line.tokens[0].kind != TokenKind::Word) {
            Error(line.line, "expected a preprocessor directive after '#'");
            return;
        }
        const std::string directive = Lower(line.tokens[0].text);
        if (directive == "define" || directive == "undef") {
            if (line.tokens.size() < 2 || line.tokens[1].kind != TokenKind::Word) {
                Error(line.line, "#" + directive + " needs a macro name");
                return;
            }
            if (directive == "undef") {
                Undefine(line.tokens[1].text);
            } else {
                // The tokens after the name become the body, stored unexpanded, so macros in it
                // are looked up at the time of use. With no body, as in "#define X", the macro
                // expands to nothing.
                Define(line.tokens[1].text, {line.tokens.begin() + 2, line.tokens.end()});
            }
            return;
        }
        Error(line.line, "preprocessor directive #" + directive + " is not supported");
    }

    // On failure out may hold part of the line, so the caller must drop it.
    bool Expand(const std::vector<Token>& tokens, int line, std::vector<Token>& out) {
        std::vector<std::string> active;
        if (!ExpandInto(tokens, active, out)) {
            Error(line, "line too long after macro expansion");
            return false;
        }
        return true;
    }

private:
    void Error(int line, std::string reason) {
        diagnostics_.push_back({line, 0, std::move(reason)});
    }

    // A macro is not expanded again inside its own expansion, as in C.
    bool ExpandInto(const std::vector<Token>& tokens, std::vector<std::string>& active,
                    std::vector<Token>& out) {
        for (const Token& token : tokens) {
            const Macro* macro = token.kind == TokenKind::Word ? Find(token.text) : nullptr;
            // The active list holds the macros now being expanded, outermost first. With A defined
            // as B and B as A, the word A expands to B, then to A, which is active and is copied
            // as it stands, so the recursion ends.
            if (macro != nullptr &&
                std::find(active.begin(), active.end(), macro->name) == active.end()) {
                active.push_back(macro->name);
                const bool fits = ExpandInto(macro->tokens, active, out);
                // Popped before the result is checked, so the name can be expanded again later in
                // the same line; only nesting is barred.
                active.pop_back();
                if (!fits) return false;
            } else {
                // The limit counts tokens written for the whole line: 1024 fit, and the next one
                // fails every level of the recursion.
                if (out.size() >= kMaxTokensPerLine) return false;
                out.push_back(token);
            }
        }
        return true;
    }

    const Macro* Find(const std::string& name) const {
        for (const Macro& macro : macros_) {
            if (macro.name == name) return &macro;
        }
        return nullptr;
    }

    Diagnostics& diagnostics_;
    std::vector<Macro> macros_;
};

}  // namespace

std::vector<TokenLine> TokenizeShader(std::string_view text,
                                      const std::vector<MacroDefinition>& defines,
                                      Diagnostics& diagnostics) {
    Preprocessor preprocessor(diagnostics);
    for (const MacroDefinition& define : defines) {
        // Line numbers inside a macro value would mislead the reader, so its errors are collected
        // apart and replaced by one message that names the macro. The macro then stays undefined,
        // and the text is still processed.
        Diagnostics ignored;
        std::vector<RawLine> value = Lexer(define.value, ignored).Run();
        // A value that spans several lines is joined into one token list.
        std::vector<Token> tokens;
        for (RawLine& line : value)
            tokens.insert(tokens.end(), line.tokens.begin(), line.tokens.end());
        if (!ignored.empty()) {
            diagnostics.push_back({0, 0, "the value of macro " + define.name + " cannot be read"});
            continue;
        }
        preprocessor.Define(define.name, std::move(tokens));
    }

    std::vector<TokenLine> result;
    for (RawLine& line : Lexer(text, diagnostics).Run()) {
        if (line.directive) {
            preprocessor.Directive(line);
            continue;
        }
        // Keeps the line number of the source text, so later errors point to where a macro was
        // used and not to where it was defined.
        TokenLine expanded{line.line, {}};
        if (preprocessor.Expand(line.tokens, line.line, expanded.tokens) &&
            !expanded.tokens.empty()) {
            result.push_back(std::move(expanded));
        }
    }
    return result;
}

}  // namespace shader
