// Frames from the device: shown in the SDL window, or kept for read-back on the
// headless backend.
#include "platform/win32/present.h"

#include <cstring>

#include "platform/win32/sdl_backend.h"
#include "platform/win32/window_system.h"

namespace win32 {

bool PresentFrame(HWND handle, const void* pixels, UINT width, UINT height, UINT pitchBytes) {
    State& state = GetState();
    Lock lock(state.mutex);
    ++state.frames;
    Window* window = FindWindow(state, handle);
    if (!window || window->destroying) return true;  // a closed window shows nothing
    // Frames are at most this wide and high: the size of any real back buffer.
    constexpr UINT kLargestSide = 16384;
    if (!pixels || width == 0 || height == 0 || width > kLargestSide || height > kLargestSide ||
        pitchBytes / 4 < width) {
        return false;
    }
    if (state.backend == BackendKind::Sdl) {
        return sdl::Present(*window, pixels, width, height, pitchBytes);
    }
    PresentedFrame& frame = state.lastFrame;
    frame.window = handle;
    frame.width = width;
    frame.height = height;
    frame.frameNumber = state.frames;
    frame.pixels.resize(size_t(width) * height);
    const auto* source = static_cast<const unsigned char*>(pixels);
    for (UINT row = 0; row < height; ++row) {
        std::memcpy(frame.pixels.data() + size_t(row) * width, source + size_t(row) * pitchBytes,
                    size_t(width) * 4);
    }
    state.hasLastFrame = true;
    return true;
}

void NoteDeviceCreated() {
    State& state = GetState();
    Lock lock(state.mutex);
    ++state.devices;
}

void NoteDeviceReleased() {
    State& state = GetState();
    Lock lock(state.mutex);
    if (state.devices > 0) --state.devices;
}

}  // namespace win32
