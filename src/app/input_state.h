// InputState: the globals that the window procedure keeps current from the
// window's messages. The demo reads g_keys; the others are kept all the same.
#pragma once

#include <cstdint>

extern int32_t g_keys[256];  // 1 from a key's key-down until its key-up, by virtual-key code
extern int32_t g_mouseX;     // cursor position in screen coordinates at the last mouse move
extern int32_t g_mouseY;
extern int32_t g_mouseLeft;      // left button down (1) or up (0)
extern int32_t g_mouseRight;     // right button down (1) or up (0)
extern int32_t g_scrollStep;     // -1 wheel away or Up key, +1 wheel towards or Down key, else 0
extern int32_t g_lastChar;       // character of the last key-down, after translation
extern uint8_t g_charAvailable;  // the last key-down produced a character
extern uint8_t g_keyReleased;    // set by every key-up; nothing clears it
extern uint8_t g_appActive;      // the window was last activated
extern uint8_t g_appMinimised;   // the last activation message said minimised
extern uint8_t g_shiftDown;      // a shift key is held
extern uint8_t g_capsLock;       // caps lock, toggled by each Caps Lock key-down
extern uint8_t g_shiftOrCaps;    // shift held or caps lock on
