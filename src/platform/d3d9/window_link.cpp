/*
 * Forwards the device's window queries, finished frames and lifetime notices to Win32 and the
 * window layer.
 */
#include "platform/d3d9/window_link.h"

#include "platform/win32/present.h"

namespace d3d9 {

bool window_client_size(HWND window, UINT* width, UINT* height) {
    RECT rect{};
    // On failure width and height stay unwritten, so read them only after a true result.
    if (!window || !GetClientRect(window, &rect)) return false;
    *width = UINT(rect.right - rect.left);
    *height = UINT(rect.bottom - rect.top);
    return true;
}

void display_size(UINT* width, UINT* height) {
    // An empty desktop counts as a failure too, so the caller never gets a zero size.
    if (!window_client_size(GetDesktopWindow(), width, height) || *width == 0 || *height == 0) {
        *width = 1024;
        *height = 768;
    }
}

void hand_off_frame(HWND window, UINT width, UINT height, FrameWriter write, void* context) {
    // The window layer refuses only a malformed frame, which a back buffer never is.
    win32::PresentFrameWith(window, width, height, write, context);
}

void note_device_created() {
    win32::NoteDeviceCreated();
}
void note_device_released() {
    win32::NoteDeviceReleased();
}

}  // namespace d3d9
