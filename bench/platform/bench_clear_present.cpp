// The device's frame calls at the demo's size: a Clear of colour, depth and
// stencil over 1024 x 768, and a Present to a headless window. Both should run
// at memory speed and allocate nothing per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "platform/d3d9/d3d9_api.h"
#include "platform/testing/win32_testing.h"

namespace {

// Times a device's Clear and Present, separately and together, on a window of the headless
// backend. Each benchmark builds a Frame, which owns the window, the Direct3D objects and a
// reference to the back buffer, and tears them down when it goes out of scope. Construction
// happens before the timed loop, so only the frame calls are measured. A set-up failure ends the
// whole program.
constexpr UINT kWidth = 1024, kHeight = 768;
constexpr DWORD kAllBuffers = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;

class Frame {
public:
    explicit Frame(D3DDEVTYPE type = D3DDEVTYPE_HAL) {
        // The backend is chosen before the first window call, so that the window is created on it.
        if (!win32_testing::select_backend(win32_testing::Backend::Headless))
            fail("no headless backend");
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "bench";
        RegisterClassA(&windowClass);
        HWND window = CreateWindowEx(0, "bench", "", WS_OVERLAPPED, 0, 0, kWidth, kHeight, nullptr,
                                     nullptr, nullptr, nullptr);
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = kWidth;
        p.BackBufferHeight = kHeight;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_FLIP;
        p.hDeviceWindow = window;
        p.Windowed = TRUE;
        p.EnableAutoDepthStencil = TRUE;
        // A format with stencil bits is needed because kAllBuffers also clears the stencil, which
        // Direct3D 9 rejects without one.
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        // Direct3D 9 lets a back buffer be locked only with this flag, and wait_for_back_buffer
        // depends on that lock.
        p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        // The tests run left to right, so CreateDevice is not called through a null d3d_.
        if (!window || !d3d_ ||
            FAILED(d3d_->CreateDevice(0, type, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                                      &device_)))
            fail("no device");
        device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_buffer_);
    }
    ~Frame() {
        // Released in the reverse order of creation, the surface before its device, and the window
        // system is reset only when no Direct3D reference held here remains.
        back_buffer_->Release();
        device_->Release();
        d3d_->Release();
        win32_testing::reset_window_system();
    }

    // Lends the pointer without adding a reference, so callers must not release it or keep it
    // beyond the Frame.
    IDirect3DDevice9* device() { return device_; }

    // Clear only records the command: locking the back buffer makes the pipeline
    // render it before the lock returns.
    void wait_for_back_buffer() {
        D3DLOCKED_RECT locked;
        back_buffer_->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        benchmark::DoNotOptimize(locked.pBits);
        back_buffer_->UnlockRect();
    }

private:
    [[noreturn]] static void fail(const char* why) {
        std::fprintf(stderr, "bench_clear_present: %s\n", why);
        std::exit(1);
    }
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DSurface9* back_buffer_ = nullptr;
};

// Argument 0: the HAL device (every thread); 1: the reference device (one thread).
void BM_ClearColourDepthStencil(benchmark::State& state) {
    Frame frame(state.range(0) ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL);
    D3DCOLOR colour = 0xFF000000;
    for (auto _ : state) {
        // The colour changes on each pass, 0xFF000000 then 0xFF000001, so no clear repeats the one
        // before.
        frame.device()->Clear(0, nullptr, kAllBuffers, colour++, 1.0f, 0);
        frame.wait_for_back_buffer();
    }
    // One pass counts 1024 * 768 = 786,432 items. Depth and stencil are not counted separately.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.SetLabel("1024x768 X8R8G8B8 + D24S8; items are pixels");
}
// Wall-clock time is used because the CPU time of the calling thread would miss work done on other
// threads.
BENCHMARK(BM_ClearColourDepthStencil)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PresentHeadless(benchmark::State& state) {
    Frame frame;
    // Cleared once, outside the timing, so that Present has defined contents to show.
    frame.device()->Clear(0, nullptr, kAllBuffers, 0xFF336699, 1.0f, 0);
    for (auto _ : state) frame.device()->Present(nullptr, nullptr, nullptr, nullptr);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.SetLabel("1024x768 back buffer to the headless frame");
}
BENCHMARK(BM_PresentHeadless)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ClearAndPresent(benchmark::State& state) {
    Frame frame;
    D3DCOLOR colour = 0xFF000000;
    for (auto _ : state) {
        frame.device()->Clear(0, nullptr, kAllBuffers, colour++, 1.0f, 0);
        frame.device()->Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.SetLabel("one empty frame");
}
BENCHMARK(BM_ClearAndPresent)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
