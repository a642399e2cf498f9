// The application's globals: its title, window size, instance and window, and
// the frame timer's state.
#pragma once

#include <cstdint>

#include "platform/win32/win32_api.h"

extern const char* g_appTitle;    // window class name and window title
extern int32_t g_windowWidth;     // client width, also the back buffer's
extern int32_t g_windowHeight;    // client height, also the back buffer's
extern HINSTANCE g_hInstance;     // set by WinMain
extern HWND g_hwnd;               // the main window, set by WinMain
extern int64_t g_timerFrequency;  // performance-counter counts per second
extern int64_t g_timerLast;       // counter value at the previous reading
