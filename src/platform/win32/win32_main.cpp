// The process entry: starts the window system and calls the application's
// WinMain as Windows would.
#include <string>

#include "platform/win32/win32_api.h"
#include "platform/win32/window_system.h"

int main(int argc, char** argv) {
    {
        // Without a display the program cannot run; the backend has said why.
        win32::State& state = win32::GetState();
        win32::Lock lock(state.mutex);
        if (!win32::EnsureBackend(state)) return 1;
    }
    // WinMain's command line is the arguments after the program name.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    // The instance only needs to be a handle of its own.
    static char instanceTag;
    const auto instance = reinterpret_cast<HINSTANCE>(&instanceTag);
    const int result = WinMain(instance, nullptr, commandLine.data(), SW_SHOWNORMAL);
    {
        win32::State& state = win32::GetState();
        win32::Lock lock(state.mutex);
        win32::ResetAll(state);
    }
    return result;
}
