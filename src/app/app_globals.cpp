/*
 * Holds the application's shared state; handles and timer values await start-up.
 */
#include "app/app_globals.h"

const char* g_appTitle = "Effect of Wexa...";
int32_t g_windowWidth = 1024;
int32_t g_windowHeight = 768;
HINSTANCE g_hInstance = nullptr;
HWND g_hwnd = nullptr;
int64_t g_timerFrequency = 0;
int64_t g_timerLast = 0;
