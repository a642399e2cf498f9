/*
 * Drives the demo through the headless window backend and turns what it presents into PNG files.
 * OpenHeadlessWindow comes first: it selects the backend, sets up the clock and fills the
 * application's global window handles. After passes have run, LastFrame copies out the presented
 * pixels and WritePng encodes them. State lives in the application's globals and the testing
 * backend, not here.
 */
#include "capture/demo_harness.h"

#include <cstdio>

#include "app/app_globals.h"
#include "app/input_state.h"
#include "app/window_proc.h"
#include "asset_generator/png_writer.h"
#include "engine/engine_context.h"
#include "platform/testing/device_testing.h"
#include "platform/testing/win32_testing.h"
#include "platform/win32/win32_api.h"

namespace demo_harness {

bool OpenHeadlessWindow(std::chrono::nanoseconds step) {
    if (!win32_testing::select_backend(win32_testing::Backend::Headless)) return false;
    win32_testing::set_loop_pass_step(step);
    win32_testing::set_loop_pass_on_counter_read(true);
    // Only the address matters: it gives a non-null handle, unique in the process, that stays
    // valid after this function returns.
    static char instanceTag;
    g_hInstance = reinterpret_cast<HINSTANCE>(&instanceTag);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = g_hInstance;
    windowClass.lpszClassName = g_appTitle;
    RegisterClassA(&windowClass);
    g_hwnd = CreateWindowEx(0, g_appTitle, g_appTitle, WS_OVERLAPPED, 0, 0, g_windowWidth,
                            g_windowHeight, nullptr, nullptr, g_hInstance, nullptr);
    if (g_hwnd == nullptr) return false;
    ShowWindow(g_hwnd, SW_SHOWNORMAL);
    // Clears key states left by an earlier run in the same process.
    for (int& key : g_keys) key = 0;
    return true;
}

std::uint64_t NextPass() {
    return win32_testing::loop_pass_count();
}

bool LastFrame(Frame* frame) {
    win32_testing::PresentedFrame presented;
    if (!win32_testing::last_presented_frame(&presented)) return false;
    frame->width = presented.width;
    frame->height = presented.height;
    frame->pixels = std::move(presented.pixels);
    // Clearing it also lets frames compare equal by colour alone: 0xFF102030 becomes 0x00102030.
    for (std::uint32_t& pixel : frame->pixels) pixel &= 0x00FFFFFF;  // the X byte is not a colour
    return true;
}

void SetRenderThreads(unsigned threads) {
    device_testing::set_render_threads(g_engine.device, threads);
}

bool WritePng(const Frame& frame, const std::string& path) {
    assets::Image image(frame.width, frame.height, 3);
    for (std::uint32_t y = 0; y < frame.height; ++y)
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            const std::uint32_t pixel = frame.At(x, y);
            std::uint8_t* out = image.At(x, y);
            // The casts keep the low 8 bits, so 0x00112233 is stored as 0x11, 0x22, 0x33.
            out[0] = std::uint8_t(pixel >> 16);
            out[1] = std::uint8_t(pixel >> 8);
            out[2] = std::uint8_t(pixel);
        }
    const assets::ByteBuffer file = assets::EncodePng(image);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose stands first so that the file is closed even after a short write; its result counts
    // because buffered data may fail only then.
    return std::fclose(out) == 0 && written;
}

}  // namespace demo_harness
