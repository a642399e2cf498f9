// The SDL backend under SDL's offscreen video driver (no display needed): SDL
// events become Win32 messages, held keys repeat on the shell clock, frames are
// shown, and without a usable video driver the backend says so.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/win32_testing.h"
#include "platform/win32/present.h"
#include "platform/win32/win32_api.h"

using namespace std::chrono_literals;

namespace {

// Records nothing, because these tests look at the messages taken from the queue and not at those
// the window procedure receives.
LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Tests put SDL events in with PushKey or SDL_PushEvent and read the resulting Win32 messages back
// with TakeAll, so both ends of the translation are visible.
class SdlBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be set before select_backend, since SDL chooses its video driver when its video
        // subsystem starts. The final 1 replaces a value inherited from the environment or left by
        // another test.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // SDL's software renderer on the driver's own framebuffer: an OpenGL driver
        // would be loaded and unloaded again, and its leaks could not be told apart
        // from ours.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        std::string error;
        ASSERT_TRUE(win32_testing::select_backend(win32_testing::Backend::Sdl, &error)) << error;
        // Time now moves only through advance_virtual_clock, which lets the key repeat test stop
        // one millisecond short of a deadline without waiting.
        win32_testing::use_virtual_clock(true);
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = PlainProc;
        windowClass.lpszClassName = "sdl test";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        window_ = CreateWindowEx(0, "sdl test", "sdl test", WS_OVERLAPPED, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOWNORMAL);
        // Left in the queue, these would upset the tests that expect an exact number of messages
        // of all kinds.
        TakeAll(0);  // window events of the opening
    }

    // GoogleTest calls this even when an assertion ended SetUp early, so it must not depend on
    // window_ being set.
    void TearDown() override { win32_testing::reset_window_system(); }

    // Builds the event as a keyboard would deliver it to window_. A repeat of 1 marks it as a
    // repeat generated by the driver.
    void PushKey(Uint32 type, SDL_Scancode scancode, Uint8 repeat = 0) {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = win32_testing::sdl_window_id(window_);
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.scancode = scancode;
        // Derived from the scancode through SDL's current layout, so the two key fields agree with
        // each other.
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a
        // negative value on error. A failure here leaves only this helper; the calling test goes
        // on.
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    // Takes every waiting message of the kind asked for (0: all kinds).
    std::vector<MSG> TakeAll(UINT only) {
        std::vector<MSG> taken;
        MSG msg{};
        // Messages of other kinds are removed too and then discarded, so TakeAll(WM_KEYDOWN) also
        // loses waiting key-ups. Nothing is translated or dispatched: no WM_CHAR is added, and a
        // WM_CLOSE does not destroy the window.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (only == 0 || msg.message == only) taken.push_back(msg);
        }
        return taken;
    }

    // The low 16 bits of a key message's lParam hold the repeat count.
    static int RepeatCount(const MSG& msg) {
        return LOWORD(static_cast<unsigned long long>(msg.lParam));
    }
    // KF_REPEAT is a bit of the high word, set when the key was already down before this message.
    static bool WasDown(const MSG& msg) {
        return (HIWORD(static_cast<unsigned long long>(msg.lParam)) & KF_REPEAT) != 0;
    }

    HWND window_ = nullptr;
};

TEST_F(SdlBackendTest, WindowOpensWithTheClientSizeGiven) {
    RECT rect{};
    ASSERT_TRUE(GetClientRect(window_, &rect));
    EXPECT_EQ(rect.right, 200);
    EXPECT_EQ(rect.bottom, 100);
    ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &rect));
    // The desktop size is up to the video driver, so the test asks only that there is one.
    EXPECT_GT(rect.right, 0);
    // SDL uses 0 for "no window", so any other id shows that an SDL window stands behind the
    // handle.
    EXPECT_NE(win32_testing::sdl_window_id(window_), 0u);
}

TEST_F(SdlBackendTest, KeyEventsArriveWithVirtualKeyCodes) {
    struct Case {
        SDL_Scancode scancode;
        int virtualKey;
        int scanCode;  // 0: not checked
    };
    // Both Shift keys give the same VK_SHIFT; only the scan code tells left (0x2A) from right
    // (0x36), which is why those two rows check it.
    const Case cases[] = {
        {SDL_SCANCODE_A, 'A', 0},
        {SDL_SCANCODE_0, '0', 0},
        {SDL_SCANCODE_F12, VK_F12, 0},
        {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0},
        {SDL_SCANCODE_SPACE, VK_SPACE, 0},
        {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0},
        {SDL_SCANCODE_LEFT, VK_LEFT, 0},
        {SDL_SCANCODE_KP_4, VK_NUMPAD4, 0},
        {SDL_SCANCODE_SLASH, VK_OEM_2, 0},
        {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0},
        {SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A},
        {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "scancode " << c.scancode);
        PushKey(SDL_KEYDOWN, c.scancode);
        // Releasing the key in the same round keeps it from being held into the next case, where a
        // held Shift or a repeat could change the result.
        PushKey(SDL_KEYUP, c.scancode);
        std::vector<MSG> taken = TakeAll(0);
        ASSERT_EQ(taken.size(), 2u);
        EXPECT_EQ(taken[0].message, UINT(WM_KEYDOWN));
        EXPECT_EQ(taken[0].hwnd, window_);
        EXPECT_EQ(taken[0].wParam, WPARAM(c.virtualKey));
        EXPECT_EQ(RepeatCount(taken[0]), 1);
        EXPECT_FALSE(WasDown(taken[0]));
        EXPECT_EQ(taken[1].message, UINT(WM_KEYUP));
        EXPECT_EQ(taken[1].wParam, WPARAM(c.virtualKey));
        if (c.scanCode) {
            // The scan code sits in bits 16 to 23 of lParam: 0x002A0001 shifted right by 16 and
            // masked gives 0x2A, with the repeat count of 1 shifted out.
            EXPECT_EQ((taken[0].lParam >> 16) & 0xFF, c.scanCode);
        }
    }
}

// Walks one held key through its whole life: the press, the 500 ms delay, the first repeat,
// several repeats merged into one message, and the release.
TEST_F(SdlBackendTest, HeldKeyRepeatsOnTheShellClockAfterTheDelay) {
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RIGHT);
    ASSERT_EQ(TakeAll(WM_KEYDOWN).size(), 1u);

    win32_testing::advance_virtual_clock(499ms);
    EXPECT_TRUE(TakeAll(WM_KEYDOWN).empty());  // not before the delay

    // 499 + 1 ms reaches the delay exactly, and one repeat is already due at that moment.
    win32_testing::advance_virtual_clock(1ms);
    std::vector<MSG> repeats = TakeAll(WM_KEYDOWN);
    ASSERT_EQ(repeats.size(), 1u);
    EXPECT_EQ(repeats[0].wParam, WPARAM(VK_RIGHT));
    // The was-down bit is what sets a repeat apart from the first press, as both are WM_KEYDOWN
    // with a count of 1.
    EXPECT_TRUE(WasDown(repeats[0]));
    EXPECT_EQ(RepeatCount(repeats[0]), 1);

    // Repeats that fell due while nothing pumped arrive as one message with their
    // count: 100 ms at about 30 a second is three.
    win32_testing::advance_virtual_clock(100ms);
    repeats = TakeAll(WM_KEYDOWN);
    ASSERT_EQ(repeats.size(), 1u);
    // At a period of about 33 ms they fall due roughly 33, 67 and 100 ms after the first repeat.
    EXPECT_EQ(RepeatCount(repeats[0]), 3);

    PushKey(SDL_KEYUP, SDL_SCANCODE_RIGHT);
    EXPECT_EQ(TakeAll(WM_KEYUP).size(), 1u);
    // Far longer than the delay, so a key still taken as held would certainly have repeated by
    // now.
    win32_testing::advance_virtual_clock(2s);
    EXPECT_TRUE(TakeAll(WM_KEYDOWN).empty());  // released keys do not repeat
}

TEST_F(SdlBackendTest, DriverRepeatEventsReplaceTheBackendsOwn) {
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_DOWN);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_DOWN, 1);  // the driver's own repeat
    std::vector<MSG> taken = TakeAll(WM_KEYDOWN);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_TRUE(WasDown(taken[1]));
    // Once the driver has sent a repeat for the held key, the backend's own timer stays silent,
    // even well past the 500 ms delay. With both running, a held key would repeat twice as often
    // as it should.
    win32_testing::advance_virtual_clock(2s);
    EXPECT_TRUE(TakeAll(WM_KEYDOWN).empty());  // never both
}

TEST_F(SdlBackendTest, AltKeysAreSystemKeys) {
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LALT);
    PushKey(SDL_KEYUP, SDL_SCANCODE_LALT);
    // Alt is already up again, so F10 is a system key by itself here and not because of a
    // modifier.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_F10);
    std::vector<MSG> taken = TakeAll(0);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].message, UINT(WM_SYSKEYDOWN));
    EXPECT_EQ(taken[0].wParam, WPARAM(VK_MENU));
    EXPECT_EQ(taken[1].message, UINT(WM_SYSKEYUP));
    EXPECT_EQ(taken[2].message, UINT(WM_SYSKEYDOWN));
    EXPECT_EQ(taken[2].wParam, WPARAM(VK_F10));
}

// Four events of different SDL types go in before anything is taken, so the test checks their
// order as well as their translation.
TEST_F(SdlBackendTest, MouseAndWindowEventsBecomeMessages) {
    const Uint32 id = win32_testing::sdl_window_id(window_);
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = id;
    event.wheel.y = 1;  // away from the user
    SDL_PushEvent(&event);
    // SDL_Event is a union, so it is cleared before each change of type; otherwise bytes of the
    // wheel event would be read as button fields.
    event = SDL_Event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.windowID = id;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = 12;
    event.button.y = 34;
    SDL_PushEvent(&event);
    event = SDL_Event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = id;
    event.window.event = SDL_WINDOWEVENT_MINIMIZED;
    SDL_PushEvent(&event);
    // Still a window event for the same window, so only its kind needs to change.
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&event);

    std::vector<MSG> taken = TakeAll(0);
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0].message, UINT(WM_MOUSEWHEEL));
    // One wheel step away from the user becomes one positive WHEEL_DELTA, carried in the high word
    // of wParam.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(taken[0].wParam), WHEEL_DELTA);
    EXPECT_EQ(taken[1].message, UINT(WM_LBUTTONDOWN));
    EXPECT_EQ(taken[1].wParam & MK_LBUTTON, WPARAM(MK_LBUTTON));
    EXPECT_EQ(GET_X_LPARAM(taken[1].lParam), 12);
    EXPECT_EQ(GET_Y_LPARAM(taken[1].lParam), 34);
    // Minimising is reported as a loss of activation: the low word of wParam says inactive and the
    // high word is non-zero for a minimised window.
    EXPECT_EQ(taken[2].message, UINT(WM_ACTIVATE));
    EXPECT_EQ(LOWORD(taken[2].wParam), WA_INACTIVE);
    EXPECT_NE(HIWORD(taken[2].wParam), 0);  // minimised
    EXPECT_EQ(taken[3].message, UINT(WM_CLOSE));
    EXPECT_EQ(taken[3].hwnd, window_);
}

TEST_F(SdlBackendTest, PresentShowsAFrameScaledToTheWindowAndSkipsAClosedOne) {
    std::vector<uint32_t> pixels(64 * 32, 0x0000FF00);
    const uint64_t framesBefore = win32_testing::frame_count();
    EXPECT_TRUE(win32::PresentFrame(window_, pixels.data(), 64, 32, 64 * 4));
    // The pitch stays at 64 pixels while the width drops to 32, so only the left half of each row
    // is used. The frame size may change between two calls without any step in between.
    EXPECT_TRUE(win32::PresentFrame(window_, pixels.data(), 32, 32, 64 * 4));  // new size
    EXPECT_EQ(win32_testing::frame_count(), framesBefore + 2);                 // one per Present

    // A 2 x 2 frame, red and blue over green and white, its rows 12 bytes apart,
    // fills the 200 x 100 client area: each quarter of the window shows one pixel.
    const uint32_t quarters[6] = {0x00FF0000, 0x000000FF, 0, 0x0000FF00, 0x00FFFFFF, 0};
    ASSERT_TRUE(win32::PresentFrame(window_, quarters, 2, 2, 12));
    // Reads back what the window shows. The surface belongs to the window, so it is not freed here
    // and must not be used once the window is destroyed below.
    SDL_Surface* surface =
        SDL_GetWindowSurface(SDL_GetWindowFromID(win32_testing::sdl_window_id(window_)));
    ASSERT_NE(surface, nullptr);
    // Finds the pixel by bytes: with 4 bytes a pixel and a pitch of 800, (10, 90) lies at 90 * 800
    // + 10 * 4 = 72,040. SDL_GetRGB decodes the value by the surface's own format, so the test
    // does not depend on its channel order.
    auto colourAt = [&](int x, int y) {
        SDL_LockSurface(surface);
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        uint32_t value = 0;
        std::memcpy(&value, row + x * surface->format->BytesPerPixel,
                    surface->format->BytesPerPixel);
        SDL_UnlockSurface(surface);
        Uint8 r = 0, g = 0, b = 0;
        SDL_GetRGB(value, surface->format, &r, &g, &b);
        return std::array<int, 3>{r, g, b};
    };
    // Near the corners, where scaling blends no other pixel in.
    EXPECT_EQ(colourAt(10, 10), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(colourAt(190, 10), (std::array<int, 3>{0, 0, 255}));
    // The lower half shows the second row, which starts 12 bytes in, at quarters[3]. Ignoring the
    // pitch would put the padding zero, black, here.
    EXPECT_EQ(colourAt(10, 90), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(colourAt(190, 90), (std::array<int, 3>{255, 255, 255}));

    ASSERT_TRUE(DestroyWindow(window_));
    // Presenting to a destroyed window counts as success, so a program that draws once more after
    // closing gets no error.
    EXPECT_TRUE(win32::PresentFrame(window_, pixels.data(), 64, 32, 64 * 4));
}

// A plain TEST, because the fixture's SetUp requires the backend to start. The bad driver name
// stays in the environment, and SdlBackendTest overwrites it in its own SetUp.
TEST(SdlBackendWithoutDisplay, FailsWithAClearMessage) {
    setenv("SDL_VIDEODRIVER", "no-such-video-driver", 1);
    std::string error;
    EXPECT_FALSE(win32_testing::select_backend(win32_testing::Backend::Sdl, &error));
    EXPECT_NE(error.find("no display"), std::string::npos) << error;
    // A program can fall back to the headless backend.
    EXPECT_TRUE(win32_testing::select_backend(win32_testing::Backend::Headless));
    // No fixture cleans up after this test, so it resets the window system itself.
    win32_testing::reset_window_system();
}

}  // namespace
