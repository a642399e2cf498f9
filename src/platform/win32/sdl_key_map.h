// Physical keys to Windows virtual-key codes, by their US-layout positions.
#pragma once

#include <SDL2/SDL_scancode.h>

namespace win32::sdl {

struct KeyCode {
    int virtualKey;  // 0: the key has no virtual-key code
    int scanCode;    // the PC scan code Windows puts in bits 16 to 23 of lParam, 0 unknown
    bool extended;   // a right-hand or editing-block key (bit 24 of lParam)
};

KeyCode KeyCodeFor(SDL_Scancode scancode);

}  // namespace win32::sdl
