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

// Writes a frame into `rows`: `height` rows of `width` X8R8G8B8 pixels, the rows
// `pitchBytes` apart.
using FrameWriter = void (*)(void* context, void* rows, UINT pitchBytes);

// PresentFrame with the pixels written by `write(context, ...)` straight into the
// memory the window keeps them in (the headless frame, or the SDL window's locked
// streaming texture), so that the caller may spread the writing over threads; it
// runs while the window layer's lock is held, and must not call back into the
// layer. It does not run for a window that was destroyed. Returns false only for
// a live window with a bad frame (a zero size) or when the frame cannot be shown.
bool PresentFrameWith(HWND window, UINT width, UINT height, FrameWriter write, void* context);

// A device was created or released. While at least one device exists, frames are
// counted by PresentFrame only.
void NoteDeviceCreated();
void NoteDeviceReleased();

}  // namespace win32
