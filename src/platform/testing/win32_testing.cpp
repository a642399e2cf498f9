/*
 * Drives the window layer from tests by reading and changing its one shared State, always under
 * that state's lock. Scripted input becomes entries appended to the state's script, each with a
 * trigger measured in frames, loop passes or virtual time. Choosing a backend resets the layer
 * first, so scripts and clock settings must come after it.
 */
#include "platform/testing/win32_testing.h"

#include <SDL2/SDL.h>

#include "platform/win32/window_system.h"

namespace win32_testing {

namespace {

// Runs `action` on the window layer's state with its lock held.
template <typename Action>
auto with_state(Action action) {
    win32::State& state = win32::GetState();
    win32::Lock lock(state.mutex);
    // The result is returned by value and built before the lock is released, so callers hold a
    // copy that later changes to the state cannot touch.
    return action(state);
}

void add_entry(Trigger when, UINT message, WPARAM wparam, LPARAM lparam) {
    win32::ScriptEntry entry;
    switch (when.kind) {
        case Trigger::Kind::Frame:
            entry.kind = win32::TriggerKind::Frame;
            break;
        case Trigger::Kind::LoopPass:
            entry.kind = win32::TriggerKind::LoopPass;
            break;
        case Trigger::Kind::Time:
            entry.kind = win32::TriggerKind::Time;
            break;
    }
    // The unit follows the kind: a count for frames and passes, nanoseconds for time, so 50 ms is
    // stored as 50,000,000.
    entry.at = when.at;
    entry.message = message;
    entry.wParam = wparam;
    entry.lParam = lparam;
    with_state([&](win32::State& state) { state.script.push_back(entry); });
}

}  // namespace

void reset_window_system() {
    with_state([](win32::State& state) { win32::ResetAll(state); });
}

bool select_backend(Backend backend, std::string* error) {
    return with_state([&](win32::State& state) {
        win32::ResetAll(state);
        // The SDL choice sets nothing here and relies on the reset having put SDL back as the
        // backend. The headless fields must be set after the reset, which would undo them, and
        // before the start, which reads the state.
        if (backend == Backend::Headless) {
            state.backend = win32::BackendKind::Headless;
            state.virtualClock = true;
        }
        return win32::StartBackend(state, error);
    });
}

void set_headless_desktop_size(int width, int height) {
    with_state([&](win32::State& state) { state.headlessDesktop = RECT{0, 0, width, height}; });
}

void use_virtual_clock(bool on) {
    with_state([&](win32::State& state) { state.virtualClock = on; });
}

void advance_virtual_clock(std::chrono::nanoseconds step) {
    // Adds to the virtual time whether or not that clock is in use; two steps of 17 ms add
    // 34,000,000.
    with_state([&](win32::State& state) { state.virtualNowNs += step.count(); });
}

std::chrono::nanoseconds virtual_clock_now() {
    return with_state(
        [](win32::State& state) { return std::chrono::nanoseconds(state.virtualNowNs); });
}

void complete_loop_pass() {
    with_state([](win32::State& state) { win32::CountLoopPass(state); });
}

void set_loop_pass_step(std::chrono::nanoseconds step) {
    with_state([&](win32::State& state) { state.loopPassStepNs = step.count(); });
}

void set_loop_pass_on_counter_read(bool on) {
    with_state([&](win32::State& state) { state.loopPassOnCounterRead = on; });
}

uint64_t frame_count() {
    return with_state([](win32::State& state) { return state.frames; });
}

uint64_t loop_pass_count() {
    return with_state([](win32::State& state) { return state.loopPasses; });
}

void script_key_down(Trigger when, int virtual_key) {
    // An lParam of 1 means repeat count 1 with the previous-state and transition bits clear, as
    // for a fresh press.
    add_entry(when, WM_KEYDOWN, WPARAM(virtual_key & 0xFF), 1);
}

// The two flags shifted by 16 land in bits 30 and 31, giving 0xC0000001; the int32_t step
// sign-extends that where LPARAM is 64 bits wide.
void script_key_up(Trigger when, int virtual_key) {
    // Repeat count 1, previous state down, transition up.
    const LPARAM lparam = LPARAM(int32_t(uint32_t(1) | (uint32_t(KF_REPEAT | KF_UP) << 16)));
    add_entry(when, WM_KEYUP, WPARAM(virtual_key & 0xFF), lparam);
}

void script_close(Trigger when) {
    add_entry(when, WM_CLOSE, 0, 0);
}

void script_message(Trigger when, UINT message, WPARAM wparam, LPARAM lparam) {
    add_entry(when, message, wparam, lparam);
}

size_t pending_scripted_messages() {
    return with_state([](win32::State& state) { return state.script.size(); });
}

bool last_presented_frame(PresentedFrame* frame) {
    if (!frame) return false;
    return with_state([&](win32::State& state) {
        // Returning here leaves the caller's frame untouched.
        if (!state.hasLastFrame) return false;
        const win32::PresentedFrame& last = state.lastFrame;
        *frame =
            PresentedFrame{last.window, last.width, last.height, last.pixels, last.frameNumber};
        return true;
    });
}

size_t live_window_count() {
    return with_state([](win32::State& state) {
        size_t count = 0;
        // A window being destroyed can still be in the map, but it no longer counts as live.
        for (auto& [key, window] : state.windows) count += window.destroying ? 0 : 1;
        return count;
    });
}

uint32_t sdl_window_id(HWND handle) {
    return with_state([&](win32::State& state) -> uint32_t {
        win32::Window* window = win32::FindWindow(state, handle);
        // An unknown handle and a window without an SDL window both give 0.
        return window && window->sdlWindow ? SDL_GetWindowID(window->sdlWindow) : 0;
    });
}

}  // namespace win32_testing
