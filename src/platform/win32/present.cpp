// Frames from the device: shown in the SDL window, or kept for read-back on the
// headless backend.
#include "platform/win32/present.h"

#include <cstring>

#include "platform/win32/sdl_backend.h"
#include "platform/win32/window_system.h"

namespace win32 {

namespace {

// Frames are at most this wide and high: the size of any real back buffer.
constexpr UINT kLargestSide = 16384;

// A frame in the caller's memory, for PresentFrame.
struct PackedRows {
    const unsigned char* pixels;
    UINT width, height, pitchBytes;
};

void CopyRows(void* context, void* rows, UINT pitchBytes) {
    const PackedRows& from = *static_cast<const PackedRows*>(context);
    auto* out = static_cast<unsigned char*>(rows);
    for (UINT row = 0; row < from.height; ++row) {
        std::memcpy(out + size_t(row) * pitchBytes, from.pixels + size_t(row) * from.pitchBytes,
                    size_t(from.width) * 4);
    }
}

// Counts the frame and shows it in a live window; `wellFormed` is false for a
// frame the caller found bad.
bool ShowFrame(HWND handle, UINT width, UINT height, bool wellFormed, FrameWriter write,
               void* context) {
    State& state = GetState();
    Lock lock(state.mutex);
    ++state.frames;
    Window* window = FindWindow(state, handle);
    if (!window || window->destroying) return true;  // a closed window shows nothing
    if (!wellFormed || !write || width == 0 || height == 0 || width > kLargestSide ||
        height > kLargestSide) {
        return false;
    }
    if (state.backend == BackendKind::Sdl) {
        return sdl::Present(*window, width, height, write, context);
    }
    PresentedFrame& frame = state.lastFrame;
    frame.window = handle;
    frame.width = width;
    frame.height = height;
    frame.frameNumber = state.frames;
    frame.pixels.resize(size_t(width) * height);
    write(context, frame.pixels.data(), width * 4);
    state.hasLastFrame = true;
    return true;
}

}  // namespace

bool PresentFrame(HWND handle, const void* pixels, UINT width, UINT height, UINT pitchBytes) {
    PackedRows from{static_cast<const unsigned char*>(pixels), width, height, pitchBytes};
    return ShowFrame(handle, width, height, pixels && pitchBytes / 4 >= width, CopyRows, &from);
}

bool PresentFrameWith(HWND handle, UINT width, UINT height, FrameWriter write, void* context) {
    return ShowFrame(handle, width, height, true, write, context);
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
