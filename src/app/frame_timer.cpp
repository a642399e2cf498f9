/*
 * Measures frame time as the difference between successive performance-counter readings kept in
 * the app globals; StartFrameTimer has to run first.
 */
#include "app/frame_timer.h"

#include "app/app_globals.h"
#include "platform/win32/win32_api.h"

void StartFrameTimer() {
    LARGE_INTEGER value{};
    QueryPerformanceFrequency(&value);
    g_timerFrequency = value.QuadPart;
    QueryPerformanceCounter(&value);
    g_timerLast = value.QuadPart;
}

float FrameTicks() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // Before StartFrameTimer there is no frequency to measure with.
    if (g_timerFrequency <= 0) {
        g_timerLast = now.QuadPart;
        return 0.0f;
    }
    // Still to be divided by the frequency: at 10,000,000 counts a second, 170,000 counts come to
    // 17 ms, about one tick.
    const int64_t milliseconds = (now.QuadPart - g_timerLast) * 1000;
    g_timerLast = now.QuadPart;
    constexpr float kTicksPerMillisecond = 0.05882353f;  // 1/17
    return static_cast<float>(double(milliseconds) / double(g_timerFrequency) *
                              kTicksPerMillisecond);
}
