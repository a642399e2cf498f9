/*
 * Translates a physical SDL key into the virtual key, scan code and extended flag from which
 * TranslateKey builds a key message. Runs of keys that are consecutive in both numberings are
 * mapped by arithmetic, and the rest go through one switch. Virtual key 0 means that the key has
 * no counterpart, and TranslateKey then posts nothing. Where an entry has scan code 0, the
 * message's lParam carries 0 in that field.
 */
#include "platform/win32/sdl_key_map.h"

#include "platform/win32/win32_api.h"

namespace win32::sdl {

// The braces hold the virtual key, the scan code and the extended flag, in that order. SDL
// scancodes name positions on a US keyboard, so the result does not follow the user's layout: on a
// French keyboard the key labelled A reports 'Q'.
KeyCode KeyCodeFor(SDL_Scancode scancode) {
    // Letter virtual keys equal the uppercase ASCII codes: SDL_SCANCODE_C is 2 past A and gives
    // 'C'.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return {'A' + (scancode - SDL_SCANCODE_A), 0, false};
    }
    // SDL places 0 after 9, whereas '0' precedes '1' in ASCII, so 0 cannot join this run and has
    // its own case below.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        return {'1' + (scancode - SDL_SCANCODE_1), 0, false};
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        return {VK_F1 + (scancode - SDL_SCANCODE_F1), 0, false};
    }
    // SDL numbers F13 to F24 apart from F1 to F12, so one subtraction cannot cover both runs. F15
    // gives VK_F13 + 2.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) {
        return {VK_F13 + (scancode - SDL_SCANCODE_F13), 0, false};
    }
    // Keypad digits give the VK_NUMPAD codes whatever the state of Num Lock. SDL places keypad 0
    // after keypad 9, so it is handled in the switch.
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
        return {VK_NUMPAD1 + (scancode - SDL_SCANCODE_KP_1), 0, false};
    }
    switch (scancode) {
        case SDL_SCANCODE_0:
            return {'0', 0, false};
        // Shares virtual key and scan code with the keypad's Enter; only the extended flag tells
        // them apart.
        case SDL_SCANCODE_RETURN:
            return {VK_RETURN, 0x1C, false};
        case SDL_SCANCODE_ESCAPE:
            return {VK_ESCAPE, 0x01, false};
        case SDL_SCANCODE_BACKSPACE:
            return {VK_BACK, 0x0E, false};
        case SDL_SCANCODE_TAB:
            return {VK_TAB, 0x0F, false};
        case SDL_SCANCODE_SPACE:
            return {VK_SPACE, 0x39, false};
        case SDL_SCANCODE_MINUS:
            return {VK_OEM_MINUS, 0, false};
        case SDL_SCANCODE_EQUALS:
            return {VK_OEM_PLUS, 0, false};
        case SDL_SCANCODE_LEFTBRACKET:
            return {VK_OEM_4, 0, false};
        case SDL_SCANCODE_RIGHTBRACKET:
            return {VK_OEM_6, 0, false};
        case SDL_SCANCODE_BACKSLASH:
            return {VK_OEM_5, 0, false};
        // Reports the same virtual key as the backslash key, so CharacterForKey gives '\' or '|'
        // for both.
        case SDL_SCANCODE_NONUSHASH:
            return {VK_OEM_5, 0, false};
        case SDL_SCANCODE_SEMICOLON:
            return {VK_OEM_1, 0, false};
        case SDL_SCANCODE_APOSTROPHE:
            return {VK_OEM_7, 0, false};
        case SDL_SCANCODE_GRAVE:
            return {VK_OEM_3, 0, false};
        case SDL_SCANCODE_COMMA:
            return {VK_OEM_COMMA, 0, false};
        case SDL_SCANCODE_PERIOD:
            return {VK_OEM_PERIOD, 0, false};
        case SDL_SCANCODE_SLASH:
            return {VK_OEM_2, 0, false};
        // Has its own virtual key, VK_OEM_102, though CharacterForKey gives it the same two
        // characters as VK_OEM_5.
        case SDL_SCANCODE_NONUSBACKSLASH:
            return {VK_OEM_102, 0, false};
        case SDL_SCANCODE_CAPSLOCK:
            return {VK_CAPITAL, 0x3A, false};
        // Scan code 0x37 is also the keypad's multiply key, which is not extended.
        case SDL_SCANCODE_PRINTSCREEN:
            return {VK_SNAPSHOT, 0x37, true};
        case SDL_SCANCODE_SCROLLLOCK:
            return {VK_SCROLL, 0x46, false};
        // Pause and Num Lock share scan code 0x45. Here the flag is clear for Pause and set for
        // Num Lock, so swapping them would confuse a program that reads lParam.
        case SDL_SCANCODE_PAUSE:
            return {VK_PAUSE, 0x45, false};
        // The editing and arrow keys share scan codes with the keypad: Insert and keypad 0 are
        // both 0x52, Delete and the keypad's period both 0x53. The extended flag marks the
        // separate keys.
        case SDL_SCANCODE_INSERT:
            return {VK_INSERT, 0x52, true};
        case SDL_SCANCODE_HOME:
            return {VK_HOME, 0x47, true};
        case SDL_SCANCODE_PAGEUP:
            return {VK_PRIOR, 0x49, true};
        case SDL_SCANCODE_DELETE:
            return {VK_DELETE, 0x53, true};
        case SDL_SCANCODE_END:
            return {VK_END, 0x4F, true};
        case SDL_SCANCODE_PAGEDOWN:
            return {VK_NEXT, 0x51, true};
        case SDL_SCANCODE_RIGHT:
            return {VK_RIGHT, 0x4D, true};
        case SDL_SCANCODE_LEFT:
            return {VK_LEFT, 0x4B, true};
        case SDL_SCANCODE_DOWN:
            return {VK_DOWN, 0x50, true};
        case SDL_SCANCODE_UP:
            return {VK_UP, 0x48, true};
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return {VK_NUMLOCK, 0x45, true};
        // The extended flag belongs here although this is a keypad key; multiply, minus and plus
        // go without it.
        case SDL_SCANCODE_KP_DIVIDE:
            return {VK_DIVIDE, 0x35, true};
        case SDL_SCANCODE_KP_MULTIPLY:
            return {VK_MULTIPLY, 0x37, false};
        case SDL_SCANCODE_KP_MINUS:
            return {VK_SUBTRACT, 0x4A, false};
        case SDL_SCANCODE_KP_PLUS:
            return {VK_ADD, 0x4E, false};
        // CharacterForKey sees only the virtual key, so this Enter types '\r' like the main one.
        case SDL_SCANCODE_KP_ENTER:
            return {VK_RETURN, 0x1C, true};
        case SDL_SCANCODE_KP_0:
            return {VK_NUMPAD0, 0x52, false};
        case SDL_SCANCODE_KP_PERIOD:
            return {VK_DECIMAL, 0x53, false};
        // CharacterForKey has no entry for VK_SEPARATOR, so this key sends key messages but no
        // character.
        case SDL_SCANCODE_KP_COMMA:
            return {VK_SEPARATOR, 0, false};
        case SDL_SCANCODE_APPLICATION:
            return {VK_APPS, 0x5D, true};
        // Despite the similar name this is not VK_MENU, which is Alt; mapping it there would make
        // TranslateKey treat it as a system key.
        case SDL_SCANCODE_MENU:
            return {VK_APPS, 0x5D, true};
        case SDL_SCANCODE_HELP:
            return {VK_HELP, 0, false};
        case SDL_SCANCODE_SELECT:
            return {VK_SELECT, 0, false};
        case SDL_SCANCODE_EXECUTE:
            return {VK_EXECUTE, 0, false};
        case SDL_SCANCODE_CLEAR:
            return {VK_CLEAR, 0, false};
        case SDL_SCANCODE_CANCEL:
            return {VK_CANCEL, 0, false};
        case SDL_SCANCODE_SLEEP:
            return {VK_SLEEP, 0, false};
        // Both Shift keys arrive as VK_SHIFT, both Ctrl keys as VK_CONTROL and both
        // Alt keys as VK_MENU, told apart only by scan code and the extended bit.
        case SDL_SCANCODE_LSHIFT:
            return {VK_SHIFT, 0x2A, false};
        // The right Shift differs by scan code, 0x36 against 0x2A, and is not extended, unlike the
        // right Ctrl and Alt.
        case SDL_SCANCODE_RSHIFT:
            return {VK_SHIFT, 0x36, false};
        case SDL_SCANCODE_LCTRL:
            return {VK_CONTROL, 0x1D, false};
        case SDL_SCANCODE_RCTRL:
            return {VK_CONTROL, 0x1D, true};
        case SDL_SCANCODE_LALT:
            return {VK_MENU, 0x38, false};
        case SDL_SCANCODE_RALT:
            return {VK_MENU, 0x38, true};
        case SDL_SCANCODE_LGUI:
            return {VK_LWIN, 0x5B, true};
        case SDL_SCANCODE_RGUI:
            return {VK_RWIN, 0x5C, true};
        // SDL has two scancodes for muting, and both lead to the one virtual key. The entries from
        // here to the default are extended with scan code 0, so a first press without Alt has
        // lParam 0x01000001.
        case SDL_SCANCODE_MUTE:
        case SDL_SCANCODE_AUDIOMUTE:
            return {VK_VOLUME_MUTE, 0, true};
        case SDL_SCANCODE_VOLUMEDOWN:
            return {VK_VOLUME_DOWN, 0, true};
        case SDL_SCANCODE_VOLUMEUP:
            return {VK_VOLUME_UP, 0, true};
        case SDL_SCANCODE_AUDIONEXT:
            return {VK_MEDIA_NEXT_TRACK, 0, true};
        case SDL_SCANCODE_AUDIOPREV:
            return {VK_MEDIA_PREV_TRACK, 0, true};
        case SDL_SCANCODE_AUDIOSTOP:
            return {VK_MEDIA_STOP, 0, true};
        case SDL_SCANCODE_AUDIOPLAY:
            return {VK_MEDIA_PLAY_PAUSE, 0, true};
        case SDL_SCANCODE_MAIL:
            return {VK_LAUNCH_MAIL, 0, true};
        case SDL_SCANCODE_MEDIASELECT:
            return {VK_LAUNCH_MEDIA_SELECT, 0, true};
        // The numbers run against the order of the cases: the calculator is VK_LAUNCH_APP2 and the
        // computer key VK_LAUNCH_APP1.
        case SDL_SCANCODE_CALCULATOR:
            return {VK_LAUNCH_APP2, 0, true};
        case SDL_SCANCODE_COMPUTER:
            return {VK_LAUNCH_APP1, 0, true};
        case SDL_SCANCODE_AC_SEARCH:
            return {VK_BROWSER_SEARCH, 0, true};
        case SDL_SCANCODE_AC_HOME:
            return {VK_BROWSER_HOME, 0, true};
        case SDL_SCANCODE_AC_BACK:
            return {VK_BROWSER_BACK, 0, true};
        case SDL_SCANCODE_AC_FORWARD:
            return {VK_BROWSER_FORWARD, 0, true};
        case SDL_SCANCODE_AC_STOP:
            return {VK_BROWSER_STOP, 0, true};
        case SDL_SCANCODE_AC_REFRESH:
            return {VK_BROWSER_REFRESH, 0, true};
        case SDL_SCANCODE_AC_BOOKMARKS:
            return {VK_BROWSER_FAVORITES, 0, true};
        // SDL_SCANCODE_UNKNOWN ends up here as well. TranslateKey tests for the 0 before it
        // touches the held-key table, so such keys leave no trace.
        default:
            return {0, 0, false};
    }
}

}  // namespace win32::sdl
