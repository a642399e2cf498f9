/*
 * Turns the render-state words of a script into numeric codes and writes them out again as D3D
 * effect state lines. Reading looks up a word number for the keyword and a code for the value, and
 * stores the code in the shared g_passState. Writing loads a pass's stored record into that same
 * variable and goes the other way, from numbers back to keywords and on to the effect's spelling.
 * Codes up to 255 are plain byte values and keyword codes start at 500, so the two cannot collide.
 * Stencil and render-target modes expand into fixed groups of lines.
 */
#include "fxscript/render_states.h"

#include <cstdio>
#include <cstring>

#include "fxscript/effect_compiler.h"
#include "fxscript/script_text.h"

// Four table rows for one per-stage state, on consecutive words: STAGE_ROWS("MAG", 32,
// "MagFilter") makes MAG[2] word 34 with the effect name MagFilter[2]. The names must be string
// literals, as the index is joined on by literal concatenation.
#define STAGE_ROWS(keyword, firstWord, effectName)            \
    {keyword "[0]", (firstWord) + 0, effectName "[0]"},       \
        {keyword "[1]", (firstWord) + 1, effectName "[1]"},   \
        {keyword "[2]", (firstWord) + 2, effectName "[2]"}, { \
        keyword "[3]", (firstWord) + 3, effectName "[3]"      \
    }

// The word numbers index the words of a PassStateRecord and set the order of output, whatever the
// order of rows. A number must not be used twice, since StateKeywordOfSlot returns the first
// match. WritePassStates writes single lines only for words below kRenderTargetWord, so a new
// ordinary state needs a number below it.
const StateKeywordRow g_stateKeywordTable[] = {
    STAGE_ROWS("MAG", 32, "MagFilter"),
    STAGE_ROWS("MIN", 36, "MinFilter"),
    STAGE_ROWS("MIP", 28, "MipFilter"),
    STAGE_ROWS("ADDRESSU", 40, "AddressU"),
    STAGE_ROWS("ADDRESSV", 44, "AddressV"),
    STAGE_ROWS("COLOROP", 12, "ColorOp"),
    STAGE_ROWS("COLORARG1", 16, "ColorArg1"),
    STAGE_ROWS("COLORARG2", 20, "ColorArg2"),
    STAGE_ROWS("ALPHAOP", 0, "AlphaOp"),
    STAGE_ROWS("ALPHAARG1", 4, "AlphaArg1"),
    STAGE_ROWS("ALPHAARG2", 8, "AlphaArg2"),
    STAGE_ROWS("TEXTURECOORDINATE", 24, "TexCoordIndex"),
    {"BLEND", 48, "AlphaBlendEnable"},
    {"SRCBLEND", 49, "SrcBlend"},
    {"DSTBLEND", 50, "DestBlend"},
    {"CULL", 60, "CullMode"},
    {"ZBUFFER", 51, "ZEnable"},
    {"ZBUFFERWRITE", 52, "ZWriteEnable"},
    {"RENDERTARGET", kRenderTargetWord, nullptr},
    {"STENCIL", kStencilWord, nullptr},
    {"ZBIAS", 53, "Zbias"},
    {"SHADEMODE", 54, "ShadeMode"},
    {"ZFUNC", 55, "ZFunc"},
    {"ALPHATEST", 56, "AlphaTestEnable"},
    {"ALPHAREF", 57, "AlphaRef"},
    {"ALPHAFUNC", 58, "AlphaFunc"},
    {"DITHER", 59, "DitherEnable"},
    {nullptr, 0, nullptr},
};

#undef STAGE_ROWS

// A code may serve in two roles: 540 is Always for ALPHAFUNC and picks a line group for STENCIL.
// The codes in the group tables below must match the ones here.
const StateValueRow g_stateValueTable[] = {
    {"UNDEFINED", 500, ""},
    {"MODULATE", 501, "Modulate"},
    {"ADD", 502, "Add"},
    {"DOT3", 503, "DotProduct3"},
    {"DISABLE", 504, "Disable"},
    {"ADDSIGNED", 505, "AddSigned"},
    {"MODULATE2X", 506, "Modulate2x"},
    {"SUBTRACT", 507, "Subtract"},
    {"TRUE", 508, "True"},
    {"FALSE", 509, "False"},
    {"TEXTURE", 510, "Texture"},
    {"DIFFUSE", 511, "Diffuse"},
    {"SPECULAR", 512, "Specular"},
    {"CURRENT", 513, "Current"},
    {"NONE", 514, "None"},
    {"CW", 515, "Cw"},
    {"CCW", 516, "Ccw"},
    {"ZERO", 517, "Zero"},
    {"ONE", 518, "One"},
    {"SRCALPHA", 519, "SrcAlpha"},
    {"INVSRCALPHA", 520, "InvSrcAlpha"},
    {"SRCCOLOR", 521, "SrcColor"},
    {"INVSRCCOLOR", 522, "InvSrcColor"},
    {"DSTALPHA", 523, "DestAlpha"},
    {"INVDSTALPHA", 524, "InvDestAlpha"},
    {"DSTCOLOR", 525, "DestColor"},
    {"INVDSTCOLOR", 526, "invDestColor"},
    {"TEXCOO0", 527, "0"},
    {"TEXCOO1", 528, "1"},
    {"TEXCOO2", 529, "2"},
    {"STENCIL", 530, ""},
    {"RENDER", 531, ""},
    {"BOTH", 532, ""},
    {"STENCIL_NOZTEST", 533, ""},
    {"ZBUFFER", 534, ""},
    {"INCREMENT", 535, ""},
    {"DECREMENT", 536, ""},
    {"SET_ONE", 537, ""},
    {"EQUAL_ZERO", 538, ""},
    {"EQUAL_ONE", 539, ""},
    {"ALWAYS", 540, "Always"},
    {"NOT_ONE", 541, ""},
    {"NOT_ZERO", 542, ""},
    {"LEQUAL_ONE", 543, ""},
    {"GEQUAL_ONE", 544, ""},
    {"SMOOTH", 547, "Gouraud"},
    {"FLAT", 548, "Flat"},
    {"OFFSET_0", 549, "0"},
    {"OFFSET_1", 550, "1"},
    {"OFFSET_2", 551, "2"},
    {"OFFSET_3", 552, "3"},
    {"OFFSET_4", 553, "4"},
    {"OFFSET_5", 554, "5"},
    {"OFFSET_6", 555, "6"},
    {"OFFSET_7", 556, "7"},
    {"NEVER", 557, "Never"},
    {"LESS", 558, "Less"},
    {"EQUAL", 559, "Equal"},
    {"LEQUAL", 560, "LessEqual"},
    {"GREATER", 561, "Greater"},
    {"NOTEQUAL", 562, "NotEqual"},
    {"GEQUAL", 563, "GreaterEqual"},
    {"SELECTARG1", 564, "SelectArg1"},
    {"SELECTARG2", 565, "SelectArg2"},
    {"LINEAR", 566, "Linear"},
    {"BUMPENVMAPPING", 567, "BumpEnvMap"},
    {"CLAMP", 568, "Clamp"},
    {"REPEAT", 569, "Wrap"},
    {nullptr, 0, nullptr},
};

// Working record shared by ReadRenderStates, which fills it, and WritePassStates, which replaces
// it with the pass's stored record.
PassStateRecord g_passState;
char g_renderStateError[kRenderStateErrorSize];
char g_hexValueText[5];

namespace {

const StateKeywordRow* FindKeywordRow(const char* keyword) {
    if (keyword == nullptr) return nullptr;
    for (const StateKeywordRow* row = g_stateKeywordTable; row->keyword != nullptr; ++row) {
        if (std::strcmp(row->keyword, keyword) == 0) return row;
    }
    return nullptr;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The fixed line groups of the stencil and render-target modes, by value code.
struct StateGroup {
    std::int32_t code;
    const char* lines[9];  // ends at the first null
};

constexpr StateGroup kStencilGroups[] = {
    {535,
     {"StencilRef = 0x1;", "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;",
      "StencilPass = Incr;"}},
    {536,
     {"StencilRef = 0x1;", "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;",
      "StencilPass = Decr;"}},
    {537,
     {"StencilRef = 0x1;", "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;",
      "StencilPass = Replace;"}},
    {538, {"StencilRef = 0x0;", "StencilFunc = Equal;", "StencilPass = Replace;"}},
    {539, {"StencilRef = 0x1;", "StencilFunc = Equal;", "StencilPass = Replace;"}},
    {540, {"StencilRef = 0x1;", "StencilFunc = Always;", "StencilPass = Replace;"}},
    {541, {"StencilRef = 0x1;", "StencilFunc = NotEqual;", "StencilPass = Replace;"}},
    {542, {"StencilRef = 0x0;", "StencilFunc = NotEqual;", "StencilPass = Replace;"}},
    {543, {"StencilRef = 0x1;", "StencilFunc = LessEqual;", "StencilPass = Replace;"}},
    {544, {"StencilRef = 0x1;", "StencilFunc = GreaterEqual;", "StencilPass = Replace;"}},
};

// Chosen by the value after RENDERTARGET. The blend factors Zero and One multiply the new colour
// by 0 and the stored one by 1, so codes 530, 533 and 534 leave the colour buffer as it is. Code
// 533 differs from 530 only in StencilZFail, so pixels that fail the depth test change the stencil
// too.
constexpr StateGroup kRenderTargetGroups[] = {
    {530,
     {"AlphaBlendEnable = True;", "SrcBlend = Zero;", "DestBlend = One;", "StencilFunc = Always;",
      "StencilZFail = Keep;", "StencilFail = Keep;", "StencilEnable = True;", "ShadeMode = Flat;"}},
    {531, {"StencilEnable = False;", "ShadeMode = Gouraud;"}},
    {532,
     {"StencilEnable = True;", "StencilZFail = Keep;", "StencilFail = Keep;",
      "ShadeMode = Gouraud;"}},
    {533,
     {"AlphaBlendEnable = True;", "SrcBlend = Zero;", "DestBlend = One;", "StencilFunc = Always;",
      "StencilZFail = Replace;", "StencilFail = Keep;", "StencilEnable = True;",
      "ShadeMode = Flat;"}},
    {534,
     {"AlphaBlendEnable = True;", "SrcBlend = Zero;", "DestBlend = One;", "ZWriteEnable = True;"}},
};

// N is taken from the table passed in. A code without a group writes nothing. Unlisted places in a
// group are null and end it early.
template <std::size_t N>
void WriteGroup(EffectScriptCompiler& context, const StateGroup (&groups)[N], std::int32_t code) {
    for (const StateGroup& group : groups) {
        if (group.code != code) continue;
        for (const char* line : group.lines) {
            if (line == nullptr) break;
            context.EmitLine(context.outputLines, line);
        }
    }
}

// Reports a render-state fault: the message names the offending word.
void FailState(EffectScriptCompiler& context, const char* word) {
    int written =
        std::snprintf(g_renderStateError, sizeof g_renderStateError, "Error: RS:'%s'", word);
    // snprintf returns the length the full message would have, so a result at or above the buffer
    // size means it was cut; a message with only the word's length then replaces it.
    if (written < 0 || written >= kRenderStateErrorSize) {
        std::snprintf(g_renderStateError, sizeof g_renderStateError,
                      "Error: RS: a word of %zu characters", std::strlen(word));
    }
    context.errors.ReportRenderState(g_renderStateError);
}

// Stage of an exact "TEXTURE[n]" with n from 0 to 15, or -1.
std::int32_t TextureStageOf(const char* word) {
    constexpr char kPrefix[] = "TEXTURE[";
    if (!StartsWith(word, kPrefix)) return -1;
    const char* digits = word + sizeof kPrefix - 1;
    std::int32_t stage = 0;
    std::int32_t count = 0;
    // At most three digits are taken, so stage stays below 1000. TEXTURE[12] gives 12, TEXTURE[16]
    // fails the range test, and a fourth digit fails the comparison with the closing bracket.
    for (; *digits >= '0' && *digits <= '9' && count < 3; ++digits, ++count) {
        stage = stage * 10 + (*digits - '0');
    }
    if (count == 0 || std::strcmp(digits, "]") != 0 || stage >= kTextureStages) return -1;
    return stage;
}

// Reads the word after a keyword, blanks removed. Null, with the cursor left
// before it, when the script ends or the next section's header follows: the
// keyword then has nothing after it.
char* ReadStateArgument(const char* text, std::int32_t& cursor) {
    std::int32_t start = cursor;
    char* word = NextToken(text, cursor);
    if (word == nullptr) return nullptr;
    StripBlanks(word);
    if (word[0] == '[' || word[0] == '\0') {
        cursor = start;
        return nullptr;
    }
    return word;
}

}  // namespace

// kStateUndefined and null mark what the script did not set; WritePassStates skips both.
void ResetPassState(PassStateRecord& record) {
    for (std::int32_t& word : record.words) word = kStateUndefined;
    for (const char*& texture : record.stageTextures) texture = nullptr;
}

std::int32_t FindStateSlot(const char* keyword) {
    const StateKeywordRow* row = FindKeywordRow(keyword);
    return row == nullptr ? -1 : row->word;
}

const char* StateEffectName(const char* keyword) {
    const StateKeywordRow* row = FindKeywordRow(keyword);
    return row == nullptr ? nullptr : row->effectName;
}

const char* StateKeywordOfSlot(std::int32_t word) {
    for (const StateKeywordRow* row = g_stateKeywordTable; row->keyword != nullptr; ++row) {
        if (row->word == word) return row->keyword;
    }
    return nullptr;
}

// Expects upper case, which ReadRenderStates provides; a lower-case 0x prefix is not recognised.
// Keywords give codes from 500 up, hexadecimal values 0 to 255, and other words -1.
std::int32_t ParseStateValue(const char* word) {
    for (const StateValueRow* row = g_stateValueTable; row->keyword != nullptr; ++row) {
        if (std::strcmp(row->keyword, word) == 0) return row->code;
    }
    if (!StartsWith(word, "0X")) return -1;
    // Every digit counts; the value must fit the byte that a state word holds.
    const char* digits = word + 2;
    if (*digits == '\0') return -1;
    std::int32_t value = 0;
    for (; *digits != '\0'; ++digits) {
        if (!IsHexDigit(*digits)) return -1;
        value = value * 16 + HexDigitValue(*digits);
        // Tested after each digit, so value never exceeds 255 * 16 + 15 = 4095, however many
        // digits follow. 0X1FF runs 1, 31, 511 and is refused; 0X00080 gives 128.
        if (value > 255) return -1;
    }
    return value;
}

// Byte codes become two hexadecimal digits: 200 gives 0xC8, from 200 / 16 = 12 and 200 % 16 = 8.
// That text lives in g_hexValueText and lasts only until the next such call. Keyword codes return
// the table's own string, unlisted ones null.
const char* StateValueKeyword(std::int32_t code) {
    if (code >= 0 && code < 256) {
        g_hexValueText[0] = '0';
        g_hexValueText[1] = 'x';
        g_hexValueText[2] = HexDigitChar(code / 16);
        g_hexValueText[3] = HexDigitChar(code % 16);
        g_hexValueText[4] = '\0';
        return g_hexValueText;
    }
    for (const StateValueRow* row = g_stateValueTable; row->keyword != nullptr; ++row) {
        if (row->code == code) return row->keyword;
    }
    return nullptr;
}

const char* ValueEffectText(const char* keyword) {
    if (keyword == nullptr) return nullptr;
    for (const StateValueRow* row = g_stateValueTable; row->keyword != nullptr; ++row) {
        if (std::strcmp(row->keyword, keyword) == 0) return row->effectText;
    }
    return nullptr;
}

// 0 stands both for the digit 0 and for a character that is no digit, so a caller must test with
// IsHexDigit first, as ParseStateValue does.
std::int32_t HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

char HexDigitChar(std::int32_t value) {
    return "0123456789ABCDEF"[value & 15];
}

// Reads keywords and their values until the script ends or a section header follows, and leaves
// the cursor before the header for the caller. A fault is reported and reading goes on, so one
// call can report several; any fault makes the result false. States the text does not name keep
// their old codes.
bool ReadRenderStates(const char* text, std::int32_t& cursor, EffectScriptCompiler& context) {
    bool ok = true;
    for (;;) {
        std::int32_t start = cursor;
        char* word = NextToken(text, cursor);
        if (word == nullptr) {
            // A null word can mean the end of the text or an overlong word; the flag tells them
            // apart. The cursor is not set back here, so reading resumes where NextToken stopped.
            if (g_lastReadTooLong) {
                FailState(context, "(a word of more than 1023 characters)");
                ok = false;
                continue;
            }
            cursor = start;
            return ok;
        }
        StripBlanks(word);
        ToUpperInPlace(word);
        if (word[0] == '[') {
            cursor = start;
            return ok;
        }
        if (word[0] == '\0') continue;

        // A loose search, so that a malformed word such as XTEXTURE[0] is reported instead of
        // skipped as unlisted. TEXTURECOORDINATE[0] does not contain this text and goes on to the
        // table.
        if (ContainsText(word, "TEXTURE[")) {
            std::int32_t stage = TextureStageOf(word);
            if (stage < 0) {
                FailState(context, word);
                ok = false;
                continue;
            }
            char keyword[kTokenCapacity];
            std::memcpy(keyword, word, std::strlen(word) + 1);
            char* name = ReadStateArgument(text, cursor);
            if (name == nullptr) {
                FailState(context, keyword);
                ok = false;
                continue;
            }
            const char* bound = nullptr;
            // Names are compared as written, without the upper-casing that values get, and the
            // last of several equal entries wins. The record keeps a pointer to the compiler's own
            // name, not to the token, so that name must outlive the record.
            for (std::int32_t i = 0; i < context.textureCount; ++i) {
                if (context.textureNames[i] != nullptr &&
                    std::strcmp(context.textureNames[i], name) == 0) {
                    bound = context.textureNames[i];
                }
            }
            g_passState.stageTextures[stage] = bound;
            if (bound == nullptr) {
                FailState(context, name);
                ok = false;
            }
            continue;
        }

        std::int32_t slot = FindStateSlot(word);
        if (slot < 0) continue;  // an unlisted keyword is skipped alone
        char keyword[kTokenCapacity];
        // Copied before the next read, so that the error message can still name the keyword when
        // its value is missing.
        std::memcpy(keyword, word, std::strlen(word) + 1);
        char* value = ReadStateArgument(text, cursor);
        if (value == nullptr) {
            FailState(context, keyword);
            ok = false;
            continue;
        }
        ToUpperInPlace(value);
        std::int32_t code = ParseStateValue(value);
        if (code < 0) {
            FailState(context, value);
            ok = false;
            continue;
        }
        // A repeated state overwrites the earlier one. MAG[1] with LINEAR stores 566 in word 33.
        g_passState.words[slot] = code;
    }
}

// Writes textures, then single states in word order, then the groups. WritePass calls it for D3D
// only, after OpenPass, so the lines land inside the pass block.
void EffectScriptCompiler::WritePassStates(std::int32_t slot, std::int32_t pass) {
    if (slot < 0 || slot >= kTechniqueSlots || pass < 0 || pass >= kPassesPerTechnique) {
        errors.Report("Error: no pass %d of technique slot %d", pass, slot);
        return;
    }
    g_passState = passStates[slot * kPassesPerTechnique + pass];
    for (std::int32_t stage = 0; stage < kTextureStages; ++stage) {
        if (g_passState.stageTextures[stage] != nullptr) {
            EmitFormattedLine(outputLines, "Texture[%d] = <%s>;", stage,
                              g_passState.stageTextures[stage]);
        }
    }
    for (std::int32_t word = 0; word < kRenderTargetWord; ++word) {
        std::int32_t code = g_passState.words[word];
        if (code == kStateUndefined) continue;
        const char* name = StateEffectName(StateKeywordOfSlot(word));
        // Byte values are written as they are, so ALPHAREF 0x80 becomes AlphaRef = 0x80. Keyword
        // codes take a second lookup for the effect's spelling: 569 goes through REPEAT to Wrap.
        const char* valueText = code >= kStateUndefined ? ValueEffectText(StateValueKeyword(code))
                                                        : StateValueKeyword(code);
        EmitFormattedLine(outputLines, "%s = %s;", name != nullptr ? name : "",
                          valueText != nullptr ? valueText : "");
    }
    // Groups follow the single states, and both may name the same state: BLEND and RENDERTARGET
    // can each give AlphaBlendEnable. Another order would change which line comes last.
    WriteGroup(*this, kStencilGroups, g_passState.words[kStencilWord]);
    WriteGroup(*this, kRenderTargetGroups, g_passState.words[kRenderTargetWord]);
    EmitLine(outputLines, "");
}
