/*
 * Turns a virtual key and a modifier state into the character it types. CharacterForKey first
 * settles the runs that arithmetic can map (letters, digits, keypad digits), then the keys with
 * one fixed character, and last searches kPunctuation. It keeps no state, so TranslateMessage must
 * supply the modifiers.
 */
#include "platform/win32/character_map.h"

#include "platform/win32/win32_api.h"

namespace win32 {

namespace {

struct Punctuation {
    int virtualKey;
    char plain;
    char shifted;
};

constexpr Punctuation kPunctuation[] = {
    {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'},   {VK_OEM_COMMA, ',', '<'},
    {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
    {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},      {VK_OEM_5, '\\', '|'},
    {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'},     {VK_OEM_102, '\\', '|'},
};

// Indexed by the digit's value: Shift with '2' reads index 2, '@'. The ')' leads because index 0
// belongs to '0'.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

}  // namespace

int CharacterForKey(int virtualKey, bool shift, bool capsLock, bool control) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        if (control) return virtualKey - 'A' + 1;  // Ctrl+A is 1, ...
        // Shift and Caps Lock cancel out: with both on, 'A' gives 'a'.
        const bool upper = shift != capsLock;
        return upper ? virtualKey : virtualKey - 'A' + 'a';
    }
    // Past the letters Ctrl suppresses the character, even for Space, Enter and Tab.
    if (control) return 0;
    if (virtualKey >= '0' && virtualKey <= '9') {
        return shift ? kShiftedDigits[virtualKey - '0'] : virtualKey;
    }
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9) return '0' + virtualKey - VK_NUMPAD0;
    switch (virtualKey) {
        case VK_SPACE:
            return ' ';
        case VK_RETURN:
            return '\r';
        case VK_BACK:
            return '\b';
        case VK_TAB:
            return '\t';
        case VK_ESCAPE:
            return 0x1B;
        case VK_MULTIPLY:
            return '*';
        case VK_ADD:
            return '+';
        case VK_SUBTRACT:
            return '-';
        case VK_DECIMAL:
            return '.';
        case VK_DIVIDE:
            return '/';
        default:
            break;
    }
    for (const Punctuation& key : kPunctuation) {
        if (key.virtualKey == virtualKey) return shift ? key.shifted : key.plain;
    }
    return 0;
}

}  // namespace win32
