// Reading of the "[MACROS]" section into the context's macro list.
#include <cstring>

#include "fxscript/effect_compiler.h"
#include "fxscript/script_text.h"

namespace {

// Number of parameters in a parameter list: its fields at top-level commas.
std::int32_t CountParameters(const char* params) {
    // Needed because the count below starts at one: "" gives 0, "a" gives 1 and "a,b[i,j]" gives
    // 2, the comma inside the index being skipped.
    if (params[0] == '\0') return 0;
    std::int32_t count = 1;
    std::int32_t depth = 0;
    for (const char* at = params; *at != '\0'; ++at) {
        if (*at == '(' || *at == '[') ++depth;
        if (*at == ')' || *at == ']') --depth;
        if (*at == ',' && depth == 0) ++count;
    }
    return count;
}

}  // namespace

// The text is a gathered "[MACROS]" section: its lines without blanks, one
// statement per line. Each definition is "name(params){body}"; a definition
// with a fault is reported and not added.
void EffectScriptCompiler::ReadMacros(const char* text) {
    // Depth is 0 in a header, 1 in a body and more in a nested block. headerStart moves past each
    // closing brace, whether or not its definition was accepted.
    std::int32_t depth = 0;
    std::int32_t headerStart = 0;
    std::int32_t bodyStart = 0;
    bool nested = false;
    MacroDefinition definition;
    bool headerOk = false;
    for (std::int32_t at = 0; text[at] != '\0'; ++at) {
        char c = text[at];
        if (c == '{') {
            if (depth > 0) {
                ++depth;
                // Inner blocks are counted only to find the macro's own closing brace; the
                // definition is then refused as a whole.
                nested = true;
                continue;
            }
            depth = 1;
            bodyStart = at + 1;
            nested = false;
            // The header, with its line breaks removed.
            char header[kMacroNameSize];
            std::int32_t length = 0;
            headerOk = true;
            for (std::int32_t i = headerStart; i < at; ++i) {
                if (text[i] == '\n') continue;
                // Keeps room for the terminator. It also bounds the unchecked copies of name and
                // parameters below, as both are parts of this header.
                if (length >= kMacroNameSize - 1) {
                    errors.Report("Error: a macro header of more than %d characters",
                                  kMacroNameSize - 1);
                    headerOk = false;
                    break;
                }
                header[length++] = text[i];
            }
            // Depth stays 1 after a faulty header, so its body is still read to the closing brace
            // and the next definition starts in the right place.
            if (!headerOk) continue;
            header[length] = '\0';
            char* open = std::strchr(header, '(');
            char* close = open != nullptr ? std::strchr(open, ')') : nullptr;
            // The first ")" has to be the header's last character: "f(a,b)" passes, while "f(a)b"
            // and "f((a))" are refused.
            if (open == nullptr || close == nullptr || close[1] != '\0') {
                errors.Report("Error: macro header '%.64s' is not name(parameters)", header);
                headerOk = false;
                continue;
            }
            *open = '\0';
            *close = '\0';
            if (!IsIdentifier(header)) {
                errors.Report("Error: macro name '%.64s' is not a name", header);
                headerOk = false;
                continue;
            }
            if (CountParameters(open + 1) > kMaxMacroParameters) {
                errors.Report("Error: macro '%.64s' has more than %d parameters", header,
                              kMaxMacroParameters);
                headerOk = false;
                continue;
            }
            std::memcpy(definition.name, header, std::strlen(header) + 1);
            std::memcpy(definition.params, open + 1, std::strlen(open + 1) + 1);
            continue;
        }
        if (c != '}') continue;
        // The text before a stray brace is dropped, so it does not become part of the next header.
        if (depth == 0) {
            errors.Report("Error: a '}' outside any macro definition");
            headerStart = at + 1;
            continue;
        }
        if (--depth > 0) continue;
        headerStart = at + 1;
        // The fault was already reported at the opening brace, and definition may still hold an
        // earlier macro's name.
        if (!headerOk) continue;
        std::int32_t length = at - bodyStart;
        // A body of exactly kMacroBodySize characters is refused too, since the terminator needs a
        // place.
        if (length >= kMacroBodySize) {
            errors.Report("Error: the body of macro '%.64s' has more than %d characters",
                          definition.name, kMacroBodySize - 1);
            continue;
        }
        if (nested) {
            errors.Report("Error: a block inside the body of macro '%.64s'", definition.name);
            continue;
        }
        // Each ";" is replaced by one line break, so the length does not change: "a=b;c=d;" is
        // stored as two lines. A ";" already followed by a line break leaves an empty line.
        for (std::int32_t i = 0; i < length; ++i) {
            char b = text[bodyStart + i];
            definition.body[i] = b == ';' ? '\n' : b;
        }
        definition.body[length] = '\0';
        macros.PushBack(definition);
    }
    // The unfinished definition was never added, because that happens only at its closing brace.
    if (depth > 0) errors.Report("Error: the last macro definition does not close");
}
