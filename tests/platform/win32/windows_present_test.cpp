// Classes and windows on the headless backend, and frames presented to them.
#include <gtest/gtest.h>

#include "headless_fixture.h"
#include "platform/win32/present.h"

using WindowsTest = HeadlessWindowTest;

TEST_F(WindowsTest, ClassesAndWindowsFollowWin32Rules) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.lpszClassName = "TEST WINDOW";  // class names ignore case
    // SetUp has already registered "test window", so this is a duplicate and is refused with 0.
    EXPECT_EQ(RegisterClassA(&windowClass), 0);
    // The name is new this time, which leaves the missing window procedure as the reason for the
    // refusal.
    windowClass.lpfnWndProc = nullptr;
    windowClass.lpszClassName = "other";
    EXPECT_EQ(RegisterClassA(&windowClass), 0);
    EXPECT_EQ(RegisterClassA(nullptr), 0);
    EXPECT_EQ(CreateWindowEx(0, "no such class", "", WS_OVERLAPPED, 0, 0, 8, 8, nullptr, nullptr,
                             nullptr, nullptr),
              nullptr);

    // The size given is the client area's.
    RECT rect{};
    ASSERT_TRUE(GetClientRect(window_, &rect));
    // A client rectangle starts at 0, 0, so right and bottom are the width and height; the
    // position 10, 20 from SetUp does not show in them.
    EXPECT_EQ(rect.right, 320);
    EXPECT_EQ(rect.bottom, 240);
    win32_testing::set_headless_desktop_size(1280, 720);
    ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &rect));
    EXPECT_EQ(rect.right, 1280);
    EXPECT_EQ(rect.bottom, 720);
}

TEST_F(WindowsTest, CreationSendsCreateAndTheFirstShowActivates) {
    ASSERT_FALSE(Received().empty());
    EXPECT_EQ(Received().front().message, WM_CREATE);
    // Drops what creation sent, so that the list below holds only what ShowWindow causes.
    Received().clear();
    EXPECT_FALSE(ShowWindow(window_, SW_SHOWNORMAL));  // was hidden
    std::vector<UINT> sent;
    for (const ReceivedMessage& received : Received()) sent.push_back(received.message);
    // Nothing is pumped in this test, so these messages reach the window procedure directly from
    // inside ShowWindow, in this order.
    EXPECT_EQ(sent, (std::vector<UINT>{WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_ACTIVATE}));
    EXPECT_EQ(Received().back().wParam, WPARAM(WA_ACTIVE));
    // ShowWindow returns whether the window was visible before the call, not whether the call
    // worked.
    EXPECT_TRUE(ShowWindow(window_, SW_SHOWNORMAL));
    EXPECT_TRUE(UpdateWindow(window_));
}

namespace {
// Answers only WM_CREATE with -1, which makes CreateWindowEx fail; the rest gets default handling.
LRESULT CALLBACK RefusingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_CREATE ? -1 : DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace

TEST_F(WindowsTest, CreateReturningMinusOneRefusesTheWindow) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = RefusingProc;
    windowClass.lpszClassName = "refusing";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    EXPECT_EQ(CreateWindowEx(0, "refusing", "", WS_OVERLAPPED, 0, 0, 8, 8, nullptr, nullptr,
                             nullptr, nullptr),
              nullptr);
    // The one window left is the fixture's; the refused one is not counted.
    EXPECT_EQ(win32_testing::live_window_count(), 1u);
}

TEST_F(WindowsTest, DefaultProcedureEndsCursorProcessingInTheClientArea) {
    // The hit-test code is in the low word of lParam. TRUE ends the processing for the client
    // area, while the code 0 in the next call is not handled.
    EXPECT_EQ(DefWindowProcA(window_, WM_SETCURSOR, 0, HTCLIENT), TRUE);
    EXPECT_EQ(DefWindowProcA(window_, WM_SETCURSOR, 0, 0), FALSE);
    EXPECT_EQ(DefWindowProcA(window_, WM_KEYDOWN, VK_SPACE, 0), 0);
    // SetCursor returns the cursor that was set before, and at this point there is none.
    EXPECT_EQ(SetCursor(nullptr), nullptr);
    POINT point{1, 1};
    EXPECT_TRUE(GetCursorPos(&point));
}

TEST_F(WindowsTest, PresentKeepsAPackedCopyOfTheFrame) {
    // 3 x 2 pixels with a pitch of 4 pixels; the padding must not be copied.
    const uint32_t pixels[8] = {0x00102030, 0x00405060, 0x00708090, 0xDEADBEEF,
                                0x00A0B0C0, 0x00D0E0F0, 0x00010203, 0xDEADBEEF};
    // The pitch of 16 bytes is 4 pixels, so the second row starts at index 4. The copy takes
    // indices 0 to 2 and 4 to 6 and leaves out 3 and 7.
    ASSERT_TRUE(win32::PresentFrame(window_, pixels, 3, 2, 16));
    win32_testing::PresentedFrame frame;
    ASSERT_TRUE(win32_testing::last_presented_frame(&frame));
    EXPECT_EQ(frame.window, window_);
    EXPECT_EQ(frame.width, 3u);
    EXPECT_EQ(frame.height, 2u);
    EXPECT_EQ(frame.pixels, (std::vector<uint32_t>{0x00102030, 0x00405060, 0x00708090, 0x00A0B0C0,
                                                   0x00D0E0F0, 0x00010203}));
    // The first present is number 1, so the number already includes the frame it belongs to.
    EXPECT_EQ(frame.frame_number, 1u);
}

TEST_F(WindowsTest, PresentRefusesBadFramesAndShowsNothingOnAClosedWindow) {
    const uint32_t pixels[4] = {};
    EXPECT_FALSE(win32::PresentFrame(window_, nullptr, 1, 1, 4));
    EXPECT_FALSE(win32::PresentFrame(window_, pixels, 0, 1, 4));
    // Two pixels of 4 bytes need 8 bytes a row, one more than this pitch.
    EXPECT_FALSE(win32::PresentFrame(window_, pixels, 2, 1, 7));  // pitch shorter than a row
    // The pitch of 2^22 bytes is exactly 2^20 pixels of 4 bytes, so only the total of 2^42 bytes
    // can rule this frame out. It has to be refused before a pixel is read, as the array holds
    // just four.
    EXPECT_FALSE(win32::PresentFrame(window_, pixels, 1u << 20, 1u << 20, 1u << 22));  // absurd
    win32_testing::PresentedFrame frame;
    EXPECT_FALSE(win32_testing::last_presented_frame(&frame));

    ASSERT_TRUE(DestroyWindow(window_));
    EXPECT_TRUE(win32::PresentFrame(window_, pixels, 2, 2, 8));
    // Succeeds although the same null pixels were refused above: for a closed window the frame's
    // arguments do not matter.
    EXPECT_TRUE(win32::PresentFrame(window_, nullptr, 0, 0, 0));
    EXPECT_FALSE(win32_testing::last_presented_frame(&frame));
    // Four refused calls and two on the closed window make 6, although none of them stored a
    // frame.
    EXPECT_EQ(win32_testing::frame_count(), 6u);  // every call counts a frame
}
