// The compiler's one error channel.
//
// Every part of the compiler that finds a fault in the script reports it here.
// The first message is kept (later ones are dropped, so the text names the fault
// that came first); two marks tell apart a script the compiler refuses (any
// error but a render-state one) from one whose render states alone failed, which
// is still written, without the failing section's states.
#pragma once

#include <cstdint>

struct ScriptErrorChannel {
    // Points at the compiler's errorText (kErrorTextSize characters).
    char* text = nullptr;
    std::uint8_t scriptFailed = 0;
    std::uint8_t renderStatesFailed = 0;

    // A fault of the script: the compile is refused.
    void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A render-state value or texture name that was not recognised.
    void ReportRenderState(const char* message);
    bool Failed() const { return scriptFailed != 0 || renderStatesFailed != 0; }
    void Clear();

private:
    void Keep(const char* message);
};
