// A headless window layer for each test, with a window whose procedure records
// every message it receives.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/win32_testing.h"
#include "platform/win32/win32_api.h"

struct ReceivedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class HeadlessWindowTest : public ::testing::Test {
protected:
    static std::vector<ReceivedMessage>& Received() {
        static std::vector<ReceivedMessage> received;
        return received;
    }

    // Records the message and posts the quit message on WM_DESTROY, as a main
    // window does.
    static LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        Received().push_back({message, wParam, lParam});
        if (message == WM_DESTROY) PostQuitMessage(7);
        return DefWindowProcA(window, message, wParam, lParam);
    }

    void SetUp() override {
        ASSERT_TRUE(win32_testing::select_backend(win32_testing::Backend::Headless));
        Received().clear();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.lpszClassName = "test window";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        window_ = CreateWindowEx(0, "test window", "test", WS_OVERLAPPED, 10, 20, 320, 240, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }

    void TearDown() override { win32_testing::reset_window_system(); }

    // Takes every waiting message, dispatching each, and returns their ids.
    std::vector<UINT> DrainAndDispatch() {
        std::vector<UINT> taken;
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            taken.push_back(msg.message);
            if (msg.message == WM_QUIT) break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return taken;
    }

    HWND window_ = nullptr;
};
