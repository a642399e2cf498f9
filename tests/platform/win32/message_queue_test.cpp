// The message queue on the headless backend: posting order, the quit message,
// peeking and filtering, the closing chain, and TranslateMessage's characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "headless_fixture.h"

using win32_testing::at_frame;

using MessageQueueTest = HeadlessWindowTest;

TEST_F(MessageQueueTest, ClosingChainEndsInQuitWithTheExitCode) {
    ASSERT_TRUE(PostMessageA(window_, WM_CLOSE, 0, 0));
    MSG msg{};
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_CLOSE);
    EXPECT_EQ(msg.hwnd, window_);
    DispatchMessageA(&msg);  // DefWindowProc destroys the window, which posts the quit
    ASSERT_GE(Received().size(), 3u);
    EXPECT_EQ(Received()[Received().size() - 3].message, WM_CLOSE);
    EXPECT_EQ(Received()[Received().size() - 2].message, WM_DESTROY);
    EXPECT_EQ(Received().back().message, WM_NCDESTROY);
    RECT rect{};
    EXPECT_FALSE(GetClientRect(window_, &rect));
    EXPECT_EQ(win32_testing::live_window_count(), 0u);

    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    // Taken once: the queue is empty afterwards.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(MessageQueueTest, QuitComesAfterPostedMessagesButAPostedQuitKeepsItsPlace) {
    PostQuitMessage(3);
    PostMessageA(window_, WM_USER, 1, 0);
    PostMessageA(window_, WM_QUIT, 9, 0);
    PostMessageA(window_, WM_USER, 2, 0);
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_USER, 1}, {WM_QUIT, 9}, {WM_USER, 2}, {WM_QUIT, 3}};
    for (const auto& [message, wParam] : expected) {
        MSG msg{};
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, message);
        EXPECT_EQ(msg.wParam, wParam);
    }
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, PostedMessagesComeBeforeInput) {
    win32_testing::script_key_down(at_frame(0), VK_LEFT);
    PostMessageA(window_, WM_USER, 0, 0);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_EQ(msg.wParam, WPARAM(VK_LEFT));
}

TEST_F(MessageQueueTest, PeekWithoutRemovalLeavesTheMessageAndFiltersApply) {
    PostMessageA(window_, WM_USER + 5, 0, 0);
    PostMessageA(nullptr, WM_USER + 1, 0, 0);  // a message for the thread itself
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 5);
    // Range filter: only WM_USER + 1 passes.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(DispatchMessageA(&msg), 0);  // no window: not dispatched
    // Window filter.
    EXPECT_FALSE(PeekMessageA(&msg, reinterpret_cast<HWND>(0x4), 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, window_, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 5);
}

TEST_F(MessageQueueTest, BadCallsAreRefusedNotCrashed) {
    EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
    EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x4), WM_USER, 0, 0));
    EXPECT_EQ(DispatchMessageA(nullptr), 0);
    EXPECT_FALSE(TranslateMessage(nullptr));
    EXPECT_FALSE(GetClientRect(window_, nullptr));
    EXPECT_FALSE(DestroyWindow(reinterpret_cast<HWND>(0x4)));
    // Headless, an empty queue with nothing scripted could never fill: GetMessageA
    // reports an error instead of waiting forever.
    MSG msg{};
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), -1);
}

TEST_F(MessageQueueTest, GetMessageWaitsThroughFramesForAFrameKeyedMessage) {
    win32_testing::script_key_down(at_frame(5), VK_SPACE);
    MSG msg{};
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_EQ(win32_testing::frame_count(), 5u);
}

TEST_F(MessageQueueTest, DestroyingAWindowKeepsAQuitPostedToIt) {
    PostMessageA(window_, WM_QUIT, 0, 0);
    ASSERT_TRUE(DestroyWindow(window_));
    EXPECT_FALSE(DestroyWindow(window_));
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);  // the one posted to the window
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);  // the one WM_DESTROY asked for
}

// TranslateMessage posts the US layout's character for a key-down, with the
// modifiers as the key messages taken so far left them.
TEST_F(MessageQueueTest, TranslateMessagePostsTheKeysCharacter) {
    struct Case {
        std::vector<int> held;  // keys pressed (and not released) before
        int key;
        int expected;  // 0: no WM_CHAR
    };
    const Case cases[] = {
        {{}, 'A', 'a'},
        {{VK_SHIFT}, 'A', 'A'},
        {{VK_CAPITAL}, 'A', 'A'},
        {{VK_CAPITAL, VK_SHIFT}, 'A', 'a'},
        {{VK_CONTROL}, 'C', 3},
        {{}, '3', '3'},
        {{VK_SHIFT}, '3', '#'},
        {{VK_CAPITAL}, '3', '3'},  // Caps Lock shifts letters only
        {{VK_SHIFT}, VK_OEM_2, '?'},
        {{}, VK_OEM_7, '\''},
        {{}, VK_NUMPAD7, '7'},
        {{}, VK_SPACE, ' '},
        {{}, VK_RETURN, '\r'},
        {{}, VK_LEFT, 0},
        {{}, VK_F12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key);
        SetUp();
        for (int held : c.held) win32_testing::script_key_down(at_frame(0), held);
        if (std::find(c.held.begin(), c.held.end(), VK_CAPITAL) != c.held.end()) {
            win32_testing::script_key_up(at_frame(0),
                                         VK_CAPITAL);  // Caps Lock stays on after release
        }
        win32_testing::script_key_down(at_frame(0), c.key);
        DrainAndDispatch();
        int character = 0;
        for (const ReceivedMessage& received : Received()) {
            if (received.message == WM_CHAR) character = int(received.wParam);
        }
        // Only the character of the last key counts; keys held before type none here
        // except Caps Lock, which is not a character key either.
        EXPECT_EQ(character, c.expected);
        TearDown();
    }
}

TEST_F(MessageQueueTest, EachThreadHasItsOwnQueueAndWindowsBelongToTheirThread) {
    bool otherSawItsOwn = false;
    bool otherSawWindowMessage = true;
    std::thread other([&] {
        PostMessageA(nullptr, WM_USER + 1, 0, 0);  // to the other thread's own queue
        PostMessageA(window_, WM_USER + 2, 0, 0);  // to the thread that made the window
        MSG msg{};
        otherSawItsOwn = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message == WM_USER + 1;
        otherSawWindowMessage = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != 0;
    });
    other.join();
    EXPECT_TRUE(otherSawItsOwn);
    EXPECT_FALSE(otherSawWindowMessage);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}
