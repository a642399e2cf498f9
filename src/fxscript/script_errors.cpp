/*
 * Keeps the first message given to the channel and sets one of its two failure marks.
 */
#include "fxscript/script_errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "fxscript/script_types.h"

void ScriptErrorChannel::Keep(const char* message) {
    if (text == nullptr || Failed()) return;
    std::snprintf(text, kErrorTextSize, "%s", message);
}

void ScriptErrorChannel::Report(const char* format, ...) {
    char message[kErrorTextSize];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // Runs before the mark is set: Keep drops a message once Failed() is true, so the other order
    // would lose even the first one.
    Keep(message);
    scriptFailed = 1;
}

void ScriptErrorChannel::ReportRenderState(const char* message) {
    Keep(message);
    renderStatesFailed = 1;
}

void ScriptErrorChannel::Clear() {
    if (text != nullptr) text[0] = '\0';
    scriptFailed = 0;
    renderStatesFailed = 0;
}
