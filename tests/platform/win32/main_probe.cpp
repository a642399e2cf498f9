// A program whose WinMain reports how main() called it: it prints the command
// line and exits with 42 when the other arguments are as Windows gives them.
#include <cstdio>

#include "platform/win32/win32_api.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
    std::printf("%s\n", commandLine);
    const bool asOnWindows =
        instance != nullptr && previous == nullptr && showCommand == SW_SHOWNORMAL;
    return asOnWindows ? 42 : 3;
}
