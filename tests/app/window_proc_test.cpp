// The window procedure as a table: a message and its parameters in, then the
// input globals, the queue and the result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_fixture.h"

namespace {

// The arguments of one WindowProc call; the window is left out because the table passes null for
// it.
struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The quit message waiting in the queue, if any (its exit code in *code).
bool QuitWaiting(WPARAM* code = nullptr) {
    MSG msg{};
    // Looks at the first queued message only and removes it whatever it is, so a second call
    // cannot find the same quit. When the result is false, *code is left untouched.
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) || msg.message != WM_QUIT) return false;
    if (code) *code = msg.wParam;
    return true;
}

// One row: the before messages build up the state, message is the call whose return value must
// equal result, and check then inspects the globals or the queue.
struct Case {
    std::string name;
    std::vector<Message> before;  // handled first
    Message message;
    LRESULT result;
    std::function<void()> check;
};

// Builds a wheel wParam with the delta in the high word. The casts through SHORT and WORD keep a
// negative delta to 16 bits: -240 becomes 0xFF10, giving 0xFF100000 with no sign bits above it.
constexpr WPARAM WheelDelta(int delta) {
    return WPARAM(WORD(SHORT(delta))) << 16;
}

}  // namespace

TEST_F(ShellTest, WindowProcedureTable) {
    const Case cases[] = {
        {"key down sets the key until its key-up",
         {},
         {WM_KEYDOWN, VK_SPACE, 1},
         0,
         [] {
             EXPECT_EQ(g_keys[VK_SPACE], 1);
             EXPECT_EQ(g_lastChar, VK_SPACE);
             EXPECT_EQ(g_charAvailable, 1);
             EXPECT_EQ(g_keyReleased, 0);
             EXPECT_FALSE(QuitWaiting());
         }},
        {"key up clears the key and marks a release",
         {{WM_KEYDOWN, VK_SPACE, 1}},
         {WM_KEYUP, VK_SPACE, 1},
         0,
         [] {
             EXPECT_EQ(g_keys[VK_SPACE], 0);
             // The first row shows that a key-down alone leaves this flag at 0, so the 1 comes
             // from the key-up.
             EXPECT_EQ(g_keyReleased, 1);
         }},
        {"F12 posts the quit message",
         {},
         {WM_KEYDOWN, VK_F12, 1},
         0,
         [] {
             EXPECT_EQ(g_keys[VK_F12], 1);
             EXPECT_EQ(g_charAvailable, 0);  // function keys type nothing
             // The procedure is called directly and nothing pumps, so the posted quit is still in
             // the queue here.
             EXPECT_TRUE(QuitWaiting());
         }},
        {"WM_DESTROY posts the quit message with code 0",
         {},
         {WM_DESTROY, 0, 0},
         0,
         [] {
             // Starts at a value other than the expected 0, so the check below proves that the
             // code was read from the message.
             WPARAM code = 99;
             EXPECT_TRUE(QuitWaiting(&code));
             EXPECT_EQ(code, 0u);
         }},
        {"WM_SETCURSOR sets no cursor and ends processing",
         {},
         {WM_SETCURSOR, 0, HTCLIENT},
         1,
         [] { EXPECT_EQ(SetCursor(nullptr), nullptr); }},
        {"activation",
         {},
         {WM_ACTIVATE, WA_ACTIVE, 0},
         0,
         [] {
             EXPECT_EQ(g_appActive, 1);
             EXPECT_EQ(g_appMinimised, 0);
         }},
        {"deactivation by minimising",
         {{WM_ACTIVATE, WA_ACTIVE, 0}},
         {WM_ACTIVATE, (WPARAM(1) << 16) | WA_INACTIVE, 0},
         0,
         [] {
             // The low word of wParam holds the activation state and the high word is non-zero for
             // a minimised window, so one message drives both globals. The earlier activation
             // makes this 0 a real change from 1.
             EXPECT_EQ(g_appActive, 0);
             EXPECT_EQ(g_appMinimised, 1);
         }},
        {"WM_ACTIVATEAPP does nothing",
         {},
         {WM_ACTIVATEAPP, TRUE, 0},
         0,
         [] { EXPECT_EQ(g_appActive, 0); }},
        {"wheel turned away from the user",
         {},
         {WM_MOUSEWHEEL, WheelDelta(120), 0},
         0,
         [] { EXPECT_EQ(g_scrollStep, -1); }},
        {"wheel turned towards the user",
         {},
         {WM_MOUSEWHEEL, WheelDelta(-240), 0},
         0,
         [] { EXPECT_EQ(g_scrollStep, +1); }},
        {"the next message of any kind resets the wheel",
         {{WM_MOUSEWHEEL, WheelDelta(120), 0}},
         {WM_NULL, 0, 0},
         0,
         [] { EXPECT_EQ(g_scrollStep, 0); }},
        {"Up key scrolls like the wheel turned away",
         {},
         {WM_KEYDOWN, VK_UP, 1},
         0,
         [] { EXPECT_EQ(g_scrollStep, -1); }},
        {"Down key scrolls like the wheel turned towards",
         {},
         {WM_KEYDOWN, VK_DOWN, 1},
         0,
         [] { EXPECT_EQ(g_scrollStep, +1); }},
        {"buttons",
         {{WM_LBUTTONDOWN, MK_LBUTTON, 0}, {WM_RBUTTONDOWN, MK_RBUTTON, 0}},
         {WM_LBUTTONUP, 0, 0},
         0,
         [] {
             EXPECT_EQ(g_mouseLeft, 0);
             // Releasing the left button must leave the right one held.
             EXPECT_EQ(g_mouseRight, 1);
         }},
        {"mouse move reads the cursor's screen position",
         {},
         {WM_MOUSEMOVE, 0, 0x00050005},
         0,
         [] {
             // The message carries 5,5 in lParam and the loop presets 7,7, so zeros can come
             // neither from the parameters nor from an untouched global.
             EXPECT_EQ(g_mouseX, 0);  // the headless cursor is at the origin
             EXPECT_EQ(g_mouseY, 0);
         }},
        {"shift held and released",
         {{WM_KEYDOWN, VK_SHIFT, 1}},
         {WM_KEYUP, VK_SHIFT, 1},
         0,
         [] { EXPECT_EQ(g_shiftDown, 0); }},
        {"key codes beyond 255 are ignored",
         {},
         {WM_KEYDOWN, 0x1FF, 1},
         0,
         [] {
             // Both keep the zeros from the reset, so the code 0x1FF was neither stored nor cut
             // down to its low byte.
             EXPECT_EQ(g_lastChar, 0);
             EXPECT_EQ(g_charAvailable, 0);
         }},
        {"key-up codes beyond 255 are ignored",
         {},
         {WM_KEYUP, WPARAM(-1), 1},
         0,
         [] { EXPECT_EQ(g_keyReleased, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework sets the fixture up once per test, not per row, so each row does it again;
        // otherwise held keys, the wheel step or a queued quit would leak into the next row.
        SetUp();
        // Has to follow SetUp, which zeroes both coordinates.
        g_mouseX = g_mouseY = 7;
        // Return values of the preparing messages are not checked.
        for (const Message& m : c.before) WindowProc(nullptr, m.message, m.wParam, m.lParam);
        EXPECT_EQ(WindowProc(nullptr, c.message.message, c.message.wParam, c.message.lParam),
                  c.result);
        // Must come before TearDown, which resets the window system whose queue some checks read.
        c.check();
        TearDown();
    }
}

// Presses the two shift entries so that they overlap, then releases them in the order pressed. A
// flag that merely followed the latest key event would drop at the first release.
TEST_F(ShellTest, ShiftIsHeldWhileEitherShiftEntryIsDown) {
    KeyDown(VK_SHIFT);
    EXPECT_EQ(g_shiftDown, 1);
    EXPECT_EQ(g_shiftOrCaps, 1);
    KeyDown(VK_RSHIFT);
    KeyUp(VK_SHIFT);
    EXPECT_EQ(g_shiftDown, 1);  // the right shift entry still holds it
    KeyUp(VK_RSHIFT);
    EXPECT_EQ(g_shiftDown, 0);
    // The combined flag is checked only after one further message, so this test does not settle
    // its value straight after the key-up. Caps Lock was never pressed, so releasing both shifts
    // is enough to bring it to 0.
    WindowProc(nullptr, WM_NULL, 0, 0);
    EXPECT_EQ(g_shiftOrCaps, 0);
}
