/*
 * Turns shader text into a ShaderProgram one line at a time. ParseShader tokenizes the text, takes
 * the version from the first line, and gives each later line to a fresh LineParser, which decodes
 * the mnemonic with its modifiers and then the operands between commas. A syntax error in a line
 * is thrown as ParseError and caught in ParseShader's loop, so one call can report several bad
 * lines. The program is returned when nothing was added to the diagnostics, and its phases are set
 * last, once the whole list is known.
 */
#include "platform/shader/shader_parser.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <span>
#include <string>

#include "platform/shader/shader_opcodes.h"

namespace shader {
namespace {

// Register numbers are 11 bits in the token.
constexpr int kMaxRegisterNumber = 2047;

std::string Lower(std::string_view text) {
    std::string result(text);
    // tolower is undefined for negative values other than EOF, so a char above 127 has to pass
    // through unsigned char first.
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// A failed parse of one line: the reason, reported with the line's number.
struct ParseError {
    std::string reason;
};

// Keeps empty pieces: "add_x2_sat" gives "add", "x2", "sat", while "add_" gives "add" and "",
// which the callers then reject as an unknown suffix. The result holds at least one element, so
// parts[0] can be read without a check.
std::vector<std::string> SplitUnderscores(const std::string& word) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = word.find('_', start);
        parts.push_back(
            word.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// Parses a decimal register number or index, at most kMaxRegisterNumber.
bool ParseNumber(std::string_view digits, int& value) {
    // Five digits allow at most 99999, so the sum below cannot overflow an int. The upper limit is
    // compared by the callers, since register numbers, constant indices and usage indices differ
    // in their range and message. An empty string fails, which is how a name such as "od" without
    // a number is refused.
    if (digits.empty() || digits.size() > 5) return false;
    value = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

struct RegisterName {
    RegisterType type;
    int index;
    bool bareConst = false;  // "c" written alone, to be indexed with [ ]
};

// t# exists only in pixel shaders and a0 only in vertex shaders; the two share a
// register type in the token stream, so the text decides which one it names.
std::optional<RegisterName> ParseRegisterName(const std::string& name, ShaderKind kind,
                                              std::string& reason) {
    // Shared tail of the numbered register names. Both failures fill reason, which the caller
    // throws as the text of its ParseError, so a new path that returns nothing must set it as
    // well.
    auto numbered = [&](RegisterType type, std::string_view digits) -> std::optional<RegisterName> {
        int index = 0;
        if (!ParseNumber(digits, index)) {
            reason = "unknown register '" + name + "'";
            return std::nullopt;
        }
        if (index > kMaxRegisterNumber) {
            reason = "register " + name + " out of range";
            return std::nullopt;
        }
        return RegisterName{type, index};
    };
    if (name == "opos") return RegisterName{RegisterType::RastOut, kRastOutPosition};
    if (name == "ofog") return RegisterName{RegisterType::RastOut, kRastOutFog};
    if (name == "opts") return RegisterName{RegisterType::RastOut, kRastOutPointSize};
    if (name.starts_with("od"))
        return numbered(RegisterType::AttrOut, std::string_view(name).substr(2));
    if (name.starts_with("ot"))
        return numbered(RegisterType::TexCoordOut, std::string_view(name).substr(2));
    // The index starts at 0 because the terms inside the brackets are added to it. Callers must
    // check bareConst, or a lone "c" would pass as c0.
    if (name == "c") return RegisterName{RegisterType::Const, 0, true};
    if (name.size() >= 2) {
        const std::string_view digits = std::string_view(name).substr(1);
        switch (name[0]) {
            case 'r':
                return numbered(RegisterType::Temp, digits);
            case 'v':
                return numbered(RegisterType::Input, digits);
            case 'c':
                return numbered(RegisterType::Const, digits);
            case 't':
                if (kind == ShaderKind::Vertex) {
                    reason = "vs.1.1 has no texture register '" + name +
                             "'; texture coordinates are written to oT#";
                    return std::nullopt;
                }
                return numbered(RegisterType::Texture, digits);
            case 'a':
                if (kind == ShaderKind::Pixel) {
                    reason = "ps.1.4 has no address register '" + name + "'";
                    return std::nullopt;
                }
                return numbered(RegisterType::Address, digits);
            default:
                break;
        }
    }
    reason = "unknown register '" + name + "'";
    return std::nullopt;
}

// Letters of one component set: "xyzw" or "rgba"; -1 for any other letter.
int ComponentOf(char letter, bool& rgba) {
    static constexpr std::string_view kXyzw = "xyzw";
    static constexpr std::string_view kRgba = "rgba";
    if (const size_t at = kXyzw.find(letter); at != std::string_view::npos) {
        rgba = false;
        return static_cast<int>(at);
    }
    if (const size_t at = kRgba.find(letter); at != std::string_view::npos) {
        rgba = true;
        return static_cast<int>(at);
    }
    return -1;
}

// Packs two bits per component with the first letter lowest. "xyz" becomes components 0, 1, 2, 2
// and so 0 + 4 + 32 + 128 = 164. Letters of the two sets cannot be mixed: "xg" fails.
std::optional<uint8_t> ParseSwizzle(const std::string& letters) {
    if (letters.empty() || letters.size() > 4) return std::nullopt;
    int components[4] = {};
    bool firstRgba = false;
    for (size_t i = 0; i < letters.size(); ++i) {
        bool rgba = false;
        components[i] = ComponentOf(letters[i], rgba);
        if (components[i] < 0) return std::nullopt;
        // The first letter decides the set; the ones after it are compared with that choice.
        if (i == 0) firstRgba = rgba;
        if (rgba != firstRgba) return std::nullopt;
    }
    // Fewer than four letters repeat the last one.
    for (size_t i = letters.size(); i < 4; ++i) components[i] = components[letters.size() - 1];
    return static_cast<uint8_t>(components[0] | components[1] << 2 | components[2] << 4 |
                                components[3] << 6);
}

// Sets one bit per named component: "xzw" gives 1 + 4 + 8 = 13. Unlike in a swizzle, the letters
// must come in rising order without repeats, so "yx" and "xx" fail.
std::optional<uint8_t> ParseWriteMask(const std::string& letters) {
    if (letters.empty() || letters.size() > 4) return std::nullopt;
    uint8_t mask = 0;
    // Starting at -1 lets the single comparison below also catch the -1 that ComponentOf returns
    // for an unknown letter, even in first place.
    int previous = -1;
    bool firstRgba = false;
    for (size_t i = 0; i < letters.size(); ++i) {
        bool rgba = false;
        const int component = ComponentOf(letters[i], rgba);
        if (component <= previous) return std::nullopt;  // unknown, repeated or out of order
        if (i == 0) firstRgba = rgba;
        if (rgba != firstRgba) return std::nullopt;
        mask = static_cast<uint8_t>(mask | (1u << component));
        previous = component;
    }
    return mask;
}

// Matches the whole name in lower case; ParseDeclaration has already cut off the usage index, so
// "texcoord3" arrives here as "texcoord".
std::optional<DeclUsage> ParseUsage(std::string_view name) {
    static constexpr std::pair<std::string_view, DeclUsage> kUsages[] = {
        {"position", DeclUsage::Position},
        {"blendweight", DeclUsage::BlendWeight},
        {"blendindices", DeclUsage::BlendIndices},
        {"normal", DeclUsage::Normal},
        {"psize", DeclUsage::PointSize},
        {"texcoord", DeclUsage::TexCoord},
        {"tangent", DeclUsage::Tangent},
        {"binormal", DeclUsage::Binormal},
        {"tessfactor", DeclUsage::TessFactor},
        {"positiont", DeclUsage::PositionT},
        {"color", DeclUsage::Color},
        {"fog", DeclUsage::Fog},
        {"depth", DeclUsage::Depth},
        {"sample", DeclUsage::Sample},
    };
    for (const auto& [text, usage] : kUsages) {
        if (text == name) return usage;
    }
    return std::nullopt;
}

// Decodes one line and is then thrown away. position_ moves over the optional '+' and the
// mnemonic; after that the operands are separate spans, each walked with a local index. The tokens
// are a view, so the line they come from must outlive the parser.
class LineParser {
public:
    LineParser(std::span<const Token> tokens, ShaderKind kind) : tokens_(tokens), kind_(kind) {}

    // One instruction line of a shader of the given kind.
    ShaderInstruction Instruction() {
        ShaderInstruction instruction;
        if (Accept(TokenKind::Plus)) instruction.coissue = true;
        const Token& mnemonicToken = Expect(TokenKind::Word, "expected an instruction");
        const std::vector<std::string> parts = SplitUnderscores(Lower(mnemonicToken.text));
        // The lookup covers both versions, so an instruction that the current kind of shader lacks
        // is not refused here.
        const OpcodeInfo* info = FindOpcodeByName(parts[0]);
        if (info == nullptr)
            throw ParseError{"unknown instruction '" + Lower(mnemonicToken.text) + "'"};
        instruction.opcode = info->opcode;

        // parts[0] is the mnemonic, and what follows it are modifiers, except for dcl, where
        // parts[1] is the usage: "dcl_texcoord0" has its first possible modifier at index 2.
        size_t firstModifier = 1;
        if (info->opcode == Opcode::Dcl) {
            if (parts.size() < 2) throw ParseError{"dcl needs a usage, as in dcl_position0"};
            ParseDeclaration(parts[1], instruction);
            firstModifier = 2;
        }
        bool shifted = false;
        for (size_t i = firstModifier; i < parts.size(); ++i) {
            ApplyInstructionModifier(parts[i], instruction, shifted);
        }

        std::vector<std::span<const Token>> operands = SplitOperands();
        // def counts its register and four numbers as five operands. For other instructions the
        // count is the destination, if there is one, plus the sources: one destination and two
        // sources make 3. The operands[next++] reads below have no bounds check of their own and
        // depend on this comparison.
        const size_t expected =
            info->opcode == Opcode::Def ? 5 : (info->hasDestination ? 1u : 0u) + info->sourceCount;
        if (operands.size() != expected) {
            throw ParseError{std::string(info->name) + " takes " + std::to_string(expected) +
                             (expected == 1 ? " operand" : " operands") + ", not " +
                             std::to_string(operands.size())};
        }
        size_t next = 0;
        if (info->opcode == Opcode::Texkill) {
            // texkill names a whole register; the token stream carries it as a destination.
            const DestinationOperand reg = Destination(operands[next++], false);
            if (reg.writeMask != kWriteMaskAll)
                throw ParseError{"texkill takes a register without a mask"};
            // ApplyInstructionModifier has already stored any _sat or shift in
            // instruction.destination, so they must be refused here; the early return skips the
            // general check further down.
            if (instruction.destination.saturate || instruction.destination.shift != 0) {
                throw ParseError{"texkill takes no instruction modifier"};
            }
            // The register moves to sources[0] with the default swizzle and modifier, and
            // hasDestination stays false, so users of the list see texkill as an instruction that
            // reads.
            instruction.sourceCount = 1;
            instruction.sources[0].type = reg.type;
            instruction.sources[0].index = reg.index;
            return instruction;
        }
        if (info->hasDestination) {
            instruction.hasDestination = true;
            DestinationOperand parsed = Destination(operands[next++], info->opcode == Opcode::Dcl);
            // The modifiers belong to the mnemonic and were stored before the operands were read.
            // Destination() returns a new operand without them, so they are copied over before the
            // assignment replaces the old one; otherwise "_sat" and "_x2" would be lost.
            parsed.saturate = instruction.destination.saturate;
            parsed.shift = instruction.destination.shift;
            instruction.destination = parsed;
        } else if (instruction.destination.saturate || instruction.destination.shift != 0) {
            throw ParseError{std::string(info->name) + " takes no instruction modifier"};
        }
        if (info->opcode == Opcode::Def) {
            for (int i = 0; i < 4; ++i) instruction.values[i] = Value(operands[next++]);
        }
        instruction.sourceCount = info->sourceCount;
        for (int i = 0; i < info->sourceCount; ++i)
            instruction.sources[i] = Source(operands[next++]);
        return instruction;
    }

private:
    bool Accept(TokenKind kind) {
        if (position_ < tokens_.size() && tokens_[position_].kind == kind) {
            ++position_;
            return true;
        }
        return false;
    }

    // Running out of tokens fails with the same message as a token of the wrong kind, so a line
    // holding just "+" reports a missing instruction.
    const Token& Expect(TokenKind kind, const char* message) {
        if (position_ >= tokens_.size() || tokens_[position_].kind != kind)
            throw ParseError{message};
        return tokens_[position_++];
    }

    // Cuts the rest of the line at its commas without moving position_: "r0, c1" gives the spans
    // [r0] and [c1]. A line with nothing after the mnemonic gives an empty list, and the operand
    // count check decides whether that is allowed.
    std::vector<std::span<const Token>> SplitOperands() {
        std::vector<std::span<const Token>> operands;
        if (position_ == tokens_.size()) return operands;
        size_t start = position_;
        // The loop runs one step past the last token so that the end of the line closes the final
        // operand as a comma would.
        for (size_t i = position_; i <= tokens_.size(); ++i) {
            if (i == tokens_.size() || tokens_[i].kind == TokenKind::Comma) {
                // Empty spans are refused here, which is why Destination, Value and Source can
                // read tokens[0] without a size check.
                if (i == start) throw ParseError{"missing operand"};
                operands.push_back(tokens_.subspan(start, i - start));
                start = i + 1;
            }
        }
        if (tokens_.back().kind == TokenKind::Comma) throw ParseError{"missing operand after ','"};
        return operands;
    }

    // Records a result modifier in instruction.destination before that operand has been parsed.
    // The shift is a power of two: _x4 stores 2 and _d8 stores -3, a scale of 1/8. One shift and
    // one _sat may be combined in either order. The same text "x2" on a source register goes
    // through SuffixModifier instead and means a different field.
    static void ApplyInstructionModifier(const std::string& modifier,
                                         ShaderInstruction& instruction, bool& shifted) {
        static constexpr std::pair<std::string_view, int8_t> kShifts[] = {
            {"x2", 1}, {"x4", 2}, {"x8", 3}, {"d2", -1}, {"d4", -2}, {"d8", -3}};
        if (modifier == "sat") {
            if (instruction.destination.saturate) throw ParseError{"_sat given twice"};
            instruction.destination.saturate = true;
            return;
        }
        for (const auto& [name, shift] : kShifts) {
            if (modifier == name) {
                if (shifted)
                    throw ParseError{"more than one result shift modifier (_" + modifier + ")"};
                shifted = true;
                instruction.destination.shift = shift;
                return;
            }
        }
        throw ParseError{"unknown instruction modifier '_" + modifier + "'"};
    }

    static void ParseDeclaration(const std::string& text, ShaderInstruction& instruction) {
        // Walks back over the trailing digits: for "texcoord3" digits stops at 8, leaving the
        // usage "texcoord" and the index 3.
        size_t digits = text.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
        const std::optional<DeclUsage> usage = ParseUsage(std::string_view(text).substr(0, digits));
        if (!usage) throw ParseError{"unknown declaration usage '" + text + "'"};
        int index = 0;
        // A usage without digits skips ParseNumber, which would refuse the empty string, and keeps
        // index 0, so dcl_normal equals dcl_normal0.
        if (digits < text.size() && (!ParseNumber(std::string_view(text).substr(digits), index) ||
                                     index > kMaxUsageIndex)) {
            throw ParseError{"usage index of dcl_" + text + " out of range (0 to 15)"};
        }
        instruction.usage = *usage;
        instruction.usageIndex = static_cast<uint8_t>(index);
    }

    // Reads a register with an optional write mask; without one the operand keeps its default of
    // all components. The result carries no saturate or shift, which Instruction() adds. With
    // declaration set, even a full mask is an error.
    DestinationOperand Destination(std::span<const Token> tokens, bool declaration) const {
        if (tokens[0].kind == TokenKind::Minus) throw ParseError{"a destination cannot be negated"};
        if (tokens[0].kind != TokenKind::Word) throw ParseError{"expected a destination register"};
        const std::string name = Lower(tokens[0].text);
        // Tested before the register name is parsed, because "r0_bias" would otherwise be reported
        // as an unknown register instead of a misplaced modifier.
        if (name.find('_') != std::string::npos) {
            throw ParseError{"a destination takes no source modifier ('" + name + "')"};
        }
        std::string reason;
        const std::optional<RegisterName> reg = ParseRegisterName(name, kind_, reason);
        if (!reg) throw ParseError{reason};
        if (reg->bareConst) throw ParseError{"expected a register number after 'c'"};
        DestinationOperand destination;
        destination.type = reg->type;
        destination.index = static_cast<uint16_t>(reg->index);
        size_t next = 1;
        if (next < tokens.size() && tokens[next].kind == TokenKind::LeftBracket) {
            throw ParseError{"a destination cannot be indexed"};
        }
        if (next < tokens.size() && tokens[next].kind == TokenKind::Swizzle) {
            if (declaration) throw ParseError{"dcl takes a register without a write mask"};
            const std::optional<uint8_t> mask = ParseWriteMask(tokens[next].text);
            if (!mask) throw ParseError{"bad write mask '." + tokens[next].text + "'"};
            destination.writeMask = *mask;
            ++next;
        }
        if (next < tokens.size()) {
            if (tokens[next].kind == TokenKind::Swizzle)
                throw ParseError{"more than one write mask"};
            throw ParseError{"unexpected '" + tokens[next].text + "' after the destination"};
        }
        return destination;
    }

    // Reads one def number. The sign is a token of its own, so at most one may come first, and
    // exactly one number token must follow it.
    static float Value(std::span<const Token> tokens) {
        size_t next = 0;
        bool negative = false;
        if (tokens[next].kind == TokenKind::Minus || tokens[next].kind == TokenKind::Plus) {
            negative = tokens[next].kind == TokenKind::Minus;
            ++next;
        }
        if (next >= tokens.size() || tokens[next].kind != TokenKind::Number ||
            next + 1 != tokens.size()) {
            throw ParseError{"def takes four numbers after the register"};
        }
        std::string text = tokens[next].text;
        // from_chars does not take the suffix, so "1.5f" would stop at the 'f' and fail the test
        // that the whole text was used.
        if (!text.empty() && (text.back() == 'f' || text.back() == 'F')) text.pop_back();
        float value = 0.0f;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
            throw ParseError{"bad number '" + tokens[next].text + "'"};
        }
        // A negated zero stays -0.0, whose bits differ from 0.0, and ShaderInstruction's
        // comparison of def values tells the two apart.
        return negative ? -value : value;
    }

    // [-] [1 -] register [ '[' index ']' ] [_modifier] [.swizzle]
    SourceOperand Source(std::span<const Token> tokens) const {
        size_t next = 0;
        bool negate = false;
        bool complement = false;
        if (tokens[next].kind == TokenKind::Minus) {
            negate = true;
            ++next;
            if (next < tokens.size() && tokens[next].kind == TokenKind::Minus) {
                throw ParseError{"source negated twice"};
            }
        }
        // A number followed by a minus is the start of "1-r0", so two tokens are needed to
        // recognize it. The number is compared as text: "1.0-r0" is refused. For "-1-r0" both
        // flags end up set, and Combine rejects the pair.
        if (next + 1 < tokens.size() && tokens[next].kind == TokenKind::Number &&
            tokens[next + 1].kind == TokenKind::Minus) {
            if (tokens[next].text != "1") {
                throw ParseError{"the complement modifier is written 1-register, not " +
                                 tokens[next].text + "-"};
            }
            complement = true;
            next += 2;
            if (next < tokens.size() && tokens[next].kind == TokenKind::Minus) {
                throw ParseError{"source negated twice"};
            }
        }
        if (next >= tokens.size() || tokens[next].kind != TokenKind::Word) {
            throw ParseError{"expected a source register"};
        }
        // "r0_bias" splits into the register "r0" and the suffix "bias"; a suffix that follows an
        // index is appended to the same list further down.
        std::vector<std::string> parts = SplitUnderscores(Lower(tokens[next].text));
        ++next;
        std::string reason;
        const std::optional<RegisterName> reg = ParseRegisterName(parts[0], kind_, reason);
        if (!reg) throw ParseError{reason};

        SourceOperand source;
        source.type = reg->type;
        int index = reg->index;
        if (next < tokens.size() && tokens[next].kind == TokenKind::LeftBracket) {
            // parts.size() > 1 means a suffix stood before the bracket, as in c4_bias[a0.x]; the
            // suffix has to follow the index.
            if (reg->type != RegisterType::Const || parts.size() > 1) {
                throw ParseError{"only a constant register can be indexed"};
            }
            // Index adds to the number already read, so c5[a0.x + 2] ends with index 7 and
            // relative set.
            next = Index(tokens, next + 1, index, source.relative);
        } else if (reg->bareConst) {
            throw ParseError{"expected a register number or '[' after 'c'"};
        }
        if (index > kMaxRegisterNumber)
            throw ParseError{"constant index " + std::to_string(index) + " out of range"};
        source.index = static_cast<uint16_t>(index);

        // A modifier suffix written after an index comes as a word of its own.
        if (next < tokens.size() && tokens[next].kind == TokenKind::Word &&
            tokens[next].text.starts_with("_")) {
            if (parts.size() > 1) throw ParseError{"more than one source modifier"};
            std::vector<std::string> more = SplitUnderscores(Lower(tokens[next].text));
            // The word begins with '_', so its first piece is empty and is skipped: "_bias" adds
            // just "bias". A word with two suffixes makes three parts and fails the size check
            // below.
            parts.insert(parts.end(), more.begin() + 1, more.end());
            ++next;
        }
        if (parts.size() > 2) throw ParseError{"more than one source modifier"};
        SourceModifier modifier = SourceModifier::None;
        if (parts.size() == 2) modifier = SuffixModifier(parts[1]);

        if (next < tokens.size() && tokens[next].kind == TokenKind::Swizzle) {
            const std::optional<uint8_t> swizzle = ParseSwizzle(tokens[next].text);
            if (!swizzle) throw ParseError{"bad swizzle '." + tokens[next].text + "'"};
            source.swizzle = *swizzle;
            ++next;
        }
        if (next < tokens.size()) {
            if (tokens[next].kind == TokenKind::Swizzle) throw ParseError{"more than one swizzle"};
            // Gives a suffix written after the swizzle a message about the order, ahead of the
            // general one for unexpected tokens.
            if (tokens[next].kind == TokenKind::Word && tokens[next].text.starts_with("_")) {
                throw ParseError{"source modifier " + Lower(tokens[next].text) +
                                 " must come before the swizzle"};
            }
            throw ParseError{"unexpected '" + tokens[next].text + "' in a source operand"};
        }
        source.modifier = Combine(modifier, negate, complement);
        return source;
    }

    // The contents of c[...] up to the closing bracket: integer terms and at most one
    // a0.x, joined by '+'. Returns the position after ']'.
    static size_t Index(std::span<const Token> tokens, size_t next, int& index, bool& relative) {
        // The loop alternates between a term and a separator. For "a0.x + 3]" it sets relative,
        // passes the '+', adds 3 and returns after the bracket. As a term is due at the start and
        // after each '+', both "c[]" and "c[3+]" are errors.
        bool expectTerm = true;
        while (true) {
            if (next >= tokens.size()) throw ParseError{"missing ']'"};
            const Token& token = tokens[next];
            if (!expectTerm) {
                if (token.kind == TokenKind::RightBracket) return next + 1;
                if (token.kind != TokenKind::Plus)
                    throw ParseError{"expected '+' or ']' in a constant index"};
                expectTerm = true;
                ++next;
                continue;
            }
            if (token.kind == TokenKind::Number) {
                int value = 0;
                if (!ParseNumber(token.text, value))
                    throw ParseError{"bad constant index '" + token.text + "'"};
                index += value;
                // Checked after each addition, so the sum going into the next one is at most 2047
                // and a long chain of terms cannot overflow.
                if (index > kMaxRegisterNumber) throw ParseError{"constant index out of range"};
                ++next;
            } else if (token.kind == TokenKind::Word && Lower(token.text) == "a0") {
                if (relative) throw ParseError{"a0.x given twice in one index"};
                // The register and its ".x" are two tokens, hence the look ahead and the step of 2
                // below.
                if (next + 1 >= tokens.size() || tokens[next + 1].kind != TokenKind::Swizzle ||
                    tokens[next + 1].text != "x") {
                    throw ParseError{"the address register is written a0.x in an index"};
                }
                relative = true;
                next += 2;
            } else {
                throw ParseError{"expected a number or a0.x in a constant index"};
            }
            expectTerm = false;
        }
    }

    static SourceModifier SuffixModifier(const std::string& suffix) {
        if (suffix == "bias") return SourceModifier::Bias;
        if (suffix == "bx2") return SourceModifier::Sign;
        if (suffix == "x2") return SourceModifier::X2;
        // b and a are the colour names of z and w, so _db and _da select the same modifiers as _dz
        // and _dw.
        if (suffix == "dz" || suffix == "db") return SourceModifier::Dz;
        if (suffix == "dw" || suffix == "da") return SourceModifier::Dw;
        throw ParseError{"unknown source modifier '_" + suffix + "'"};
    }

    // A source holds a single modifier value, so the sign and the suffix have to merge into one:
    // "-r0_bx2" becomes SignNegate. Pairs that have no merged value are errors.
    static SourceModifier Combine(SourceModifier suffix, bool negate, bool complement) {
        if (complement) {
            if (negate || suffix != SourceModifier::None) {
                throw ParseError{
                    "the complement 1- cannot be combined with another source modifier"};
            }
            return SourceModifier::Complement;
        }
        if (!negate) return suffix;
        switch (suffix) {
            case SourceModifier::None:
                return SourceModifier::Negate;
            case SourceModifier::Bias:
                return SourceModifier::BiasNegate;
            case SourceModifier::Sign:
                return SourceModifier::SignNegate;
            case SourceModifier::X2:
                return SourceModifier::X2Negate;
            default:
                throw ParseError{"_dz and _dw cannot be negated"};
        }
    }

    std::span<const Token> tokens_;
    ShaderKind kind_;
    size_t position_ = 0;
};

// Needs a line with at least one token. Both spellings are accepted in upper or lower case. A
// first token that is not a word is treated as an empty name and gets the general message.
std::optional<ShaderKind> ParseVersion(const TokenLine& line, Diagnostics& diagnostics) {
    const Token& first = line.tokens[0];
    const std::string name = first.kind == TokenKind::Word ? Lower(first.text) : std::string();
    std::optional<ShaderKind> kind;
    if (name == "vs.1.1" || name == "vs_1_1") kind = ShaderKind::Vertex;
    if (name == "ps.1.4" || name == "ps_1_4") kind = ShaderKind::Pixel;
    if (!kind) {
        // Separates a version of another number, such as "vs.2.0", from text that is no version at
        // all, so that the message fits the mistake.
        const bool looksLikeVersion = (name.starts_with("vs") || name.starts_with("ps")) &&
                                      name.size() > 2 && (name[2] == '.' || name[2] == '_');
        diagnostics.push_back(
            {line.line, 0,
             looksLikeVersion
                 ? "unsupported shader version " + name + " (vs.1.1 and ps.1.4 are supported)"
                 : "expected the shader version (vs.1.1 or ps.1.4) first"});
        return std::nullopt;
    }
    if (line.tokens.size() > 1) {
        // The kind is still returned, so the remaining lines are checked too; this entry makes
        // ParseShader refuse the program at the end.
        diagnostics.push_back({line.line, 0, "unexpected text after the shader version"});
    }
    return kind;
}

}  // namespace

std::optional<ShaderProgram> ParseShader(std::string_view text,
                                         const std::vector<MacroDefinition>& defines,
                                         Diagnostics& diagnostics) {
    // The caller's list may already hold entries, so success is judged by what this call adds and
    // not by the list being empty.
    const size_t errorsBefore = diagnostics.size();
    const std::vector<TokenLine> lines = TokenizeShader(text, defines, diagnostics);
    if (lines.empty()) {
        // When the tokenizer has already explained why there are no lines, a second message would
        // hide the real cause.
        if (diagnostics.size() == errorsBefore)
            diagnostics.push_back({0, 0, "the shader text is empty"});
        return std::nullopt;
    }
    const std::optional<ShaderKind> kind = ParseVersion(lines[0], diagnostics);
    if (!kind) return std::nullopt;

    ShaderProgram program;
    program.kind = *kind;
    program.versionToken =
        *kind == ShaderKind::Vertex ? kVertexShader11Version : kPixelShader14Version;
    for (size_t i = 1; i < lines.size(); ++i) {
        try {
            ShaderInstruction instruction = LineParser(lines[i].tokens, *kind).Instruction();
            instruction.line = lines[i].line;
            program.instructions.push_back(instruction);
        } catch (const ParseError& error) {
            // The bad line adds no instruction and the loop goes on. The incomplete list does not
            // get out, because the count check after the loop sees this entry.
            diagnostics.push_back({lines[i].line, 0, error.reason});
        }
    }
    if (diagnostics.size() != errorsBefore) return std::nullopt;
    // Has to wait for the full list, since a phase marker changes the phase of the instructions
    // before it.
    AssignPhases(program);
    return program;
}

}  // namespace shader
