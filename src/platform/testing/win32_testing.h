// The window layer's test interface: backend choice, scripted input, the virtual
// clock, frame and loop-pass counts, and read-back of the last presented frame.
// Tests and tools use it; the engine never does.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/win32_api.h"

namespace win32_testing {

enum class Backend { Sdl, Headless };

// Closes every window and the backend and returns the window layer to its start:
// no classes, empty queues, no script, counters at zero, the real clock, the SDL
// backend not yet started.
void reset_window_system();

// Resets the window layer, then starts `backend`. The headless backend also turns
// the virtual clock on. Returns false when SDL cannot start (no display), with the
// reason in *error; the caller may then fall back to the headless backend.
bool select_backend(Backend backend, std::string* error = nullptr);

// The desktop size that GetDesktopWindow's client rectangle reports headless.
void set_headless_desktop_size(int width, int height);

// --- Time --------------------------------------------------------------------
// The virtual clock stands still unless advanced; QueryPerformanceCounter reads
// it (at 1e9 counts per second) and Sleep takes no time on it.
void use_virtual_clock(bool on);
void advance_virtual_clock(std::chrono::nanoseconds step);
std::chrono::nanoseconds virtual_clock_now();

// One pass of the frame loop: counts the pass and advances the virtual clock by
// the pass step (17 ms unless set). A frame-loop driver calls it once per pass,
// or lets every QueryPerformanceCounter reading do it: the frame timer reads the
// counter once when it starts and once per pass, so every pass then measures
// exactly one step, skipped frames included.
void complete_loop_pass();
void set_loop_pass_step(std::chrono::nanoseconds step);
void set_loop_pass_on_counter_read(bool on);

// Frames counted so far: one per Present, or, while no device exists, one per
// PeekMessageA that finds the queue empty.
uint64_t frame_count();
uint64_t loop_pass_count();

// --- Scripted input ------------------------------------------------------------
// A scripted message reaches the oldest live window, in the thread that next
// looks at its queue, once its trigger is due: when the frame count, the loop-pass
// count or the virtual clock has reached `at`. Entries that fall due together
// arrive in the order they were scripted.
struct Trigger {
    enum class Kind { Frame, LoopPass, Time } kind;
    int64_t at;
};
inline Trigger at_frame(uint64_t frame) {
    return {Trigger::Kind::Frame, int64_t(frame)};
}
inline Trigger at_loop_pass(uint64_t pass) {
    return {Trigger::Kind::LoopPass, int64_t(pass)};
}
inline Trigger at_time(std::chrono::nanoseconds time) {
    return {Trigger::Kind::Time, time.count()};
}

void script_key_down(Trigger when, int virtual_key);
void script_key_up(Trigger when, int virtual_key);
void script_close(Trigger when);  // the window's close button: WM_CLOSE
void script_message(Trigger when, UINT message, WPARAM wparam, LPARAM lparam);
size_t pending_scripted_messages();

// --- Read-back -----------------------------------------------------------------
struct PresentedFrame {
    HWND window = nullptr;
    UINT width = 0;
    UINT height = 0;
    std::vector<uint32_t> pixels;  // X8R8G8B8, rows packed tightly
    uint64_t frame_number = 0;     // the frame count just after this Present
};

// The last frame presented on the headless backend; false when none was.
bool last_presented_frame(PresentedFrame* frame);

// The number of live windows, and the SDL window id of one (0 when it has none),
// so that tests can push SDL events addressed to it.
size_t live_window_count();
uint32_t sdl_window_id(HWND window);

}  // namespace win32_testing
