// The device's link to the window layer: window sizes for the display mode and
// for back buffers given as zero, and the hand-off of a presented frame.
#pragma once

#include "platform/d3d9/d3d9_types.h"

namespace d3d9 {

// The client size of `window`; false for a window without one (destroyed or unknown).
bool window_client_size(HWND window, UINT* width, UINT* height);

// The size the adapter's display mode reports.
void display_size(UINT* width, UINT* height);

// Shows a frame of X8R8G8B8 pixels, `width` by `height`, in `window` (or keeps it
// as the headless frame): `write(context, rows, pitch_bytes)` puts the pixels
// straight into the window's memory, under the window layer's lock. A destroyed
// window shows nothing, and `write` is not called.
using FrameWriter = void (*)(void* context, void* rows, UINT pitch_bytes);
void hand_off_frame(HWND window, UINT width, UINT height, FrameWriter write, void* context);

// While a device exists, the window layer counts frames at Present.
void note_device_created();
void note_device_released();

}  // namespace d3d9
