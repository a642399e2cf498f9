// Splits shader assembly text into lines of tokens. Comments (";" and "//" to the end
// of the line, "/* ... */" across lines) and blanks are dropped; LF and CR LF both end
// a line. Macros (from the caller's defines and from "#define NAME text" lines) are
// expanded here, so the parser sees plain instruction lines.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/shader/shader_diagnostic.h"

namespace shader {

enum class TokenKind {
    Word,     // r0, mul_x2_sat, dcl_texcoord3, oPos, ps.1.4, t1_dw
    Number,   // 1, 1.0, .5, 1e-3, 1.0f
    Swizzle,  // ".xyz" (text without the dot)
    Comma,
    Plus,
    Minus,
    LeftBracket,
    RightBracket,
};

struct Token {
    TokenKind kind;
    std::string text;  // as written (Words keep their case; the parser folds it)
};

struct TokenLine {
    int line = 0;  // 1-based
    std::vector<Token> tokens;
};

struct MacroDefinition {
    std::string name;
    std::string value;
};

// The instruction lines of text (lines left empty by comments are omitted). Errors go
// to diagnostics; lines with an error are left out of the result.
std::vector<TokenLine> TokenizeShader(std::string_view text,
                                      const std::vector<MacroDefinition>& defines,
                                      Diagnostics& diagnostics);

}  // namespace shader
