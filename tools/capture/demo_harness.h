// Runs the demo's steps on the headless backend: a window as WinMain makes it,
// the virtual clock advanced once per pass of the frame loop (17 ms unless set),
// scripted keys, read-back of the presented frame and PNG output. The capture
// tool, the demo's tests and its benchmark share it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "demo/demo_loop_state.h"

namespace demo_harness {

// One presented frame, 0x00RRGGBB a pixel, rows top-down.
struct Frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x]; }
    bool operator==(const Frame&) const = default;
};

// Starts the headless backend with the clock tied to the frame timer's
// counter readings (every pass measures one step, skipped frames included) and
// opens the demo's window. False when the window cannot be made.
bool OpenHeadlessWindow(std::chrono::nanoseconds step = std::chrono::milliseconds(17));

// The loop pass that the next DemoLoopPass runs, counted from 1 as scripted
// triggers count them: a key scripted for pass k is seen in pass k.
std::uint64_t NextPass();

// The frame last presented; false when none was.
bool LastFrame(Frame* frame);

// Worker threads of the device's rendering pipeline (0: every hardware thread).
void SetRenderThreads(unsigned threads);

// Writes the frame as an RGB PNG file; false when it cannot be written.
bool WritePng(const Frame& frame, const std::string& path);

}  // namespace demo_harness
