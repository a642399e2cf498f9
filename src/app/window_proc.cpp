/*
 * Turns window messages into the input globals. WindowProc first resets the scroll step and
 * derives g_shiftOrCaps from what earlier messages left, then handles the message. A key-down
 * stores the key code as a provisional character, refreshes the shift state and only then consults
 * the character table, which depends on that state. Keyboard and mouse messages still go on to
 * DefWindowProcA, while activation, cursor and destruction messages are answered here.
 */
#include "app/window_proc.h"

#include "app/input_state.h"

namespace {

// Characters of the keyboard layout the shell was made for (Windows-1252), kept
// as the signed 8-bit values they are stored as.
constexpr int32_t kAGrave = -32;    // E0 hex
// E9 hex is 233, and 233 - 256 = -23 as a signed byte.
constexpr int32_t kEAcute = -23;    // E9 hex
constexpr int32_t kEGrave = -24;    // E8 hex
constexpr int32_t kCCedilla = -25;  // E7 hex
// Both markers lie outside the signed 8-bit characters and the key codes 0 to 255, so no real
// result can equal them.
constexpr int kNoCharacter = -1000;
constexpr int kKeyCodeItself = -1001;

struct DigitCharacters {
    int32_t shifted;
    int32_t plain;
};

// Keys '0' to '9'.
constexpr DigitCharacters kDigits[10] = {
    {kAGrave, '0'}, {kNoCharacter, '1'}, {kEAcute, '2'}, {'"', '3'},          {'\'', '4'},
    {'(', '5'},     {'-', '6'},          {kEGrave, '7'}, {kNoCharacter, '8'}, {kCCedilla, '9'},
};

// The character of `key`, kNoCharacter, or kKeyCodeItself (g_lastChar keeps the
// key code and g_charAvailable is left as it is).
int CharacterFor(int key, bool shifted) {
    if (key >= '0' && key <= '9') {
        const DigitCharacters& digit = kDigits[key - '0'];
        return shifted ? digit.shifted : digit.plain;
    }
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return '0' + (key - VK_NUMPAD0);
    switch (key) {
        case VK_OEM_4:
            return shifted ? ')' : VK_OEM_4;
        case VK_OEM_2:
            return shifted ? '/' : ':';
        case VK_OEM_PLUS:
            return shifted ? '+' : '=';
        case VK_OEM_COMMA:
            return shifted ? '?' : ',';
        case VK_OEM_PERIOD:
        case VK_DECIMAL:
            return shifted ? ';' : '.';
        case VK_OEM_8:
            return '!';
        case VK_TAB:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_LSHIFT:
        case VK_RSHIFT:
            return kNoCharacter;
        // Letters end up here: their key codes are the capitals, so the A key leaves 'A' with or
        // without shift.
        default:
            return kKeyCodeItself;
    }
}

void HandleKeyDown(HWND window, int key) {
    if (key == VK_UP) g_scrollStep = -1;
    if (key == VK_DOWN) g_scrollStep = +1;
    g_keys[key] = 1;
    // PumpMessage sees this as GetMessageA returning 0 and reports false, which ends the demo
    // loop.
    if (key == VK_F12) PostMessageA(window, WM_QUIT, 0, 0);
    g_lastChar = key;
    g_charAvailable = 1;
    // The numeric pad's operators and the function keys type nothing.
    if (key >= 0x6A && key <= 0x86) g_charAvailable = 0;
    UpdateShiftState();
    TranslateKeyCharacter(key);
}

void HandleKeyUp(int key) {
    g_keys[key] = 0;
    g_keyReleased = 1;
    UpdateShiftState();
}

}  // namespace

void UpdateShiftState() {
    g_shiftDown = (g_keys[VK_SHIFT] || g_keys[VK_LSHIFT] || g_keys[VK_RSHIFT]) ? 1 : 0;
    // This only raises the flag. After shift is released, WindowProc lowers it at the next
    // message, unless caps lock is on.
    if (g_shiftDown) g_shiftOrCaps = 1;
}

void TranslateKeyCharacter(int key) {
    // The toggle doesn't touch g_shiftOrCaps, which picks it up at the next message.
    if (key == VK_CAPITAL) g_capsLock = g_capsLock ? 0 : 1;
    const int character = CharacterFor(key, g_shiftOrCaps != 0);
    if (character == kKeyCodeItself) return;
    if (character == kNoCharacter) {
        g_charAvailable = 0;
        return;
    }
    g_lastChar = character;
    // Needed for the numeric pad's decimal key (6E hex), whose flag HandleKeyDown has just cleared
    // with the range 6A to 86.
    g_charAvailable = 1;
}

void ActivationHook(bool /*minimised*/, bool /*active*/) {}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_scrollStep = 0;
    g_shiftOrCaps = (g_capsLock || g_shiftDown) ? 1 : 0;
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_ACTIVATE:
            // The low word is 1 or 2 for an activated window and 0 for a deactivated one.
            g_appActive = LOWORD(wParam) != 0 ? 1 : 0;
            g_appMinimised = HIWORD(wParam) != 0 ? 1 : 0;
            ActivationHook(g_appMinimised != 0, g_appActive != 0);
            return 0;
        case WM_ACTIVATEAPP:
            return 0;
        case WM_SETCURSOR:
            SetCursor(nullptr);  // no cursor over the window
            // Nonzero marks the message as handled; DefWindowProcA could bring a cursor back.
            return 1;
        case WM_KEYDOWN:
            // Key codes index g_keys, so only 0 to 255 are keys.
            if (wParam <= 0xFF) HandleKeyDown(window, static_cast<int>(wParam));
            break;
        case WM_KEYUP:
            if (wParam <= 0xFF) HandleKeyUp(static_cast<int>(wParam));
            break;
        case WM_MOUSEMOVE: {
            POINT cursor{};
            // The message itself carries client coordinates, so the screen position is asked for
            // separately.
            GetCursorPos(&cursor);
            g_mouseX = cursor.x;
            g_mouseY = cursor.y;
            break;
        }
        case WM_LBUTTONDOWN:
            g_mouseLeft = 1;
            break;
        case WM_LBUTTONUP:
            g_mouseLeft = 0;
            break;
        case WM_RBUTTONDOWN:
            g_mouseRight = 1;
            break;
        case WM_RBUTTONUP:
            g_mouseRight = 0;
            break;
        case WM_MOUSEWHEEL: {
            // The signed type matters: a high word of FF88 hex is -120, giving +1. Only the sign
            // counts, so a fast turn is still one step.
            const SHORT delta = GET_WHEEL_DELTA_WPARAM(wParam);
            if (delta > 0) g_scrollStep = -1;  // turned away from the user
            if (delta < 0) g_scrollStep = +1;
            break;
        }
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
