/*
 * Runs the window layer on SDL2: events become Win32 messages, and frames reach the screen through
 * a texture. PumpEvents drains SDL's queue through Translate, which passes keys, buttons and
 * window events to their own translators; GenerateRepeats then works from the repeat fields that
 * TranslateKey left in State. Held keys and mouse buttons live in g_devices between events, and
 * both Start and Stop reset them. Start has to succeed before windows are created. Present makes a
 * window's renderer on its first frame and replaces the texture when the frame size changes;
 * DestroySdlWindow releases both.
 */
#include "platform/win32/sdl_backend.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/win32/sdl_key_map.h"

namespace win32::sdl {

namespace {

// The backend's view of the devices, between events.
struct DeviceState {
    // Indexed by physical key rather than virtual key, so the two Shift keys, which share
    // VK_SHIFT, are tracked apart.
    std::array<bool, SDL_NUM_SCANCODES> keyHeld{};
    WPARAM mouseButtons = 0;  // MK_ button flags
};
DeviceState g_devices;

// Video drivers that send key-repeat events of their own; the others (offscreen,
// dummy) get Windows' repeat from the backend.
bool DriverSendsRepeats() {
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL names no driver while video is not initialized; the backend then makes the repeats
    // itself.
    if (!driver) return false;
    return std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// Finds the window by asking SDL for the id of each one. Windows being destroyed are skipped, so
// events that arrive late for them find no target here.
HWND WindowForId(State& state, Uint32 windowId) {
    for (auto& [key, window] : state.windows) {
        if (window.sdlWindow && !window.destroying &&
            SDL_GetWindowID(window.sdlWindow) == windowId) {
            return HandleOf(key);
        }
    }
    return nullptr;
}

// Packs x into the low word and y into the high word, each as a signed 16-bit value: (-1, 2)
// becomes 0x0002FFFF. Going through int32_t sign-extends the result where LPARAM has 64 bits.
LPARAM PointParam(int x, int y) {
    const uint32_t packed = uint32_t(WORD(SHORT(x))) | (uint32_t(WORD(SHORT(y))) << 16);
    return static_cast<LPARAM>(static_cast<int32_t>(packed));
}

// Reads SDL's current modifier state, not the state stored with the event being translated.
WPARAM ModifierFlags() {
    const SDL_Keymod mod = SDL_GetModState();
    WPARAM flags = 0;
    if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
    if (mod & KMOD_CTRL) flags |= MK_CONTROL;
    return flags;
}

// The low word holds the repeat count and the high word the scan code with its KF_ flags: count 1
// and scan code 0x1C give 0x001C0001. KF_UP is the top bit, so the value for a release is
// negative.
LPARAM KeyParam(int repeatCount, WORD highFlags) {
    const uint32_t packed = uint32_t(repeatCount & 0xFFFF) | (uint32_t(highFlags) << 16);
    return static_cast<LPARAM>(static_cast<int32_t>(packed));
}

void TranslateKey(State& state, ThreadQueue& queue, const SDL_KeyboardEvent& event) {
    const KeyCode code = KeyCodeFor(event.keysym.scancode);
    if (code.virtualKey == 0) return;
    HWND window = WindowForId(state, event.windowID);
    // Keys reported for no known window go to the main window; mouse events in that position are
    // dropped.
    if (!window) window = MainWindow(state);
    if (!window) return;

    const bool down = event.type == SDL_KEYDOWN;
    const bool altHeld = (event.keysym.mod & KMOD_ALT) != 0;
    // Alt, F10 and keys pressed with Alt held are system keys on Windows.
    const bool system = altHeld || code.virtualKey == VK_MENU || code.virtualKey == VK_F10;
    WORD flags = WORD(code.scanCode & 0xFF);
    if (code.extended) flags |= KF_EXTENDED;
    // F10 pressed alone is a system key too, but without KF_ALTDOWN.
    if (system && altHeld) flags |= KF_ALTDOWN;
    bool& held = g_devices.keyHeld[event.keysym.scancode];

    if (!down) {
        held = false;
        // A release carries KF_REPEAT because that bit tells whether the key was down before the
        // message, and a count of 1.
        PostInput(queue, window, system ? WM_SYSKEYUP : WM_KEYUP, WPARAM(code.virtualKey),
                  KeyParam(1, flags | KF_REPEAT | KF_UP));
        // Only the repeating key ends the repeat: hold A, then B, release A, and B goes on
        // repeating.
        if (state.repeatKey == code.virtualKey) state.repeatKey = 0;
        return;
    }
    const UINT message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
    // A second key-down without a release counts as a repeat even when SDL does not mark it so.
    if (event.repeat || held) {
        if (event.repeat) {
            // The driver repeats keys itself: from now on its repeats are the only ones.
            state.driverRepeats = true;
            // Drops a repeat the backend may already have scheduled, so that the key does not
            // repeat from two sources.
            state.repeatKey = 0;
        }
        PostInput(queue, window, message, WPARAM(code.virtualKey), KeyParam(1, flags | KF_REPEAT));
        return;
    }
    held = true;
    PostInput(queue, window, message, WPARAM(code.virtualKey), KeyParam(1, flags));
    if (!state.driverRepeats) {
        // Like a PC keyboard, only the key pressed last repeats.
        state.repeatKey = code.virtualKey;
        state.repeatMessage = message;
        // The count is left at 0 here; GenerateRepeats fills it in when repeats come due.
        state.repeatLParam = KeyParam(0, flags | KF_REPEAT);
        state.repeatWindow = window;
        // The first repeat waits for the longer-term delay; GenerateRepeats then advances this
        // time by the interval.
        state.nextRepeatNs = ShellNowNs(state) + kRepeatDelayNs;
    }
}

// Windows' auto-repeat on the shell clock: once the delay has passed, one
// WM_KEYDOWN per interval; repeats that came due together arrive as one message
// with their count, as Windows coalesces them for a program that pumps late.
void GenerateRepeats(State& state, ThreadQueue& queue) {
    if (state.driverRepeats || state.repeatKey == 0) return;
    const int64_t now = ShellNowNs(state);
    if (now < state.nextRepeatNs) return;
    // With a repeat due at 100, an interval of 30 and the clock at 165, the count is 1 + 65 / 30 =
    // 3, and the next one is due at 190. Advancing from the due time instead of from now keeps the
    // rhythm when pumping is late.
    const int64_t count = 1 + (now - state.nextRepeatNs) / kRepeatIntervalNs;
    state.nextRepeatNs += count * kRepeatIntervalNs;
    // Swaps only the low word for the count. The cap of 0xFFFF keeps a large count from spilling
    // into the scan code.
    const LPARAM lParam =
        (state.repeatLParam & ~LPARAM(0xFFFF)) | LPARAM(std::min<int64_t>(count, 0xFFFF));
    PostInput(queue, state.repeatWindow, state.repeatMessage, WPARAM(state.repeatKey), lParam);
}

void TranslateMouseButton(State& state, ThreadQueue& queue, const SDL_MouseButtonEvent& event) {
    HWND window = WindowForId(state, event.windowID);
    if (!window) return;
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    UINT message = 0;
    WPARAM flag = 0;
    switch (event.button) {
        case SDL_BUTTON_LEFT:
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            flag = MK_LBUTTON;
            break;
        case SDL_BUTTON_RIGHT:
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            flag = MK_RBUTTON;
            break;
        case SDL_BUTTON_MIDDLE:
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            flag = MK_MBUTTON;
            break;
        default:
            // Buttons other than these three produce no message and leave the button flags alone.
            return;
    }
    // The flags change before the message is posted, so a press includes its own button and a
    // release no longer does.
    g_devices.mouseButtons =
        down ? (g_devices.mouseButtons | flag) : (g_devices.mouseButtons & ~flag);
    PostInput(queue, window, message, g_devices.mouseButtons | ModifierFlags(),
              PointParam(event.x, event.y));
}

void TranslateWindowEvent(State& state, ThreadQueue& queue, const SDL_WindowEvent& event) {
    HWND window = WindowForId(state, event.windowID);
    if (!window) return;
    switch (event.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Restoring a window also activates it, so a restore that brings the focus along can post
        // WM_ACTIVATE twice.
        case SDL_WINDOWEVENT_RESTORED:
            PostInput(queue, window, WM_ACTIVATE, WA_ACTIVE, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Ends the auto-repeat, so that no more key-downs are generated for a window without
            // the focus.
            state.repeatKey = 0;
            PostInput(queue, window, WM_ACTIVATE, WA_INACTIVE, 0);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            // The nonzero high word marks the window as minimized, which sets this apart from a
            // plain loss of focus.
            PostInput(queue, window, WM_ACTIVATE, (WPARAM(1) << 16) | WA_INACTIVE, 0);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // Only the request is posted; the SDL window stays until DestroySdlWindow is called.
            PostInput(queue, window, WM_CLOSE, 0, 0);
            break;
        default:
            break;
    }
}

void Translate(State& state, ThreadQueue& queue, const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            TranslateKey(state, queue, event.key);
            break;
        case SDL_MOUSEMOTION:
            if (HWND window = WindowForId(state, event.motion.windowID)) {
                PostInput(queue, window, WM_MOUSEMOVE, g_devices.mouseButtons | ModifierFlags(),
                          PointParam(event.motion.x, event.motion.y));
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            TranslateMouseButton(state, queue, event.button);
            break;
        case SDL_MOUSEWHEEL: {
            HWND window = WindowForId(state, event.wheel.windowID);
            int steps = event.wheel.y;
            // SDL reports flipped scrolling with the opposite sign, so it is turned back before
            // the delta is computed.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
            if (!window || steps == 0) break;
            // Positive: turned away from the user. The point is in screen coordinates.
            const int delta = std::clamp(steps * WHEEL_DELTA, -32768, 32767);
            // The delta sits in the high word as a signed value: one step towards the user is
            // -120, stored as 0xFF88. The clamp above keeps fast scrolling within 16 bits, so 300
            // steps give 32767 rather than a wrapped negative number.
            const WPARAM wParam =
                (WPARAM(WORD(SHORT(delta))) << 16) | g_devices.mouseButtons | ModifierFlags();
            const POINT point = CursorPosition(state);
            PostInput(queue, window, WM_MOUSEWHEEL, wParam, PointParam(point.x, point.y));
            break;
        }
        case SDL_WINDOWEVENT:
            TranslateWindowEvent(state, queue, event.window);
            break;
        default:
            break;  // SDL_QUIT is ignored: every window reports its own close.
    }
}

}  // namespace

bool Start(std::string* error) {
    // Ctrl+C in the terminal ends the program as usual instead of becoming an event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) {
            *error = std::string("no display: the window system could not start (") +
                     SDL_GetError() + "); run the program in a desktop session or under xvfb-run";
        }
        // Comes after the message is built, because SDL_GetError has to be read before SDL is shut
        // down.
        SDL_Quit();
        return false;
    }
    // SDL falls back to its offscreen driver when it finds no window system; that
    // driver shows nothing, so it counts as a display only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool invisible =
        driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    // The hint can list several drivers separated by commas, hence the substring search:
    // "x11,dummy" counts as asking for dummy.
    if (invisible && !(requested && std::strstr(requested, driver))) {
        if (error) {
            *error =
                "no display: no window system was found (DISPLAY and WAYLAND_DISPLAY are not "
                "usable); run the program in a desktop session or under xvfb-run";
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);  // hidden whenever it is over one of our windows
    SDL_StopTextInput();          // keys arrive as keys; no input method in between
    g_devices = DeviceState{};
    // Has to follow the initialization, since the answer depends on the driver SDL picked.
    GetState().driverRepeats = DriverSendsRepeats();
    return true;
}

void Stop() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    g_devices = DeviceState{};
}

bool CreateSdlWindow(Window& window) {
    // INT_MIN marks a window without a chosen position and leaves the placement to SDL.
    const int x = window.x == INT_MIN ? int(SDL_WINDOWPOS_UNDEFINED) : window.x;
    const int y = window.y == INT_MIN ? int(SDL_WINDOWPOS_UNDEFINED) : window.y;
    // The window starts hidden, and ShowSdlWindow makes it visible. Sizes below 1 are raised to 1
    // for SDL, while the Window keeps its own values.
    window.sdlWindow = SDL_CreateWindow(window.title.c_str(), x, y, std::max(window.width, 1),
                                        std::max(window.height, 1), SDL_WINDOW_HIDDEN);
    if (!window.sdlWindow) {
        SDL_Log("CreateWindowExA: %s", SDL_GetError());
        return false;
    }
    return true;
}

void ShowSdlWindow(Window& window, bool show) {
    if (!window.sdlWindow) return;
    if (show) {
        SDL_ShowWindow(window.sdlWindow);
    } else {
        SDL_HideWindow(window.sdlWindow);
    }
}

void DestroySdlWindow(Window& window) {
    // The texture belongs to the renderer and the renderer to the window, so they go in that
    // order. Clearing the pointers makes a second call do nothing and keeps WindowForId from
    // matching this window.
    if (window.sdlTexture) SDL_DestroyTexture(window.sdlTexture);
    if (window.sdlRenderer) SDL_DestroyRenderer(window.sdlRenderer);
    if (window.sdlWindow) SDL_DestroyWindow(window.sdlWindow);
    window.sdlTexture = nullptr;
    window.sdlRenderer = nullptr;
    window.sdlWindow = nullptr;
}

void ClientRect(Window& window, RECT* rect) {
    int width = window.width, height = window.height;
    // SDL's size wins once a window exists; the stored size serves only as the fallback.
    if (window.sdlWindow) SDL_GetWindowSize(window.sdlWindow, &width, &height);
    *rect = RECT{0, 0, width, height};
}

RECT DesktopRect() {
    SDL_DisplayMode mode;
    // A fixed size stands in when SDL cannot report the first display's mode.
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return RECT{0, 0, 1024, 768};
    return RECT{0, 0, mode.w, mode.h};
}

POINT CursorPosition(State& /*state*/) {
    int x = 0, y = 0;
    if (SDL_Window* focus = SDL_GetMouseFocus()) {
        int windowX = 0, windowY = 0;
        SDL_GetMouseState(&x, &y);
        SDL_GetWindowPosition(focus, &windowX, &windowY);
        // SDL gives the position relative to the focused window: a window at (100, 50) with the
        // pointer at (20, 30) in it yields (120, 80).
        return POINT{windowX + x, windowY + y};
    }
    SDL_GetGlobalMouseState(&x, &y);
    return POINT{x, y};
}

void PumpEvents(State& state) {
    // Each event goes to the queue of the thread that pumps, whichever thread owns the window.
    ThreadQueue& queue = CurrentQueue(state);
    SDL_Event event;
    while (SDL_PollEvent(&event)) Translate(state, queue, event);
    // Runs after the events, so a release that is already waiting stops its key before another
    // repeat is made.
    GenerateRepeats(state, queue);
}

void WaitForEvent(int milliseconds) {
    // With a null event SDL leaves what arrived in its queue, for PumpEvents to take.
    SDL_WaitEventTimeout(nullptr, milliseconds);
}

bool Present(Window& window, UINT width, UINT height, FrameWriter write, void* context) {
    if (!window.sdlWindow) return false;
    if (!window.sdlRenderer) {
        window.sdlRenderer = SDL_CreateRenderer(window.sdlWindow, -1, SDL_RENDERER_PRESENTVSYNC);
        if (!window.sdlRenderer) {
            // Software rendering is the fallback when no renderer with vsync can be created.
            window.sdlRenderer = SDL_CreateRenderer(window.sdlWindow, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!window.sdlRenderer) return false;
    }
    if (!window.sdlTexture || window.textureWidth != int(width) ||
        window.textureHeight != int(height)) {
        if (window.sdlTexture) SDL_DestroyTexture(window.sdlTexture);
        // RGB888 is SDL's name for 32-bit X8R8G8B8: bytes B, G, R, X in memory.
        window.sdlTexture = SDL_CreateTexture(window.sdlRenderer, SDL_PIXELFORMAT_RGB888,
                                              SDL_TEXTUREACCESS_STREAMING, int(width), int(height));
        // The pointer is null after a failure, so the next frame tries to create the texture
        // again.
        if (!window.sdlTexture) return false;
        window.textureWidth = int(width);
        window.textureHeight = int(height);
    }
    // The locked texture takes the frame with no copy of its own in between.
    void* rows = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(window.sdlTexture, nullptr, &rows, &pitch) != 0) return false;
    // The pitch is SDL's choice and may exceed width * 4, so the writer has to step rows by it.
    write(context, rows, UINT(pitch));
    SDL_UnlockTexture(window.sdlTexture);
    SDL_RenderClear(window.sdlRenderer);
    // No destination rectangle: the frame is scaled to the whole client area.
    SDL_RenderCopy(window.sdlRenderer, window.sdlTexture, nullptr, nullptr);
    // With the vsync renderer this can wait for the display's refresh, which paces the caller.
    SDL_RenderPresent(window.sdlRenderer);
    return true;
}

}  // namespace win32::sdl
