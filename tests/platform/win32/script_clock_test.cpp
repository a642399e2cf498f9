// Scripted input, frame and loop-pass counting, and the virtual clock.
#include <gtest/gtest.h>

#include "headless_fixture.h"
#include "platform/win32/present.h"

using namespace std::chrono_literals;
using win32_testing::at_frame;
using win32_testing::at_loop_pass;
using win32_testing::at_time;

using ScriptClockTest = HeadlessWindowTest;

namespace {

// Removes at most one message and does not dispatch it, so each call is exactly one peek. The
// tests below rely on that, because an empty peek can itself move the frame counter.
bool TakeOne(MSG* msg) {
    return PeekMessageA(msg, nullptr, 0, 0, PM_REMOVE) != 0;
}

}  // namespace

TEST_F(ScriptClockTest, EmptyPeeksCountFramesOnlyWhileNoDeviceExists) {
    MSG msg{};
    EXPECT_FALSE(TakeOne(&msg));
    EXPECT_FALSE(TakeOne(&msg));
    EXPECT_EQ(win32_testing::frame_count(), 2u);
    PostMessageA(window_, WM_USER, 0, 0);
    EXPECT_TRUE(TakeOne(&msg));  // a peek that finds a message is no frame
    EXPECT_EQ(win32_testing::frame_count(), 2u);

    // From here a present counts the frame and an empty peek does not: the count stays at 2 over
    // the next peek and reaches 3 with PresentFrame.
    win32::NoteDeviceCreated();
    EXPECT_FALSE(TakeOne(&msg));
    EXPECT_EQ(win32_testing::frame_count(), 2u);
    const uint32_t pixel = 0;
    EXPECT_TRUE(win32::PresentFrame(window_, &pixel, 1, 1, 4));
    EXPECT_EQ(win32_testing::frame_count(), 3u);
    // Releasing the device hands the counting back to empty peeks, so the next one moves 3 to 4.
    win32::NoteDeviceReleased();
    EXPECT_FALSE(TakeOne(&msg));
    EXPECT_EQ(win32_testing::frame_count(), 4u);
}

TEST_F(ScriptClockTest, ScriptedMessagesArriveWhenTheirTriggerIsDue) {
    // Each entry waits on a different measure: frames, loop passes or virtual time. None of them
    // may release another's entry early.
    win32_testing::script_key_down(at_frame(2), 'F');
    win32_testing::script_key_down(at_loop_pass(1), 'P');
    win32_testing::script_key_up(at_time(40ms), 'T');
    EXPECT_EQ(win32_testing::pending_scripted_messages(), 3u);
    MSG msg{};

    EXPECT_FALSE(TakeOne(&msg));  // frame 0 -> 1
    EXPECT_FALSE(TakeOne(&msg));  // frame 1 -> 2
    ASSERT_TRUE(TakeOne(&msg));   // frame 2: due
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_EQ(msg.wParam, WPARAM('F'));
    EXPECT_EQ(msg.hwnd, window_);
    // A plain first press: repeat count 1 in the low word and no other bit set.
    EXPECT_EQ(msg.lParam, 1);

    // P is still held back here, however many frames go by, because no loop pass has been
    // completed yet.
    EXPECT_FALSE(TakeOne(&msg));
    win32_testing::complete_loop_pass();  // pass 1, virtual time 17 ms
    ASSERT_TRUE(TakeOne(&msg));
    EXPECT_EQ(msg.wParam, WPARAM('P'));

    win32_testing::complete_loop_pass();  // 34 ms
    EXPECT_FALSE(TakeOne(&msg));
    // 34 + 6 reaches the trigger exactly, so an entry is due at its time and not only after it.
    win32_testing::advance_virtual_clock(6ms);  // 40 ms
    ASSERT_TRUE(TakeOne(&msg));
    EXPECT_EQ(msg.message, WM_KEYUP);
    EXPECT_EQ(msg.wParam, WPARAM('T'));
    // A key-up carries both the released bit and the was-down bit, even though no key-down for T
    // was scripted.
    EXPECT_EQ(HIWORD(static_cast<unsigned long long>(msg.lParam)) & (KF_UP | KF_REPEAT),
              KF_UP | KF_REPEAT);
    EXPECT_EQ(win32_testing::pending_scripted_messages(), 0u);
}

TEST_F(ScriptClockTest, DueEntriesKeepTheirScriptedOrderAndCloseGoesThroughTheWindow) {
    win32_testing::script_key_down(at_frame(0), VK_ESCAPE);
    win32_testing::script_close(at_frame(0));
    win32_testing::script_key_up(at_frame(1), VK_ESCAPE);
    // The escape character that TranslateMessage posts comes before further input.
    const std::vector<UINT> expected = {WM_KEYDOWN, WM_CHAR, WM_CLOSE, WM_QUIT};
    // Dispatching WM_CLOSE destroys the window, and RecordingProc answers WM_DESTROY by posting
    // the quit message at which the drain stops.
    EXPECT_EQ(DrainAndDispatch(), expected);
    EXPECT_EQ(win32_testing::live_window_count(), 0u);
    // The key-up falls due when no window is left: it is dropped.
    MSG msg{};
    // The drain ended at WM_QUIT without an empty peek, so the frame count is still 0. This peek
    // makes it 1, and the key-up is then due for the second peek.
    EXPECT_FALSE(TakeOne(&msg));
    EXPECT_FALSE(TakeOne(&msg));
    EXPECT_EQ(win32_testing::pending_scripted_messages(), 0u);
}

TEST_F(ScriptClockTest, VirtualCounterMovesOnlyWhenAdvanced) {
    LARGE_INTEGER frequency{}, first{}, second{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // One tick is a nanosecond, so the 34 ms advanced below must show as 34,000,000 ticks.
    EXPECT_EQ(frequency.QuadPart, 1'000'000'000);
    ASSERT_TRUE(QueryPerformanceCounter(&first));
    Sleep(5);  // takes no virtual time
    ASSERT_TRUE(QueryPerformanceCounter(&second));
    EXPECT_EQ(second.QuadPart, first.QuadPart);
    win32_testing::advance_virtual_clock(34ms);
    ASSERT_TRUE(QueryPerformanceCounter(&second));
    EXPECT_EQ(second.QuadPart - first.QuadPart, 34'000'000);

    // In the loop-pass mode each reading completes one pass.
    win32_testing::set_loop_pass_step(10ms);
    win32_testing::set_loop_pass_on_counter_read(true);
    ASSERT_TRUE(QueryPerformanceCounter(&first));
    ASSERT_TRUE(QueryPerformanceCounter(&second));
    // The two readings are one 10 ms step apart, whether a reading completes its pass before or
    // after it takes the time.
    EXPECT_EQ(second.QuadPart - first.QuadPart, 10'000'000);
    EXPECT_EQ(win32_testing::loop_pass_count(), 2u);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST_F(ScriptClockTest, RealCounterIsMonotonic) {
    win32_testing::use_virtual_clock(false);
    LARGE_INTEGER previous{}, now{};
    QueryPerformanceCounter(&previous);
    for (int i = 0; i < 1000; ++i) {
        QueryPerformanceCounter(&now);
        // Equal neighbours are allowed, since two quick readings can fall on the same tick; only a
        // step backwards fails.
        ASSERT_GE(now.QuadPart, previous.QuadPart);
        previous = now;
    }
}
