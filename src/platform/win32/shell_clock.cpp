// The shell clock behind QueryPerformanceCounter and Sleep: the monotonic clock,
// or a virtual clock that moves only when it is advanced, so that a run is
// reproducible pass for pass.
#include <chrono>
#include <thread>

#include "platform/win32/window_system.h"

using namespace win32;

namespace win32 {

int64_t ShellNowNs(State& state) {
    if (state.virtualClock) return state.virtualNowNs;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

void CountLoopPass(State& state) {
    ++state.loopPasses;
    state.virtualNowNs += state.loopPassStepNs;
}

}  // namespace win32

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = kCounterFrequency;
    return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter) return FALSE;
    State& state = GetState();
    Lock lock(state.mutex);
    // In the loop-pass mode every reading of the counter (the frame timer reads it
    // once per pass of the frame loop) completes one pass of virtual time.
    if (state.virtualClock && state.loopPassOnCounterRead) CountLoopPass(state);
    counter->QuadPart = ShellNowNs(state);
    return TRUE;
}

void WINAPI Sleep(DWORD milliseconds) {
    bool virtualClock = false;
    {
        State& state = GetState();
        Lock lock(state.mutex);
        virtualClock = state.virtualClock;
    }
    // On the virtual clock a sleep takes no time: only the loop driver moves it.
    if (virtualClock || milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
