/*
 * Turns one section of script text into blank-free statements that the caller owns, with
 * conditionals lowered. Both public readers run the same loop, told by a flag whether an item ends
 * at a semicolon or at a line feed. The loop moves the caller's cursor item by item and stops
 * before the next section header or at the end of the text.
 */
#include "fxscript/section_gatherers.h"

#include "fxscript/bounded_text.h"
#include "fxscript/conditionals.h"
#include "fxscript/script_text.h"

namespace {

// Whether the next item, after the blanks given, begins a section header.
bool HeaderFollows(const char* text, std::int32_t at, const char* blanks) {
    while (text[at] != '\0' && std::strchr(blanks, text[at]) != nullptr) ++at;
    return text[at] == '[';
}

char* Gather(const char* text, std::int32_t& cursor, ScriptErrorChannel& errors, bool byLines) {
    BoundedText work(kSectionTextLength);
    bool full = false;
    for (;;) {
        if (HeaderFollows(text, cursor, byLines ? " \t\r" : " \t\r\n")) break;
        char* item = byLines ? NextField(text, cursor, '\n') : NextStatement(text, cursor);
        if (item == nullptr) {
            if (!g_lastReadTooLong) break;
            errors.Report(byLines ? "Error: a line of more than %d characters"
                                  : "Error: a statement of more than %d characters",
                          kTokenCapacity - 1);
            continue;
        }
        StripBlanks(item);
        if (byLines && item[0] == '\0') continue;
        // Once the buffer is full, items are still read but dropped, so the cursor reaches the
        // next header and the error is reported once.
        if (!full && !work.Append(item, ';')) {
            errors.Report("Error: a section of more than %d characters", kSectionTextLength);
            full = true;
        }
    }
    return LowerConditionals(work.Text(), errors);
}

}  // namespace

char* GatherSectionStatements(const char* text, std::int32_t& cursor, ScriptErrorChannel& errors) {
    return Gather(text, cursor, errors, false);
}

char* GatherSectionLines(const char* text, std::int32_t& cursor, ScriptErrorChannel& errors) {
    return Gather(text, cursor, errors, true);
}
