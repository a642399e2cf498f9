// The shared state and its helpers: backend start-up, handles, input gathering,
// the scripted input, and the reset that tests use between cases.
#include "platform/win32/window_system.h"

#include <cstdio>

#include "platform/win32/sdl_backend.h"

namespace win32 {

State& GetState() {
    // Never destroyed: devices and windows may still be released by other static
    // objects' destructors at process exit.
    static State* state = new State;
    return *state;
}

// Each thread creates its queue on its first call and keeps it alive through the thread_local
// pointer. The state holds only weak references, so the queue goes away with its thread unless a
// window's owner pointer still shares it.
const std::shared_ptr<ThreadQueue>& CurrentQueueHandle(State& state) {
    thread_local std::shared_ptr<ThreadQueue> queue;
    if (!queue) {
        queue = std::make_shared<ThreadQueue>();
        // Queues of finished threads are dropped only here, when another thread registers, which
        // keeps the list from growing as threads come and go.
        std::erase_if(state.queues, [](const auto& weak) { return weak.expired(); });
        state.queues.push_back(queue);
    }
    return queue;
}

HWND HandleOf(uintptr_t key) {
    return reinterpret_cast<HWND>(key);
}
uintptr_t KeyOf(HWND handle) {
    return reinterpret_cast<uintptr_t>(handle);
}

// A window being destroyed is still found until DestroyWindow erases it, so callers that must
// refuse one check destroying themselves. The pointer is good only while the lock is held and the
// entry stays in the map.
Window* FindWindow(State& state, HWND handle) {
    auto found = state.windows.find(KeyOf(handle));
    return found == state.windows.end() ? nullptr : &found->second;
}

// Windows being destroyed are passed over: with creation orders 1 (destroying), 2 and 3, the
// result is the window with order 2.
HWND MainWindow(State& state) {
    HWND oldest = nullptr;
    uint64_t oldestOrder = UINT64_MAX;
    for (auto& [key, window] : state.windows) {
        if (!window.destroying && window.creationOrder < oldestOrder) {
            oldest = HandleOf(key);
            oldestOrder = window.creationOrder;
        }
    }
    return oldest;
}

bool StartBackend(State& state, std::string* error) {
    if (state.backendStarted) return true;
    if (state.backend == BackendKind::Sdl && !sdl::Start(error)) return false;
    state.backendStarted = true;
    return true;
}

// A failure is remembered, so later calls return false without another attempt or message until
// ResetAll clears the flag.
bool EnsureBackend(State& state) {
    if (state.backendStarted) return true;
    if (state.backendFailed) return false;
    std::string error;
    if (!StartBackend(state, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        state.backendFailed = true;
        return false;
    }
    return true;
}

void PostInput(ThreadQueue& queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    queue.input.push_back(msg);
}

// An entry fires at the first gathering at or after its trigger, so a skipped frame number does
// not lose it. With frames at 2, an entry for frame 3 waits while one for frame 1 scripted after
// it is delivered.
void DeliverDueScript(State& state, ThreadQueue& queue) {
    const int64_t now = ShellNowNs(state);
    auto due = [&](const ScriptEntry& entry) {
        switch (entry.kind) {
            case TriggerKind::Frame:
                return static_cast<int64_t>(state.frames) >= entry.at;
            case TriggerKind::LoopPass:
                return static_cast<int64_t>(state.loopPasses) >= entry.at;
            case TriggerKind::Time:
                return now >= entry.at;
        }
        return false;
    };
    // Entries are delivered in the order they were scripted; a message that finds
    // no window (they all closed) is dropped, as keyboard input would be.
    std::vector<ScriptEntry> waiting;
    for (const ScriptEntry& entry : state.script) {
        if (!due(entry)) {
            waiting.push_back(entry);
            continue;
        }
        if (HWND target = MainWindow(state)) {
            PostInput(queue, target, entry.message, entry.wParam, entry.lParam);
        }
    }
    state.script.swap(waiting);
}

void GatherInput(State& state) {
    ThreadQueue& queue = CurrentQueue(state);
    // Backend events are pumped first, ahead of the script entries that fall due in the same call.
    if (state.backend == BackendKind::Sdl && state.backendStarted) sdl::PumpEvents(state);
    DeliverDueScript(state, queue);
}

// Windows vanish without WM_DESTROY, and SDL windows are destroyed before the backend stops.
// nextHandle and nextCreationOrder keep counting, so a handle from before the reset never matches
// a later window.
void ResetAll(State& state) {
    for (auto& [key, window] : state.windows) {
        if (state.backend == BackendKind::Sdl) sdl::DestroySdlWindow(window);
    }
    if (state.backend == BackendKind::Sdl && state.backendStarted) sdl::Stop();
    for (auto& weak : state.queues) {
        // The queue is emptied in place because its thread goes on using the same object.
        if (auto queue = weak.lock()) *queue = ThreadQueue{};
    }
    // The queues themselves stay registered (threads keep them); everything else
    // returns to its initial value.
    std::vector<std::weak_ptr<ThreadQueue>> queues = std::move(state.queues);
    state.backend = BackendKind::Sdl;
    state.backendStarted = false;
    state.backendFailed = false;
    state.classes.clear();
    state.windows.clear();
    state.cursor = nullptr;
    state.headlessDesktop = RECT{0, 0, 1920, 1080};
    state.keyDown.fill(false);
    state.capsLockOn = false;
    state.driverRepeats = false;
    state.repeatKey = 0;
    state.repeatWindow = nullptr;
    state.virtualClock = false;
    state.virtualNowNs = 0;
    state.loopPassStepNs = kDefaultLoopPassStepNs;
    state.loopPassOnCounterRead = false;
    state.frames = 0;
    state.loopPasses = 0;
    state.devices = 0;
    state.script.clear();
    state.lastFrame = PresentedFrame{};
    state.hasLastFrame = false;
    state.queues = std::move(queues);
}

LRESULT SendToWindow(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure = nullptr;
    {
        State& state = GetState();
        Lock lock(state.mutex);
        if (Window* window = FindWindow(state, handle)) procedure = window->procedure;
    }
    // The procedure is called after the lock is released: the mutex is not recursive, so a
    // procedure calling DestroyWindow, for example, would otherwise deadlock.
    return procedure ? procedure(handle, message, wParam, lParam) : 0;
}

}  // namespace win32
