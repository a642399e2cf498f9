// WinMain, the message pump and the frame timer on the headless backend.
#include <gtest/gtest.h>

#include "app/frame_timer.h"
#include "app/message_pump.h"
#include "shell_fixture.h"

using namespace std::chrono_literals;
using win32_testing::at_frame;

namespace {

// A demo loop like the real one: pump once per pass until the pump reports quit.
// Records the passes and the window's state after each.
struct LoopRecord {
    int pumpCalls = 0;
    bool endedByQuit = false;
};

bool RunPumpLoop(LoopRecord* record, int limit = 1000) {
    while (record->pumpCalls < limit) {
        ++record->pumpCalls;
        if (!PumpMessage()) {
            record->endedByQuit = true;
            return true;
        }
    }
    return true;
}

int RunWinMain() {
    static char commandLine[] = "";
    return WinMain(reinterpret_cast<HINSTANCE>(0x400000), nullptr, commandLine, SW_SHOWNORMAL);
}

}  // namespace

TEST_F(ShellTest, PumpTakesOneMessagePerCall) {
    ASSERT_NE(CreateShellWindow(), nullptr);
    // Keys that type no character, so that no WM_CHAR comes between them.
    win32_testing::script_key_down(at_frame(0), VK_LEFT);
    win32_testing::script_key_down(at_frame(0), VK_RIGHT);
    win32_testing::script_key_down(at_frame(0), VK_PRIOR);
    EXPECT_TRUE(PumpMessage());
    EXPECT_EQ(g_keys[VK_LEFT], 1);
    EXPECT_EQ(g_keys[VK_RIGHT], 0);
    EXPECT_TRUE(PumpMessage());
    EXPECT_EQ(g_keys[VK_RIGHT], 1);
    EXPECT_EQ(g_keys[VK_PRIOR], 0);
    EXPECT_TRUE(PumpMessage());
    EXPECT_EQ(g_keys[VK_PRIOR], 1);
    EXPECT_TRUE(PumpMessage());  // nothing left: returns at once
}

TEST_F(ShellTest, PumpResetsTheScrollStepAndReportsTheQuit) {
    g_scrollStep = -1;
    EXPECT_TRUE(PumpMessage());
    EXPECT_EQ(g_scrollStep, 0);
    PostQuitMessage(0);
    EXPECT_FALSE(PumpMessage());
    EXPECT_TRUE(PumpMessage());  // the quit was taken once
}

TEST_F(ShellTest, WinMainOpensTheWindowCentredAndClosesItAfterTheDemo) {
    win32_testing::set_headless_desktop_size(1920, 1080);
    HWND seenWindow = nullptr;
    RECT client{};
    g_testDemo = [&] {
        seenWindow = g_hwnd;
        GetClientRect(g_hwnd, &client);
        return true;
    };
    EXPECT_EQ(RunWinMain(), 0);
    EXPECT_EQ(g_hInstance, reinterpret_cast<HINSTANCE>(0x400000));
    ASSERT_NE(seenWindow, nullptr);
    EXPECT_EQ(client.right, 1024);
    EXPECT_EQ(client.bottom, 768);
    EXPECT_EQ(g_appActive, 1);  // showing the window activated it
    // WinMain's last act is posting WM_CLOSE, which nothing pumps.
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_CLOSE);
    EXPECT_EQ(msg.hwnd, seenWindow);
}

TEST_F(ShellTest, WinMainReportsADemoThatFailedToSetUp) {
    g_testDemo = [] { return false; };
    EXPECT_EQ(RunWinMain(), 1);
}

// The ways out of the demo loop: F12, the window's close button, and a quit that
// arrives while the window is still settling.
TEST_F(ShellTest, EveryWayOutEndsTheLoopWithStatusZero) {
    struct Case {
        const char* name;
        std::function<void()> script;
        bool quitBeforeLoop;  // the first pump step already takes the quit
        bool windowClosed;
    };
    // The settling passes count 50 frames (one per empty peek); later frames come
    // from the demo loop's pump steps.
    const Case cases[] = {
        {"F12 in the loop", [] { win32_testing::script_key_down(at_frame(60), VK_F12); }, false,
         false},
        {"close in the loop", [] { win32_testing::script_close(at_frame(60)); }, false, true},
        {"F12 while settling", [] { win32_testing::script_key_down(at_frame(3), VK_F12); }, true,
         false},
        {"close while settling", [] { win32_testing::script_close(at_frame(3)); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.script();
        LoopRecord record;
        g_testDemo = [&] { return RunPumpLoop(&record); };
        EXPECT_EQ(RunWinMain(), 0);
        EXPECT_TRUE(record.endedByQuit);
        if (c.quitBeforeLoop) {
            EXPECT_EQ(record.pumpCalls, 1);
        } else {
            EXPECT_GT(record.pumpCalls, 1);
        }
        EXPECT_EQ(win32_testing::live_window_count(), c.windowClosed ? 0u : 1u);
        TearDown();
    }
}

TEST_F(ShellTest, FrameTicksCountsSeventeenMillisecondTicks) {
    StartFrameTimer();
    EXPECT_EQ(g_timerFrequency, 1'000'000'000);
    win32_testing::advance_virtual_clock(34ms);
    EXPECT_FLOAT_EQ(FrameTicks(), 2.0f);
    EXPECT_NEAR(FrameTicks(), 0.0f, 1e-6);
    win32_testing::advance_virtual_clock(8500us);
    EXPECT_FLOAT_EQ(FrameTicks(), 0.5f);

    // A loop driver that lets each counter reading complete a 17 ms pass sees
    // exactly one tick per pass.
    win32_testing::set_loop_pass_on_counter_read(true);
    for (int pass = 0; pass < 3; ++pass) EXPECT_FLOAT_EQ(FrameTicks(), 1.0f);
}

TEST_F(ShellTest, FrameTicksBeforeTheTimerStartsIsZero) {
    win32_testing::advance_virtual_clock(1s);
    EXPECT_EQ(FrameTicks(), 0.0f);
}
