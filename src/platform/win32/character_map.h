// The characters that TranslateMessage makes of key-downs: the US layout, with
// Shift, Caps Lock and Ctrl as Windows applies them.
#pragma once

namespace win32 {

// The character that virtual key `virtualKey` types in the given modifier state,
// or 0 when it types none.
int CharacterForKey(int virtualKey, bool shift, bool capsLock, bool control);

}  // namespace win32
