// The hand-off between the Direct3D device and the window layer: how a finished
// frame reaches a window, and how the window layer learns that a device exists
// (frames for scripted input are then counted at Present instead of at empty
// PeekMessageA calls).
#pragma once

#include "platform/win32/win32_api.h"

namespace win32 {

// Shows a frame of X8R8G8B8 pixels (32 bits each; bytes B, G, R, X in memory),
// `width` by `height`, rows `pitchBytes` apart, in `window`. The SDL backend
// streams it into a texture scaled to the client area; the headless backend keeps
// a copy as the last presented frame. Every call counts one frame for scripted
// input. A window that was destroyed (or never existed) shows nothing and the call
// succeeds. Returns false only for a live window with a bad frame: null pixels, a
// zero size, or a pitch shorter than a row.
bool PresentFrame(HWND window, const void* pixels, UINT width, UINT height, UINT pitchBytes);

// A device was created or released. While at least one device exists, frames are
// counted by PresentFrame only.
void NoteDeviceCreated();
void NoteDeviceReleased();

}  // namespace win32
