// The shell on the SDL backend (SDL's offscreen driver): keys pressed in the
// window reach g_keys, and F12 ends the demo loop.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

#include "app/message_pump.h"
#include "shell_fixture.h"

namespace {

void PushKeyDown(HWND window, SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = win32_testing::sdl_window_id(window);
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = scancode;
    SDL_PushEvent(&event);
}

}  // namespace

TEST_F(ShellTest, RunsOnTheSdlBackendUntilF12) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    std::string error;
    ASSERT_TRUE(win32_testing::select_backend(win32_testing::Backend::Sdl, &error)) << error;
    win32_testing::use_virtual_clock(true);  // no auto-repeat while the test runs

    int passes = 0;
    bool sawSpace = false;
    g_testDemo = [&] {
        while (passes < 1000) {
            ++passes;
            if (!PumpMessage()) return true;
            if (passes == 3) PushKeyDown(g_hwnd, SDL_SCANCODE_SPACE);
            if (g_keys[VK_SPACE] == 1 && !sawSpace) {
                sawSpace = true;
                PushKeyDown(g_hwnd, SDL_SCANCODE_F12);
            }
        }
        return false;  // the loop never saw the quit
    };
    static char commandLine[] = "";
    EXPECT_EQ(WinMain(reinterpret_cast<HINSTANCE>(0x400000), nullptr, commandLine, SW_SHOWNORMAL),
              0);
    EXPECT_TRUE(sawSpace);
    EXPECT_EQ(g_keys[VK_F12], 1);
    EXPECT_LT(passes, 1000);
}
