#include "app/message_pump.h"

#include "app/input_state.h"
#include "platform/win32/win32_api.h"

bool PumpMessage() {
    g_scrollStep = 0;
    MSG msg{};
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) return true;
    const BOOL taken = GetMessageA(&msg, nullptr, 0, 0);
    if (taken == 0) return false;  // the quit message
    if (taken < 0) return true;    // nothing could be taken after all
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return true;
}
