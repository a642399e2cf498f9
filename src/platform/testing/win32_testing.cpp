#include "platform/testing/win32_testing.h"

#include <SDL2/SDL.h>

#include "platform/win32/window_system.h"

namespace win32_testing {

namespace {

// Runs `action` on the window layer's state with its lock held.
template <typename Action>
auto WithState(Action action) {
    win32::State& state = win32::GetState();
    win32::Lock lock(state.mutex);
    return action(state);
}

void AddEntry(Trigger when, UINT message, WPARAM wParam, LPARAM lParam) {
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
    entry.at = when.at;
    entry.message = message;
    entry.wParam = wParam;
    entry.lParam = lParam;
    WithState([&](win32::State& state) { state.script.push_back(entry); });
}

}  // namespace

void ResetWindowSystem() {
    WithState([](win32::State& state) { win32::ResetAll(state); });
}

bool SelectBackend(Backend backend, std::string* error) {
    return WithState([&](win32::State& state) {
        win32::ResetAll(state);
        if (backend == Backend::Headless) {
            state.backend = win32::BackendKind::Headless;
            state.virtualClock = true;
        }
        return win32::StartBackend(state, error);
    });
}

void SetHeadlessDesktopSize(int width, int height) {
    WithState([&](win32::State& state) { state.headlessDesktop = RECT{0, 0, width, height}; });
}

void UseVirtualClock(bool on) {
    WithState([&](win32::State& state) { state.virtualClock = on; });
}

void AdvanceVirtualClock(std::chrono::nanoseconds step) {
    WithState([&](win32::State& state) { state.virtualNowNs += step.count(); });
}

std::chrono::nanoseconds VirtualClockNow() {
    return WithState(
        [](win32::State& state) { return std::chrono::nanoseconds(state.virtualNowNs); });
}

void CompleteLoopPass() {
    WithState([](win32::State& state) { win32::CountLoopPass(state); });
}

void SetLoopPassStep(std::chrono::nanoseconds step) {
    WithState([&](win32::State& state) { state.loopPassStepNs = step.count(); });
}

void SetLoopPassOnCounterRead(bool on) {
    WithState([&](win32::State& state) { state.loopPassOnCounterRead = on; });
}

uint64_t FrameCount() {
    return WithState([](win32::State& state) { return state.frames; });
}

uint64_t LoopPassCount() {
    return WithState([](win32::State& state) { return state.loopPasses; });
}

void ScriptKeyDown(Trigger when, int virtualKey) {
    AddEntry(when, WM_KEYDOWN, WPARAM(virtualKey & 0xFF), 1);
}

void ScriptKeyUp(Trigger when, int virtualKey) {
    // Repeat count 1, previous state down, transition up.
    const LPARAM lParam = LPARAM(int32_t(uint32_t(1) | (uint32_t(KF_REPEAT | KF_UP) << 16)));
    AddEntry(when, WM_KEYUP, WPARAM(virtualKey & 0xFF), lParam);
}

void ScriptClose(Trigger when) {
    AddEntry(when, WM_CLOSE, 0, 0);
}

void ScriptMessage(Trigger when, UINT message, WPARAM wParam, LPARAM lParam) {
    AddEntry(when, message, wParam, lParam);
}

size_t PendingScriptedMessages() {
    return WithState([](win32::State& state) { return state.script.size(); });
}

bool LastPresentedFrame(PresentedFrame* frame) {
    if (!frame) return false;
    return WithState([&](win32::State& state) {
        if (!state.hasLastFrame) return false;
        const win32::PresentedFrame& last = state.lastFrame;
        *frame =
            PresentedFrame{last.window, last.width, last.height, last.pixels, last.frameNumber};
        return true;
    });
}

size_t LiveWindowCount() {
    return WithState([](win32::State& state) {
        size_t count = 0;
        for (auto& [key, window] : state.windows) count += window.destroying ? 0 : 1;
        return count;
    });
}

uint32_t SdlWindowId(HWND handle) {
    return WithState([&](win32::State& state) -> uint32_t {
        win32::Window* window = win32::FindWindow(state, handle);
        return window && window->sdlWindow ? SDL_GetWindowID(window->sdlWindow) : 0;
    });
}

}  // namespace win32_testing
