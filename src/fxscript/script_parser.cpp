// The first phase of EffectScriptCompiler::Parse: one pass over the script that
// sorts its sections into the compiler context and into the outline.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "fxscript/effect_compiler.h"
#include "fxscript/script_text.h"
#include "fxscript/section_gatherers.h"

// The outline takes over text. The old entry is freed without a look at the other entries, so this
// must not run once passes share a text.
void ScriptOutline::SetSection(std::int32_t kind, std::int32_t slot, std::int32_t pass,
                               char* text) {
    char*& entry = sections[kind][slot][pass];
    FreeText(entry);
    entry = text;
}

// Walks the array as one flat run. A text's entries are nulled before it is freed, its own
// included, so a second call, such as the destructor's after an explicit one, finds nothing left.
void ScriptOutline::Release() {
    char** all = &sections[0][0][0];
    constexpr std::int32_t kCount = kSectionKinds * kTechniqueSlots * kPassesPerTechnique;
    for (std::int32_t i = 0; i < kCount; ++i) {
        char* text = all[i];
        if (text == nullptr) continue;
        // A text that several passes share is freed once.
        for (std::int32_t j = i; j < kCount; ++j) {
            if (all[j] == text) all[j] = nullptr;
        }
        FreeText(text);
    }
}

namespace {

constexpr std::int32_t kDeclarationLength = 511;
constexpr std::int32_t kMaxArrayElements = 100;
// Room for four finite floats at their longest: a sign, 39 digits, the point and 4 decimals are 45
// characters, so 180 for four and 187 with braces, blanks and commas.
constexpr std::int32_t kValueTextSize = 256;

struct HeaderRow {
    const char* header;
    std::int32_t kind;  // a SectionKind, or one of the codes below
};

// The codes start at 100, above the section kinds (0 to 8), so Dispatch can tell the two apart
// with one comparison. The pass codes must stay consecutive, because the pass number is taken by
// subtraction.
enum HeaderCode : std::int32_t {
    HEADER_TECHNIQUE = 100,
    HEADER_PASS0,
    HEADER_PASS1,
    HEADER_PASS2,
    HEADER_PASS3,
    HEADER_VERTEXFORMAT,
    HEADER_DEFINES,
    HEADER_MACROS,
    HEADER_RENDER_STATE,
};

constexpr HeaderRow kHeaders[] = {
    {"[TECHNIQUE]", HEADER_TECHNIQUE},
    {"[PASS0]", HEADER_PASS0},
    {"[PASS1]", HEADER_PASS1},
    {"[PASS2]", HEADER_PASS2},
    {"[PASS3]", HEADER_PASS3},
    {"[VERTEXFORMAT]", HEADER_VERTEXFORMAT},
    {"[DEFINES]", HEADER_DEFINES},
    {"[MACROS]", HEADER_MACROS},
    {"[RENDER_STATE]", HEADER_RENDER_STATE},
    {"[POSITION]", SECTION_POSITION},
    {"[DIFFUSE]", SECTION_DIFFUSE},
    {"[SPECULAR]", SECTION_SPECULAR},
    {"[MAPPING0]", SECTION_MAPPING0},
    {"[MAPPING1]", SECTION_MAPPING1},
    {"[MAPPING2]", SECTION_MAPPING2},
    {"[MAPPING3]", SECTION_MAPPING3},
    {"[MAPPING4]", SECTION_MAPPING4},
    {"[SHADER]", SECTION_SHADER},
};

struct FlagWord {
    const char* word;
    std::uint32_t bit;
};

constexpr FlagWord kRequirementWords[] = {
    {"MULTITEXTURE", TR_MULTITEXTURE}, {"DOT3", TR_DOT3}, {"SHADERS", TR_SHADERS}};

constexpr FlagWord kVertexFormatWords[] = {
    {"XYZ", SVF_XYZ},           {"NORMAL", SVF_NORMAL}, {"DIFFUSE", SVF_DIFFUSE},
    {"SPECULAR", SVF_SPECULAR}, {"TEX0", SVF_TEX0},     {"TEX1", SVF_TEX1},
    {"TEX2", SVF_TEX2},         {"BLEND", SVF_BLEND},   {"MORPH", SVF_MORPH},
};

enum DeclarationKind {
    DECL_NONE,
    DECL_MATRIX,
    DECL_VECTOR,
    DECL_DWORD,
    DECL_CONST,
    DECL_PSCONST,
    DECL_TEXTURE
};

DeclarationKind DeclarationOf(const char* word) {
    if (std::strcmp(word, "MATRIX") == 0) return DECL_MATRIX;
    if (std::strcmp(word, "VECTOR") == 0) return DECL_VECTOR;
    if (std::strcmp(word, "DWORD") == 0) return DECL_DWORD;
    if (std::strcmp(word, "CONST") == 0) return DECL_CONST;
    if (std::strcmp(word, "PSCONST") == 0) return DECL_PSCONST;
    if (std::strcmp(word, "TEXTURE") == 0) return DECL_TEXTURE;
    return DECL_NONE;
}

// One call of the first phase: the script, the cursor and the sorting state.
class SectionReader {
public:
    SectionReader(EffectScriptCompiler& context, const char* script, ScriptCompileFlags flags,
                  ScriptOutline& outline)
        : context_(context),
          errors_(context.errors),
          script_(script),
          flags_(flags),
          outline_(outline) {}

    void Run();

private:
    // Reads the words of a keyword section up to the next header and returns the
    // bits of the words it knows.
    template <std::size_t N>
    std::uint32_t ReadFlagWords(const FlagWord (&words)[N]);
    char* NextSectionWord(bool stripBlanks);
    void ReadDefines();
    void Declare(DeclarationKind kind, char* text);
    void DeclareArray(DeclarationKind kind, const char* base, std::int32_t count);
    void DeclareValue(DeclarationKind kind, const char* name, const char* values);
    bool CheckName(const char* name);
    void Dispatch(std::int32_t code);
    void RaisePassCount();

    EffectScriptCompiler& context_;
    ScriptErrorChannel& errors_;
    const char* script_;
    ScriptCompileFlags flags_;
    ScriptOutline& outline_;
    // Run and the section readers advance this one position, so a reader must stop in front of the
    // next header or Run will miss that section.
    std::int32_t cursor_ = 0;
    // Stays 0 up to and including the first "[TECHNIQUE]", so sections written before that header
    // land in the first technique.
    std::int32_t slot_ = 0;
    std::int32_t pass_ = 0;
    // False after a fifth "[TECHNIQUE]": its sections are read and dropped.
    bool slotValid_ = true;
};

// Raises the count to the current pass number plus one and does not lower it. Skipped passes count
// too: pass_ at 2 gives 3.
void SectionReader::RaisePassCount() {
    if (slotValid_ && outline_.passCounts[slot_] < pass_ + 1)
        outline_.passCounts[slot_] = pass_ + 1;
}

// The next word of a section, upper-cased (and without blanks when asked); null
// at the end of the script or at the next header, which is put back. A word too
// long to read is reported and skipped.
char* SectionReader::NextSectionWord(bool stripBlanks) {
    for (;;) {
        const std::int32_t start = cursor_;
        char* word = NextToken(script_, cursor_);
        if (word == nullptr) {
            if (!g_lastReadTooLong) return nullptr;
            errors_.Report("Error: a word of more than %d characters", kTokenCapacity - 1);
            // NextToken has already moved the cursor past the long word, so the loop goes on to
            // the next one instead of meeting the same word again.
            continue;
        }
        if (stripBlanks) StripBlanks(word);
        ToUpperInPlace(word);
        if (word[0] == '[') {
            cursor_ = start;
            return nullptr;
        }
        return word;
    }
}

// N comes from the table, so a table needs no end row. Unknown words are ignored, and a section
// with no known word gives 0.
template <std::size_t N>
std::uint32_t SectionReader::ReadFlagWords(const FlagWord (&words)[N]) {
    std::uint32_t bits = 0;
    while (const char* word = NextSectionWord(true)) {
        for (const FlagWord& known : words) {
            if (std::strcmp(word, known.word) == 0) bits |= known.bit;
        }
    }
    return bits;
}

bool SectionReader::CheckName(const char* name) {
    if (!IsIdentifier(name)) {
        errors_.Report("Error: '%.64s' is not a name", name);
        return false;
    }
    if (EffectScriptCompiler::IsReservedName(name)) {
        errors_.Report("Error: '%.64s' is a name of the compiler", name);
        return false;
    }
    return true;
}

// Matrices and vectors alone come here, as Declare tests the kind first. TARGET_ARB gets the array
// as a whole; for the other targets "BONE" with count 3 becomes BONE0, BONE1 and BONE2.
void SectionReader::DeclareArray(DeclarationKind kind, const char* base, std::int32_t count) {
    ConstantType type = kind == DECL_MATRIX ? CT_MATRIX : CT_VECTOR;
    if (context_.targetMode == TARGET_ARB) {
        context_.DeclareConstantArray(CopyText(base), type, count);
        return;
    }
    // Elsewhere an array is its elements, each a constant named by its index.
    std::int32_t registers = RegistersPerElement(type) * count;
    // Tested for the whole array before the first element is declared; otherwise an array that is
    // too large would be left half declared.
    if (registers > kConstantRegisters - context_.nextFreeRegister) {
        errors_.Report("Error: array '%.64s' does not fit the %d constant registers", base,
                       kConstantRegisters);
        return;
    }
    char element[kDeclarationLength + 4];
    // Kept apart from the declaring loop: an element name that is refused, even the last, leaves
    // none of the array declared.
    for (std::int32_t i = 0; i < count; ++i) {
        std::snprintf(element, sizeof element, "%s%d", base, i);
        if (!CheckName(element)) return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        std::snprintf(element, sizeof element, "%s%d", base, i);
        context_.DeclareConstant(CopyText(element), type);
    }
}

// Missing numbers become 0. Until the value text is handed to the context, an early return after
// its allocation has to free it.
void SectionReader::DeclareValue(DeclarationKind kind, const char* name, const char* values) {
    float numbers[4];
    std::memcpy(numbers, ParseFloat4(values), sizeof numbers);
    for (float number : numbers) {
        // The "%f" scan also accepts words such as INF and NAN, which would otherwise end up in
        // the value text.
        if (!std::isfinite(number)) {
            errors_.Report("Error: a value of '%.64s' is not a finite number", name);
            return;
        }
    }
    // The Direct3D value text is for the Direct3D target; every other target
    // takes the braces form and the numbers.
    bool d3dText = context_.targetMode == TARGET_D3D && (flags_ & SCF_D3D) != 0;
    char* text = NewText(kValueTextSize);
    // "1,0.5" becomes "{ 1.0000,0.5000,0.0000,0.0000 }" in the braces form,
    // "1.0000f,0.5000f,0.0000f,0.0000f" for a Direct3D CONST, and the same without the f for a
    // Direct3D PSCONST.
    const char* format = !d3dText             ? "{ %2.4f,%2.4f,%2.4f,%2.4f }"
                         : kind == DECL_CONST ? "%2.4ff,%2.4ff,%2.4ff,%2.4ff"
                                              : "%2.4f,%2.4f,%2.4f,%2.4f";
    int written =
        std::snprintf(text, kValueTextSize, format, numbers[0], numbers[1], numbers[2], numbers[3]);
    if (written < 0 || written >= kValueTextSize) {
        errors_.Report("Error: the value of '%.64s' does not fit its %d characters", name,
                       kValueTextSize - 1);
        FreeText(text);
        return;
    }
    if (kind == DECL_CONST) {
        if (!context_.DeclareConstant(CopyText(name), CT_VECTOR)) {
            FreeText(text);
            return;
        }
        std::int32_t at = context_.SetConstantValue(name, text);
        // The text is rounded to 4 decimals, while the number table keeps the floats as parsed. A
        // negative index leaves the table untouched.
        if (!d3dText && at >= 0) std::memcpy(context_.constantNumbers[at], numbers, sizeof numbers);
        return;
    }
    if (!context_.DeclarePixelConstant(CopyText(name))) {
        FreeText(text);
        return;
    }
    std::int32_t at = context_.SetPixelConstantValue(name, text);
    if (!d3dText && at >= 0)
        std::memcpy(context_.pixelConstantNumbers[at], numbers, sizeof numbers);
}

// text: a declaration without its word, blanks removed (changed in place).
void SectionReader::Declare(DeclarationKind kind, char* text) {
    if (kind == DECL_CONST || kind == DECL_PSCONST) {
        char* equals = std::strchr(text, '=');
        if (equals != nullptr) *equals = '\0';
        if (!CheckName(text)) return;
        // Without "=" the value list is read from the name, which gives zeros.
        DeclareValue(kind, text, equals != nullptr ? equals + 1 : text);
        return;
    }
    char* open = std::strchr(text, '[');
    if (open != nullptr && (kind == DECL_MATRIX || kind == DECL_VECTOR)) {
        *open = '\0';
        char* digits = open + 1;
        char* close = std::strchr(digits, ']');
        if (!CheckName(text)) return;
        // The bracket must close, end the text and hold one to three characters: "BONE[20]"
        // passes, "BONE[]", "BONE[2]X" and "BONE[1000]" do not. This also keeps atoi at 999 or
        // less.
        bool counted =
            close != nullptr && close[1] == '\0' && close > digits && close - digits <= 3;
        std::int32_t count = 0;
        if (counted) {
            *close = '\0';
            counted = IsAllDigits(digits);
            if (counted) count = std::atoi(digits);
        }
        if (!counted || count < 1 || count > kMaxArrayElements) {
            errors_.Report("Error: array '%.64s' needs a count from 1 to %d", text,
                           kMaxArrayElements);
            return;
        }
        DeclareArray(kind, text, count);
        return;
    }
    if (!CheckName(text)) return;
    switch (kind) {
        case DECL_MATRIX:
            context_.DeclareConstant(CopyText(text), CT_MATRIX);
            break;
        case DECL_VECTOR:
            context_.DeclareConstant(CopyText(text), CT_VECTOR);
            break;
        case DECL_DWORD:
            context_.DeclareConstant(CopyText(text), CT_DWORD);
            break;
        case DECL_TEXTURE:
            context_.DeclareTexture(CopyText(text));
            break;
        default:
            break;
    }
}

void SectionReader::ReadDefines() {
    // A declaration word keeps its blanks.
    while (const char* word = NextSectionWord(false)) {
        DeclarationKind kind = DeclarationOf(word);
        if (kind == DECL_NONE) continue;  // unknown words are skipped one by one
        // word points into the token buffer, which NextStatement overwrites; the copy keeps it for
        // the messages. The longest declaration word has 7 characters, so 16 are enough.
        char declarationWord[16];
        std::snprintf(declarationWord, sizeof declarationWord, "%s", word);
        // A declaration runs to its ";", across line ends. Without one it takes in everything up
        // to the next ";" or the end of the script, headers included.
        char* rest = NextStatement(script_, cursor_);
        if (rest == nullptr) {
            if (g_lastReadTooLong) {
                errors_.Report("Error: a %s declaration of more than %d characters",
                               declarationWord, kDeclarationLength);
                continue;
            }
            errors_.Report("Error: %s at the end of the script declares nothing", declarationWord);
            break;
        }
        StripBlanks(rest);
        if (std::strlen(rest) > static_cast<std::size_t>(kDeclarationLength)) {
            errors_.Report("Error: a %s declaration of more than %d characters", declarationWord,
                           kDeclarationLength);
            continue;
        }
        // The declaration leaves the token buffer because DeclareValue parses its numbers with
        // NextField, which writes each field there and would destroy the list while it is being
        // read.
        char declaration[kDeclarationLength + 1];
        std::memcpy(declaration, rest, std::strlen(rest) + 1);
        Declare(kind, declaration);
    }
}

void SectionReader::Dispatch(std::int32_t code) {
    if (code < kSectionKinds) {
        // A second section of the same kind in one pass replaces the first, because SetSection
        // frees the earlier text.
        char* text = GatherSectionStatements(script_, cursor_, errors_);
        if (slotValid_) {
            outline_.SetSection(code, slot_, pass_, text);
        } else {
            FreeText(text);
        }
        return;
    }
    switch (code) {
        case HEADER_TECHNIQUE:
            // slotValid_ is not set again after this, so what is stored per technique is dropped
            // from here on, and slot_, still at the last accepted technique, is not written to.
            if (outline_.techniqueCount >= kTechniqueSlots) {
                errors_.Report("Error: more than %d techniques", kTechniqueSlots);
                slotValid_ = false;
                ReadFlagWords(kRequirementWords);
                return;
            }
            slot_ = outline_.techniqueCount++;
            outline_.requirements[slot_] = ReadFlagWords(kRequirementWords);
            return;
        case HEADER_PASS0:
        case HEADER_PASS1:
        case HEADER_PASS2:
        case HEADER_PASS3:
            pass_ = code - HEADER_PASS0;
            return;
        case HEADER_VERTEXFORMAT:
            outline_.vertexFormat = ReadFlagWords(kVertexFormatWords);
            return;
        case HEADER_DEFINES:
            ReadDefines();
            return;
        case HEADER_MACROS: {
            char* lines = GatherSectionLines(script_, cursor_, errors_);
            // The lines are freed right after this call, so ReadMacros must copy whatever it
            // keeps.
            context_.ReadMacros(lines);
            FreeText(lines);
            return;
        }
        case HEADER_RENDER_STATE: {
            // g_passState is a shared work record. Without the reset, states of the previous
            // section would show up in this pass.
            ResetPassState(g_passState);
            bool ok = ReadRenderStates(script_, cursor_, context_);
            outline_.renderStatesOk = outline_.renderStatesOk && ok;
            // From the first failing section on, no render states are stored.
            if (outline_.renderStatesOk && slotValid_) {
                context_.passStates[slot_ * kPassesPerTechnique + pass_] = g_passState;
            }
            return;
        }
        default:
            return;
    }
}

// A pass is counted by the word after its header: at "[PASS1]" pass_ still has its old value, and
// the next word raises the count to 2. A "[PASS1]" that ends the script adds no pass.
void SectionReader::Run() {
    for (;;) {
        char* word = NextToken(script_, cursor_);
        if (word == nullptr && !g_lastReadTooLong) break;
        // Every top-level word counts the pass as it stands before the word acts.
        RaisePassCount();
        if (word == nullptr) {
            errors_.Report("Error: a word of more than %d characters", kTokenCapacity - 1);
            continue;
        }
        StripBlanks(word);
        ToUpperInPlace(word);
        if (word[0] != '[') continue;
        for (const HeaderRow& row : kHeaders) {
            if (std::strcmp(word, row.header) == 0) {
                Dispatch(row.kind);
                // Leaving the loop is required, not just quicker: word points into the token
                // buffer, which the section reader may since have filled with other text.
                break;
            }
        }
    }
}

}  // namespace

// The result tells whether the error channel is clear, so a failure reported before this call
// counts as well.
bool EffectScriptCompiler::ReadScript(const char* script, ScriptCompileFlags flags,
                                      ScriptOutline& outline) {
    // With several target flags the last test wins: CPU over ARB over D3D. With none, targetMode
    // keeps the value it had.
    if ((flags & SCF_D3D) != 0) targetMode = TARGET_D3D;
    if ((flags & SCF_ARB) != 0) targetMode = TARGET_ARB;
    if ((flags & SCF_CPU) != 0) targetMode = TARGET_CPU;
    // A context that was not reset may still hold pixel constants.
    for (std::int32_t slot = 0; slot < pixelConstantCount; ++slot) {
        FreeText(std::exchange(pixelConstantNames[slot], nullptr));
        FreeText(std::exchange(pixelConstantValues[slot], nullptr));
    }
    pixelConstantCount = 0;
    if (script == nullptr) {
        errors.Report("Error: no script");
        return false;
    }
    // The cursor is a signed 32-bit integer. The limit, 2147483632, lies 15 below its largest
    // value, so stepping past a separator cannot overflow.
    if (std::strlen(script) >= 0x7FFFFFF0u) {
        errors.Report("Error: the script is too long");
        return false;
    }
    SectionReader reader(*this, script, flags, outline);
    reader.Run();
    return !errors.Failed();
}

// The outline lives for this one call and frees its section texts on return. ReadScript's result
// is not used, because it is false for a refused script and for failed render states alike.
bool EffectScriptCompiler::Parse(const char* script, ScriptCompileFlags flags) {
    ScriptOutline outline;
    ReadScript(script, flags, outline);
    // A refused script is not written; one whose render states alone failed is,
    // without the failing sections' states.
    if (!ScriptRefused()) WriteEffect(outline, flags);
    return !errors.Failed();
}
