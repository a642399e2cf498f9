// Render states of a pass: the record that holds them, the keyword and value
// tables of the script language, and the reader of a "[RENDER_STATE]" section.
// EffectScriptCompiler::WritePassStates (render_states.cpp) writes a pass's
// record as effect-state lines.
#pragma once

#include <cstdint>

class EffectScriptCompiler;

constexpr std::int32_t kStateWords = 63;
constexpr std::int32_t kTextureStages = 16;
constexpr std::int32_t kStateUndefined = 500;  // the code of "UNDEFINED": not set
constexpr std::int32_t kRenderTargetWord = 61;
constexpr std::int32_t kStencilWord = 62;
constexpr std::int32_t kRenderStateErrorSize = 1024;

// One pass's states. A word holds a value code (500 to 569) or, for a value
// written in hexadecimal, a number from 0 to 255. Words 61 and 62 are the
// render-target and stencil modes, which expand into fixed groups of lines.
struct PassStateRecord {
    std::int32_t words[kStateWords];
    // Texture bound to each stage: a name owned by the compiler context, or null.
    const char* stageTextures[kTextureStages];
};

struct StateKeywordRow {
    const char* keyword;
    std::int32_t word;
    const char* effectName;  // null for "RENDERTARGET" and "STENCIL"
};

struct StateValueRow {
    const char* keyword;
    std::int32_t code;
    const char* effectText;  // empty for the values of "STENCIL" and "RENDERTARGET"
};

// Both end with a row whose keyword is null.
extern const StateKeywordRow g_stateKeywordTable[];
extern const StateValueRow g_stateValueTable[];

extern PassStateRecord g_passState;
extern char g_renderStateError[kRenderStateErrorSize];
extern char g_hexValueText[5];

void ResetPassState(PassStateRecord& record);
// Record word of an upper-case state keyword, or -1.
std::int32_t FindStateSlot(const char* keyword);
// Effect-state name of a keyword; null for "STENCIL", "RENDERTARGET" and
// unlisted keywords.
const char* StateEffectName(const char* keyword);
// Keyword of the first row that names the word, or null.
const char* StateKeywordOfSlot(std::int32_t word);
// Code of an upper-case value word: a value keyword, or "0X" and one or two
// hexadecimal digits (at most 255). -1 for anything else.
std::int32_t ParseStateValue(const char* word);
// "0x" and two upper-case digits for a code below 256 (built in g_hexValueText),
// else the keyword of the value row with that code; null when there is none.
const char* StateValueKeyword(std::int32_t code);
// Effect text of a value keyword, or null.
const char* ValueEffectText(const char* keyword);
std::int32_t HexDigitValue(char c);  // 0 for a character that is no hex digit
char HexDigitChar(std::int32_t value);

// Reads one "[RENDER_STATE]" section from the cursor into g_passState, up to
// the next section header (put back) or the end. False when a value or texture
// name was not recognised, or a keyword had nothing after it; each such fault
// is reported on the context's error channel as a render-state error.
bool ReadRenderStates(const char* text, std::int32_t& cursor, EffectScriptCompiler& context);
