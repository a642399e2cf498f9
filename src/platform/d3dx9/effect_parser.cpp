/*
 * Turns effect text into an EffectText by recursive descent, looking at most one token ahead. Run
 * reads the top level and hands each technique down through Technique, Pass, Assignment and Value,
 * which append to result_ as they go. A reference is looked up among the parameters read so far,
 * so a declaration must stand before its use. Shader blocks are assembled during the same walk.
 * The first failure throws and abandons the whole parse; ParseEffectText catches it and turns it
 * into entries of the caller's error list.
 */
#include "platform/d3dx9/effect_parser.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/d3dx9/effect_lexer.h"
#include "platform/shader/shader_assembler.h"

namespace effect {
namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 127 can be.
std::string Lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// A shader block's errors, reported at the effect's lines.
struct ShaderBlockErrors {
    // One throw can carry several errors here, one per assembler diagnostic, where
    // EffectSyntaxError holds a single line and reason.
    std::vector<EffectError> errors;
};

// The lexer keeps only a view, so the text has to outlive the parser.
class EffectParser {
public:
    explicit EffectParser(std::string_view text) : lexer_(text) {}

    // Works once per parser: it consumes the lexer and moves result_ out. Empty text gives an
    // EffectText with no parameters and no techniques.
    EffectText Run() {
        while (lexer_.Peek().kind != EffectTokenKind::End) {
            const EffectToken token = lexer_.Next();
            if (token.kind != EffectTokenKind::Name)
                Fail(token, "expected a parameter declaration or a technique");
            const std::string keyword = Lower(token.text);
            if (keyword == "technique") {
                Technique(token);
            } else if (const std::optional<ParameterType> type = TypeOf(keyword)) {
                Declaration(*type, token);
            } else {
                Fail(token,
                     "expected a parameter declaration or a technique, not '" + token.text + "'");
            }
        }
        // A member is not moved implicitly on return, so without std::move the whole result would
        // be copied.
        return std::move(result_);
    }

private:
    // Being noreturn, it lets callers dereference or go on right after the check, and lets switch
    // cases end without a break.
    [[noreturn]] static void Fail(const EffectToken& token, std::string reason) {
        throw EffectSyntaxError{token.line, std::move(reason)};
    }

    // Expects the keyword already in lower case; Run passes it through Lower first.
    static std::optional<ParameterType> TypeOf(const std::string& keyword) {
        if (keyword == "texture") return ParameterType::Texture;
        if (keyword == "matrix") return ParameterType::Matrix;
        if (keyword == "vector") return ParameterType::Vector;
        if (keyword == "dword") return ParameterType::Dword;
        return std::nullopt;
    }

    // `what` completes the message "expected ...". A name of exactly 255 characters still passes.
    EffectToken ExpectName(const char* what) {
        EffectToken token = lexer_.Next();
        if (token.kind != EffectTokenKind::Name) Fail(token, std::string("expected ") + what);
        if (token.text.size() > kMaxNameLength) Fail(token, "name longer than 255 characters");
        return token;
    }

    void Expect(char punctuation, const char* context) {
        const EffectToken token = lexer_.Next();
        // The kind is tested first because an End token may have no text to index.
        if (token.kind != EffectTokenKind::Punctuation || token.text[0] != punctuation) {
            Fail(token, std::string("expected '") + punctuation + "' " + context +
                            (token.kind == EffectTokenKind::End ? ", found the end of the text"
                                                                : ", found '" + token.text + "'"));
        }
    }

    // Consumes the token only on a match; otherwise it stays peeked for whoever reads next, so
    // callers can try one mark and fall back to another rule.
    bool AcceptPunctuation(char punctuation) {
        const EffectToken& token = lexer_.Peek();
        if (token.kind == EffectTokenKind::Punctuation && token.text[0] == punctuation) {
            lexer_.Next();
            return true;
        }
        return false;
    }

    // `start` is the type keyword, whose line becomes the parameter's line; the name's own token
    // serves for errors about the name.
    void Declaration(ParameterType type, const EffectToken& start) {
        const EffectToken name = ExpectName("a parameter name");
        // The lookup is exact, so "Tint" and "tint" are two parameters, although the type keywords
        // ignore case.
        if (result_.FindParameter(name.text) != nullptr)
            Fail(name, "parameter '" + name.text + "' declared twice");
        if (result_.parameters.size() >= kMaxParameters) Fail(name, "too many parameters");
        Expect(';', "after the parameter declaration");
        result_.parameters.push_back({type, name.text, start.line});
    }

    // The name is optional and so are the passes: "technique { }" is accepted and leaves an
    // unnamed technique with no passes.
    void Technique(const EffectToken& start) {
        EffectTechnique technique;
        technique.line = start.line;
        if (lexer_.Peek().kind == EffectTokenKind::Name)
            technique.name = ExpectName("a technique name").text;
        if (result_.techniques.size() >= kMaxTechniques) Fail(start, "too many techniques");
        Expect('{', "to open the technique");
        // At the end of the text no '}' is accepted, and the End token read next is not a name, so
        // Fail ends the loop.
        while (!AcceptPunctuation('}')) {
            const EffectToken token = lexer_.Next();
            if (token.kind != EffectTokenKind::Name || Lower(token.text) != "pass") {
                Fail(token, token.kind == EffectTokenKind::End
                                ? "missing '}' at the end of the technique"
                                : "expected a pass, not '" + token.text + "'");
            }
            if (technique.passes.size() >= kMaxPasses)
                Fail(token, "too many passes in one technique");
            technique.passes.push_back(Pass(token));
        }
        result_.techniques.push_back(std::move(technique));
    }

    // Called with "pass" already consumed; `start` is that token and gives the pass its line.
    EffectPass Pass(const EffectToken& start) {
        EffectPass pass;
        pass.line = start.line;
        if (lexer_.Peek().kind == EffectTokenKind::Name) pass.name = ExpectName("a pass name").text;
        Expect('{', "to open the pass");
        while (!AcceptPunctuation('}')) {
            // Tested here so that a missing brace is reported as such; Assignment would complain
            // about a missing state name instead.
            if (lexer_.Peek().kind == EffectTokenKind::End)
                Fail(lexer_.Peek(), "missing '}' at the end of the pass");
            if (pass.states.size() >= kMaxStatesPerPass)
                Fail(lexer_.Peek(), "too many states in one pass");
            pass.states.push_back(Assignment());
        }
        return pass;
    }

    // Reads "Name = value;" or "Name[3] = value;". Without brackets state.index keeps its default.
    StateAssignment Assignment() {
        const EffectToken name = ExpectName("a state name");
        StateAssignment state;
        state.name = name.text;
        state.line = name.line;
        if (AcceptPunctuation('[')) {
            const EffectToken index = lexer_.Next();
            const std::optional<uint32_t> value =
                index.kind == EffectTokenKind::Number ? EffectInteger(index.text) : std::nullopt;
            // A float such as 1.0 or a leading '-' yields no value and fails here too. The upper
            // bound also keeps the cast to int exact.
            if (!value || *value > 1023) Fail(index, "bad state index '" + index.text + "'");
            state.index = static_cast<int>(*value);
            Expect(']', "after the state index");
        }
        Expect('=', "after the state name");
        // The half-filled state goes along because Value needs its name for messages and to tell
        // which kind of shader a block must hold.
        state.value = Value(state);
        Expect(';', "after the state value");
        return state;
    }

    // The first token decides the form: '-' a number, '<' a parameter reference, '{' or '(' a
    // vector, asm or decl a shader; what remains is a plain number, a name or joined flags.
    StateValue Value(const StateAssignment& state) {
        const EffectToken token = lexer_.Next();
        StateValue value;
        if (token.kind == EffectTokenKind::Punctuation) {
            switch (token.text[0]) {
                case '-': {
                    const EffectToken number = lexer_.Next();
                    if (number.kind != EffectTokenKind::Number)
                        Fail(number, "expected a number after '-'");
                    // The lexer delivers '-' as its own token, so the sign is passed separately
                    // and applied after the range check.
                    Number(number, true, value);
                    return value;
                }
                case '<': {
                    const EffectToken name = ExpectName("a parameter name after '<'");
                    if (result_.FindParameter(name.text) == nullptr) {
                        Fail(name, "undeclared parameter '" + name.text + "'");
                    }
                    Expect('>', "after the parameter name");
                    value.kind = StateValue::Kind::Reference;
                    // Kept by name, not by pointer: later declarations can grow the parameter
                    // vector and move its elements.
                    value.text = name.text;
                    return value;
                }
                case '{':
                case '(':
                    // The closing mark must match the opening one: in "{1, 2)" the ')' is neither
                    // '}' nor ',', so the vector fails.
                    VectorValue(token, token.text[0] == '{' ? '}' : ')', value);
                    return value;
                case ';':
                    Fail(token, "missing value for " + state.name);
                default:
                    Fail(token, "unexpected '" + token.text + "' as the value of " + state.name);
            }
        }
        if (token.kind == EffectTokenKind::End) Fail(token, "missing value for " + state.name);
        if (token.kind == EffectTokenKind::Name) {
            const std::string keyword = Lower(token.text);
            if (keyword == "asm" || keyword == "decl") {
                ShaderValue(state, token, keyword == "decl", value);
                return value;
            }
        }
        // A number followed by '|' is the first flag of a list: "1 | 2" becomes the terms "1" and
        // "2", while "1;" goes to Number. A digit-led name such as 1Weights is also kept as a
        // name.
        if (token.kind == EffectTokenKind::Number && !IsDigitLedName(token.text) &&
            !IsPunctuation(lexer_.Peek(), '|')) {
            Number(token, false, value);
            return value;
        }
        // A name, or flags joined with '|'.
        value.kind = StateValue::Kind::Name;
        // text holds just the first flag, terms all of them: for "RED | BLUE" text is "RED" and
        // terms is {"RED", "BLUE"}.
        value.text = token.text;
        value.terms.push_back(token.text);
        while (AcceptPunctuation('|')) {
            const EffectToken term = lexer_.Next();
            if (term.kind != EffectTokenKind::Name && term.kind != EffectTokenKind::Number) {
                Fail(term, "expected a flag name or number after '|'");
            }
            // The first term counts as well, so at most 16 flags can be joined.
            if (value.terms.size() >= kMaxVectorValues)
                Fail(term, "too many flags joined with '|'");
            value.terms.push_back(term.text);
        }
        return value;
    }

    // Enum names that begin with a digit, such as 1Weights: digits, then a letter that
    // cannot continue a number (an exponent, an f suffix or a hex prefix).
    static bool IsDigitLedName(const std::string& text) {
        size_t digits = 0;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
            ++digits;
        // Text without leading digits, or of digits alone, is no such name.
        if (digits == 0 || digits == text.size()) return false;
        const char next = text[digits];
        // For "1Weights" the character after the digits is 'W', so it is a name. "2e5", "3f" and
        // "0x1F" stop at an excluded letter, and "1.5" at a dot, so they stay numbers.
        return std::isalpha(static_cast<unsigned char>(next)) &&
               std::string_view("eEfFxX").find(next) == std::string_view::npos;
    }

    static bool IsPunctuation(const EffectToken& token, char punctuation) {
        return token.kind == EffectTokenKind::Punctuation && token.text[0] == punctuation;
    }

    // An integer is stored both as 32 bits and as a double; other numbers set just the double.
    static void Number(const EffectToken& token, bool negative, StateValue& value) {
        value.kind = StateValue::Kind::Number;
        if (const std::optional<uint32_t> integer = EffectInteger(token.text)) {
            // With a minus the magnitude may reach 0x80000000, the lowest signed 32-bit value;
            // without one the full unsigned range is allowed.
            if (negative && *integer > 0x80000000u) Fail(token, "number out of range");
            value.integer = true;
            // Unsigned subtraction wraps to two's complement: for -1 integerValue is 0xFFFFFFFF
            // while number is -1.0.
            value.integerValue = negative ? static_cast<uint32_t>(0u - *integer) : *integer;
            value.number =
                negative ? -static_cast<double>(*integer) : static_cast<double>(*integer);
            return;
        }
        // Decimal integers too large for 32 bits arrive here as well, so 4294967296 is read as a
        // floating-point value.
        std::string text = token.text;
        // std::from_chars knows no f suffix and would stop before it, failing the test that the
        // whole text was read.
        if (!text.empty() && (text.back() == 'f' || text.back() == 'F')) text.pop_back();
        double number = 0.0;
        const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The limit is that of float, not double, because vector elements are narrowed to float.
        if (error != std::errc() || stop != text.data() + text.size() || !std::isfinite(number) ||
            std::fabs(number) > std::numeric_limits<float>::max()) {
            Fail(token, "bad number '" + token.text + "'");
        }
        value.number = negative ? -number : number;
    }

    // Entered after the opening mark. Each round needs a number first, so an empty vector and a
    // comma before the closing mark both fail.
    void VectorValue(const EffectToken& open, char close, StateValue& value) {
        value.kind = StateValue::Kind::Vector;
        while (true) {
            const EffectToken token = lexer_.Next();
            const bool negative =
                token.kind == EffectTokenKind::Punctuation && token.text[0] == '-';
            const EffectToken number = negative ? lexer_.Next() : token;
            if (number.kind != EffectTokenKind::Number)
                Fail(number, "expected a number in the vector");
            // Tested before the push, so 16 values fit and the 17th fails, reported at the line of
            // the opening mark.
            if (value.vector.size() >= kMaxVectorValues)
                Fail(open, "more than 16 values in a vector");
            StateValue element;
            Number(number, negative, element);
            // Elements keep only their float value: "{-1, 0.5}" gives -1.0f and 0.5f, and the
            // integer form of -1 is dropped.
            value.vector.push_back(static_cast<float>(element.number));
            if (AcceptPunctuation(close)) return;
            Expect(',', "between the values of the vector");
        }
    }

    // `first` is the asm or decl keyword, already consumed. With decl, the declaration block is
    // read before the asm block that must follow it.
    void ShaderValue(const StateAssignment& state, const EffectToken& first, bool hasDecl,
                     StateValue& value) {
        const std::string target = Lower(state.name);
        if (target != "vertexshader" && target != "pixelshader") {
            Fail(first, "a shader block can be given only to VertexShader or PixelShader, not " +
                            state.name);
        }
        const bool vertex = target == "vertexshader";
        value.kind = vertex ? StateValue::Kind::VertexShader : StateValue::Kind::PixelShader;
        if (hasDecl) {
            if (!vertex) Fail(first, "a decl block belongs to a vertex shader");
            Expect('{', "after decl");
            int line = 0;
            // false keeps ';' as a separator, which Declarations relies on; the asm block below
            // passes true, since there it starts a comment.
            const std::string_view block = lexer_.RawBlock(false, line);
            value.decl = Declarations(block, line);
            const EffectToken keyword = ExpectName("asm after the decl block");
            if (Lower(keyword.text) != "asm") Fail(keyword, "expected asm after the decl block");
        }
        Expect('{', "after asm");
        int line = 0;
        const std::string_view source = lexer_.RawBlock(true, line);
        if (source.size() > kMaxShaderBlockLength)
            Fail(first, "shader block longer than 65536 characters");
        const shader::AssembleResult assembled = shader::AssembleShader(source);
        if (!assembled.succeeded()) {
            std::vector<EffectError> errors;
            for (const shader::ShaderDiagnostic& diagnostic : assembled.diagnostics) {
                errors.push_back(
                    {diagnostic.line > 0 ? line + diagnostic.line - 1 : line, diagnostic.reason});
            }
            throw ShaderBlockErrors{std::move(errors)};
        }
        // The first token is the shader's version, read only after assembly has succeeded. Any
        // version other than vs.1.1 counts as a pixel shader here.
        const bool vertexTokens = assembled.tokens[0] == shader::kVertexShader11Version;
        if (vertexTokens != vertex) {
            Fail(first, vertex ? "VertexShader needs a vs.1.1 shader"
                               : "PixelShader needs a ps.1.4 shader");
        }
        value.shaderTokens = assembled.tokens;
    }

    // "stream N;" and "type vR[count];" entries, separated by semicolons.
    static std::vector<DeclEntry> Declarations(std::string_view block, int line) {
        // Entries take the stream named last before them, or stream 0 if none was. "stream 1;
        // float v0[3];" gives one entry: stream 1, "float", register 0, count 3.
        std::vector<DeclEntry> entries;
        int stream = 0;
        EffectLexer lexer(block);
        while (lexer.Peek().kind != EffectTokenKind::End) {
            EffectToken word = lexer.Next();
            word.line += line - 1;
            if (word.kind != EffectTokenKind::Name)
                Fail(word, "expected a declaration in the decl block");
            const std::string keyword = Lower(word.text);
            if (keyword == "stream") {
                const EffectToken number = lexer.Next();
                const std::optional<uint32_t> index = number.kind == EffectTokenKind::Number
                                                          ? EffectInteger(number.text)
                                                          : std::nullopt;
                if (!index || *index > 15) Fail(word, "bad stream number in the decl block");
                stream = static_cast<int>(*index);
            } else if (keyword == "float" || keyword == "d3dcolor" || keyword == "ubyte" ||
                       keyword == "short") {
                const EffectToken reg = lexer.Next();
                std::optional<uint32_t> index;
                if (reg.kind == EffectTokenKind::Name && reg.text.size() > 1 &&
                    (reg.text[0] == 'v' || reg.text[0] == 'V')) {
                    // Drops the 'v' and reads the rest as an integer, so "v12" gives 12; "vx"
                    // gives nothing and fails below.
                    index = EffectInteger(reg.text.substr(1));
                }
                if (!index || *index > 15)
                    Fail(word, "expected an input register v0 to v15 in the decl block");
                // Stays 0 unless the whole "[n]" is read, so a missing bracket, a bad number and a
                // count out of range all end in the same failure.
                uint32_t count = 0;
                if (lexer.Next().text == "[") {
                    const EffectToken number = lexer.Next();
                    const std::optional<uint32_t> written = number.kind == EffectTokenKind::Number
                                                                ? EffectInteger(number.text)
                                                                : std::nullopt;
                    if (written && lexer.Next().text == "]") count = *written;
                }
                if (count < 1 || count > 4)
                    Fail(word, "expected a component count [1] to [4] in the decl block");
                entries.push_back(
                    {stream, keyword, static_cast<int>(*index), static_cast<int>(count)});
            } else {
                Fail(word, "unknown declaration '" + word.text + "' in the decl block");
            }
            // The semicolon is required after the last entry too, and after "stream N".
            if (lexer.Next().text != ";")
                Fail(word, "expected ';' after a declaration in the decl block");
            // Checked after the push, so 64 entries pass and the 65th fails.
            if (entries.size() > 64) Fail(word, "too many declarations in the decl block");
        }
        return entries;
    }

    EffectLexer lexer_;
    // Filled during the walk; Declaration and Value also search its parameters.
    EffectText result_;
};

}  // namespace

// Compares names exactly, in order of declaration. The pointer leads into parameters and holds
// only until that vector changes.
const EffectParameter* EffectText::FindParameter(const std::string& name) const {
    for (const EffectParameter& parameter : parameters) {
        if (parameter.name == name) return &parameter;
    }
    return nullptr;
}

// New errors are appended to what `errors` already holds. On failure the partly built result is
// lost with the parser; exceptions other than the two caught here pass through to the caller.
std::optional<EffectText> ParseEffectText(std::string_view text, std::vector<EffectError>& errors) {
    try {
        return EffectParser(text).Run();
    } catch (const EffectSyntaxError& error) {
        errors.push_back({error.line, error.reason});
    } catch (ShaderBlockErrors& shaderErrors) {
        // Caught by non-const reference above so that the reasons can be moved out.
        for (EffectError& error : shaderErrors.errors) errors.push_back(std::move(error));
    }
    return std::nullopt;
}

// Gives an empty string when there are no errors.
std::string FormatEffectErrors(const std::vector<EffectError>& errors) {
    std::string text;
    for (const EffectError& error : errors) {
        text += "memory(" + std::to_string(error.line) + "): error: " + error.reason + "\n";
    }
    return text;
}

}  // namespace effect
