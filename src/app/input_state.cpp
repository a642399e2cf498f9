/*
 * Holds the input state, all zero at start, which the window procedure writes and the demo loop
 * reads.
 */
#include "app/input_state.h"

int32_t g_keys[256] = {};
int32_t g_mouseX = 0;
int32_t g_mouseY = 0;
int32_t g_mouseLeft = 0;
int32_t g_mouseRight = 0;
int32_t g_scrollStep = 0;
int32_t g_lastChar = 0;
uint8_t g_charAvailable = 0;
uint8_t g_keyReleased = 0;
uint8_t g_appActive = 0;
uint8_t g_appMinimised = 0;
uint8_t g_shiftDown = 0;
uint8_t g_capsLock = 0;
uint8_t g_shiftOrCaps = 0;
