// The SDL2 backend: real windows, SDL events turned into Win32 messages, Windows'
// key auto-repeat on the shell clock, frames shown through a streaming texture.
// Every function expects the window layer's mutex to be held.
#pragma once

#include <string>

#include "platform/win32/present.h"
#include "platform/win32/window_system.h"

namespace win32::sdl {

// Starts SDL's video subsystem; on failure (no display) says why in *error.
bool Start(std::string* error);
void Stop();

bool CreateSdlWindow(Window& window);
void ShowSdlWindow(Window& window, bool show);
void DestroySdlWindow(Window& window);
void ClientRect(Window& window, RECT* rect);
RECT DesktopRect();
POINT CursorPosition(State& state);

// Turns pending SDL events into messages in the calling thread's input queue,
// then adds the auto-repeat that has come due.
void PumpEvents(State& state);
// Waits up to `milliseconds` for an SDL event to arrive.
void WaitForEvent(int milliseconds);

// Shows a frame that `write` puts into the window's streaming texture.
bool Present(Window& window, UINT width, UINT height, FrameWriter write, void* context);

}  // namespace win32::sdl
