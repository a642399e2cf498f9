// WinMain: registers the window class, creates and shows the window centred on
// the desktop, lets the message queue settle, runs the demo, then closes the
// window.
#include "app/win_main.h"

#include <cstring>

#include "app/app_globals.h"
#include "app/input_state.h"
#include "app/window_proc.h"
#include "platform/win32/win32_api.h"

namespace {

constexpr int kSettlingPasses = 50;

// Handles the messages that arrive while the window opens, sleeping 1 ms after
// each pass. A quit message is left in the queue and ends the settling, so the
// demo's first pump step takes it and nothing is drawn.
void SettleMessageQueue() {
    for (int pass = 0; pass < kSettlingPasses; ++pass) {
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (msg.message == WM_QUIT) return;
            if (GetMessageA(&msg, nullptr, 0, 0) <= 0) return;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(1);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int showCommand) {
    g_hInstance = instance;

    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = g_appTitle;
    RegisterClassA(&windowClass);

    RECT desktop{};
    GetClientRect(GetDesktopWindow(), &desktop);
    const int x = (desktop.right - desktop.left - g_windowWidth) / 2;
    const int y = (desktop.bottom - desktop.top - g_windowHeight) / 2;
    g_hwnd = CreateWindowEx(0, g_appTitle, g_appTitle, WS_OVERLAPPED, x, y, g_windowWidth,
                            g_windowHeight, nullptr, nullptr, instance, nullptr);
    ShowWindow(g_hwnd, showCommand);
    UpdateWindow(g_hwnd);

    std::memset(g_keys, 0, sizeof g_keys);
    SettleMessageQueue();

    const bool demoSetUp = DemoMain();

    PostMessageA(g_hwnd, WM_CLOSE, 0, 0);  // nothing pumps it: the process ends
    return demoSetUp ? 0 : 1;
}
