// The per-thread message queue: posting, peeking, getting, the quit message and
// the character messages of TranslateMessage.
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/win32/character_map.h"
#include "platform/win32/sdl_backend.h"
#include "platform/win32/window_system.h"

using namespace win32;

namespace {

// A null window accepts messages of any window, and also those posted to the thread with no
// window. A zero pair of limits means no filter; otherwise both limits are included.
bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
    if (window && msg.hwnd != window) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
           message == WM_SYSKEYUP;
}

// The keyboard state follows the key messages as they are taken from the queue,
// so TranslateMessage sees the modifiers as they were when the key went down.
void TrackKeyboard(State& state, const MSG& msg) {
    // The limit keeps wParam, which any poster can choose, from indexing keyDown past 0xFF.
    if (!IsKeyMessage(msg.message) || msg.wParam > 0xFF) return;
    const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    const bool repeat = (HIWORD(static_cast<unsigned long long>(msg.lParam)) & KF_REPEAT) != 0;
    // Only the first key-down of a press toggles Caps Lock. Without the repeat test, holding the
    // key would flip it with each auto-repeat.
    if (down && msg.wParam == VK_CAPITAL && !repeat) state.capsLockOn = !state.capsLockOn;
    state.keyDown[msg.wParam] = down;
}

// Time and cursor position describe the moment the message is handed out, not when it was queued.
// The nanosecond clock is cut to milliseconds, so 2'500'000 ns gives 2.
void Stamp(State& state, MSG* msg) {
    msg->time = static_cast<DWORD>(ShellNowNs(state) / 1'000'000);
    if (state.backend == BackendKind::Sdl && state.backendStarted) {
        msg->pt = sdl::CursorPosition(state);
    } else {
        msg->pt = POINT{0, 0};
    }
}

// Finds the first message that passes the filter: posted messages, then input,
// then the quit that PostQuitMessage asked for.
bool Take(State& state, MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
    ThreadQueue& queue = CurrentQueue(state);
    for (std::deque<MSG>* source : {&queue.posted, &queue.input}) {
        for (auto it = source->begin(); it != source->end(); ++it) {
            if (!Matches(*it, window, filterMin, filterMax)) continue;
            *msg = *it;
            Stamp(state, msg);
            if (remove) {
                // The message was copied to *msg above, and the loop is left right after the
                // erase, which invalidates the iterator.
                source->erase(it);
                // A peek that leaves the message queued does not touch the keyboard state;
                // otherwise peeking and then removing one Caps Lock press would toggle it twice.
                TrackKeyboard(state, *msg);
            }
            return true;
        }
    }
    // Quit is a flag, not a queue entry, so it comes out only when no queued message passes the
    // filter. The message range applies to it, but the window filter does not.
    const bool quitPasses =
        (filterMin == 0 && filterMax == 0) || (WM_QUIT >= filterMin && WM_QUIT <= filterMax);
    if (queue.quitPending && quitPasses) {
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = static_cast<WPARAM>(queue.quitCode);
        Stamp(state, msg);
        if (remove) queue.quitPending = false;
        return true;
    }
    return false;
}

bool FrameKeyedScriptWaiting(const State& state) {
    for (const ScriptEntry& entry : state.script) {
        if (entry.kind == TriggerKind::Frame) return true;
    }
    return false;
}

}  // namespace

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    State& state = GetState();
    Lock lock(state.mutex);
    ThreadQueue* queue = nullptr;
    if (!window) {
        queue = &CurrentQueue(state);  // a message for the thread itself
    } else if (Window* target = FindWindow(state, window)) {
        queue = target->owner.get();
    }
    // The queue stays null when the handle names no known window, and the post then fails.
    if (!queue) return FALSE;
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    queue->posted.push_back(msg);
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
    State& state = GetState();
    Lock lock(state.mutex);
    ThreadQueue& queue = CurrentQueue(state);
    // Calling this again before the quit is taken leaves a single quit, with the newer exit code.
    queue.quitPending = true;
    queue.quitCode = exitCode;
}

BOOL WINAPI PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    State& state = GetState();
    Lock lock(state.mutex);
    // Input is gathered before the search so that events which have just arrived can satisfy this
    // same call.
    GatherInput(state);
    if (Take(state, msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0)) return TRUE;
    // Without a device, a frame loop's empty peek is what marks its frames.
    if (state.devices == 0) ++state.frames;
    return FALSE;
}

BOOL WINAPI GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    State& state = GetState();
    for (;;) {
        // Copied while the lock is held, because the choice of wait below is made after it is
        // released.
        bool sdlStarted = false;
        {
            Lock lock(state.mutex);
            sdlStarted = state.backend == BackendKind::Sdl && state.backendStarted;
            GatherInput(state);
            if (Take(state, msg, window, filterMin, filterMax, true)) {
                return msg->message == WM_QUIT ? 0 : 1;
            }
            if (state.backend == BackendKind::Headless) {
                // Nothing else runs on a headless thread while it waits, so the wait
                // passes frames until a frame-keyed scripted message arrives; when none
                // is left, the wait could never end.
                if (state.devices == 0 && FrameKeyedScriptWaiting(state)) {
                    ++state.frames;
                    // Leaves the locked block and starts over, so GatherInput runs again with the
                    // higher frame count.
                    continue;
                }
                std::fprintf(stderr,
                             "GetMessageA: empty queue and no scripted message to wait for\n");
                return -1;
            }
        }
        // The lock is released here, so other threads can post during the wait. The waits are
        // short because PostMessageA only appends to a deque and wakes nobody.
        if (sdlStarted) {
            sdl::WaitForEvent(10);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (!msg || !IsKeyMessage(msg->message)) return FALSE;
    // Key-ups type nothing, yet the result is TRUE: it says that this was a key message, not that
    // a character was posted.
    if (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP || msg->wParam > 0xFF) return TRUE;
    State& state = GetState();
    Lock lock(state.mutex);
    const auto& down = state.keyDown;
    // The SDL key map reports both Shift keys as VK_SHIFT; the left and right codes count when a
    // message carries them. Ctrl is treated alike.
    const bool shift = down[VK_SHIFT] || down[VK_LSHIFT] || down[VK_RSHIFT];
    const bool control = down[VK_CONTROL] || down[VK_LCONTROL] || down[VK_RCONTROL];
    const int character =
        CharacterForKey(static_cast<int>(msg->wParam), shift, state.capsLockOn, control);
    if (character == 0) return TRUE;
    // A message whose window is unknown puts its character in the calling thread's own queue.
    ThreadQueue* queue = &CurrentQueue(state);
    if (Window* target = FindWindow(state, msg->hwnd)) queue = target->owner.get();
    MSG charMessage{};
    charMessage.hwnd = msg->hwnd;
    charMessage.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    charMessage.wParam = static_cast<WPARAM>(character);
    // The repeat count travels along: a key-down that stands for 3 repeats yields one character
    // message with count 3.
    charMessage.lParam = msg->lParam;
    // Take looks at posted messages before input, so the character comes out ahead of key events
    // still waiting in the input queue.
    queue->posted.push_back(charMessage);
    return TRUE;
}
