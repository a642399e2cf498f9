// The shell's tests run on the headless backend with the input globals and the
// application globals back at their start values.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "app/app_globals.h"
#include "app/input_state.h"
#include "app/window_proc.h"
#include "platform/testing/win32_testing.h"
#include "platform/win32/win32_api.h"

// The demo function that the test's DemoMain runs (see test_demo.cpp).
extern std::function<bool()> g_testDemo;

inline void ResetShellGlobals() {
    std::memset(g_keys, 0, sizeof g_keys);
    g_mouseX = g_mouseY = g_mouseLeft = g_mouseRight = g_scrollStep = g_lastChar = 0;
    g_charAvailable = g_keyReleased = g_appActive = g_appMinimised = 0;
    g_shiftDown = g_capsLock = g_shiftOrCaps = 0;
    g_hInstance = nullptr;
    g_hwnd = nullptr;
    g_timerFrequency = g_timerLast = 0;
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(win32_testing::select_backend(win32_testing::Backend::Headless));
        ResetShellGlobals();
        g_testDemo = nullptr;
    }
    void TearDown() override {
        g_testDemo = nullptr;
        win32_testing::reset_window_system();
    }

    // A window of the shell's own procedure, as WinMain makes it.
    HWND CreateShellWindow() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = WindowProc;
        windowClass.lpszClassName = g_appTitle;
        RegisterClassA(&windowClass);
        return CreateWindowEx(0, g_appTitle, g_appTitle, WS_OVERLAPPED, 0, 0, g_windowWidth,
                              g_windowHeight, nullptr, nullptr, nullptr, nullptr);
    }

    static LRESULT KeyDown(int key) { return WindowProc(nullptr, WM_KEYDOWN, WPARAM(key), 1); }
    static LRESULT KeyUp(int key) { return WindowProc(nullptr, WM_KEYUP, WPARAM(key), 1); }
};
