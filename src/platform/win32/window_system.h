// The window layer's shared state: window classes, windows, the per-thread
// message queues, the shell clock, frame and loop-pass counters, the input
// script and the last presented frame. One mutex guards it all; it is never held
// while a window procedure runs, so procedures may call back into the layer.
// Internal to the platform layer (the test interface reaches it too).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/win32_api.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace win32 {

enum class BackendKind { Sdl, Headless };

// Messages of one thread. Posted messages (PostMessageA, TranslateMessage) are
// retrieved before input (keyboard, mouse, window events, scripted input), and
// the quit that PostQuitMessage asks for only once both are empty, as on Windows.
struct ThreadQueue {
    std::deque<MSG> posted;
    std::deque<MSG> input;
    bool quitPending = false;
    int quitCode = 0;
};

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC procedure = nullptr;
};

struct Window {
    WNDPROC procedure = nullptr;
    std::string title;
    int x = 0, y = 0;           // client area's top-left corner on the desktop
    int width = 0, height = 0;  // client area
    bool visible = false;
    bool activatedOnce = false;  // the first show activates the window
    bool destroying = false;
    std::shared_ptr<ThreadQueue> owner;
    uint64_t creationOrder = 0;
    // SDL backend only.
    SDL_Window* sdlWindow = nullptr;
    SDL_Renderer* sdlRenderer = nullptr;
    SDL_Texture* sdlTexture = nullptr;
    int textureWidth = 0, textureHeight = 0;
};

// When a scripted message becomes due.
enum class TriggerKind { Frame, LoopPass, Time };

struct ScriptEntry {
    TriggerKind kind = TriggerKind::Frame;
    int64_t at = 0;  // frame number, loop-pass number, or nanoseconds of shell time
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

struct PresentedFrame {
    HWND window = nullptr;
    UINT width = 0;
    UINT height = 0;
    std::vector<uint32_t> pixels;  // tightly packed X8R8G8B8 rows
    uint64_t frameNumber = 0;      // the frame count after this Present
};

// Windows' default typematic settings: a delay of 500 ms, then about 30 repeats a
// second.
constexpr int64_t kRepeatDelayNs = 500'000'000;
constexpr int64_t kRepeatIntervalNs = 33'333'333;
constexpr int64_t kDefaultLoopPassStepNs = 17'000'000;
constexpr int64_t kCounterFrequency = 1'000'000'000;  // the counter counts nanoseconds

struct State {
    std::mutex mutex;

    BackendKind backend = BackendKind::Sdl;
    bool backendStarted = false;
    bool backendFailed = false;  // the SDL backend could not start; reported once

    std::vector<WindowClass> classes;
    std::map<uintptr_t, Window> windows;  // keyed by handle value; handles are never reused
    uintptr_t nextHandle = 0x1000;
    uint64_t nextCreationOrder = 1;
    HCURSOR cursor = nullptr;
    RECT headlessDesktop{0, 0, 1920, 1080};

    std::vector<std::weak_ptr<ThreadQueue>> queues;  // every thread's queue, for reset

    // Keyboard state as messages are taken from the queue (for TranslateMessage).
    std::array<bool, 256> keyDown{};
    bool capsLockOn = false;

    // Auto-repeat of the SDL backend, measured on the shell clock.
    bool driverRepeats = false;  // the video driver sends its own repeat events
    int repeatKey = 0;           // the key that repeats (the last one pressed), 0 none
    UINT repeatMessage = 0;
    LPARAM repeatLParam = 0;
    HWND repeatWindow = nullptr;
    int64_t nextRepeatNs = 0;

    // The shell clock.
    bool virtualClock = false;
    int64_t virtualNowNs = 0;
    int64_t loopPassStepNs = kDefaultLoopPassStepNs;
    bool loopPassOnCounterRead = false;

    uint64_t frames = 0;
    uint64_t loopPasses = 0;
    int devices = 0;

    std::vector<ScriptEntry> script;
    PresentedFrame lastFrame;
    bool hasLastFrame = false;
};

State& GetState();
using Lock = std::unique_lock<std::mutex>;

// All of the helpers below expect the state's mutex to be held.
const std::shared_ptr<ThreadQueue>& CurrentQueueHandle(State& state);
inline ThreadQueue& CurrentQueue(State& state) {
    return *CurrentQueueHandle(state);
}
Window* FindWindow(State& state, HWND handle);  // live windows only
HWND HandleOf(uintptr_t key);
uintptr_t KeyOf(HWND handle);
HWND MainWindow(State& state);  // the oldest live window, or null
int64_t ShellNowNs(State& state);
void CountLoopPass(State& state);
// Starts the chosen backend if it has not started; false, with the reason in
// *error, if it cannot run.
bool StartBackend(State& state, std::string* error);
// The same, reporting a failure on standard error once.
bool EnsureBackend(State& state);
// Moves what has arrived (backend events, auto-repeats, due script entries) into
// the calling thread's input queue.
void GatherInput(State& state);
void DeliverDueScript(State& state, ThreadQueue& queue);
void PostInput(ThreadQueue& queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Closes every window and the backend, and returns the whole state to its start.
void ResetAll(State& state);

// Calls a window's procedure synchronously, without the lock held. Returns 0 for
// a window that is not alive.
LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace win32
