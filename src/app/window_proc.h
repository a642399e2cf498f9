// The main window's procedure: it keeps the input globals current, hides the
// cursor, and turns F12 and the window's destruction into the quit message.
#pragma once

#include "platform/win32/win32_api.h"

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// g_shiftDown from the shift entries of g_keys; a held shift also sets g_shiftOrCaps.
void UpdateShiftState();

// Turns the key-down of `key` into g_lastChar and g_charAvailable by the
// shell's character table (Caps Lock toggles g_capsLock here).
void TranslateKeyCharacter(int key);

// Called on every activation message and when the demo ends; nothing is done
// with the flags.
void ActivationHook(bool minimised, bool active);
