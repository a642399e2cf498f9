#include "platform/d3d9/window_link.h"

namespace d3d9 {

bool window_client_size(HWND, UINT*, UINT*) { return false; }

void display_size(UINT* width, UINT* height) {
  *width = 1024;
  *height = 768;
}

void hand_off_frame(HWND, const void*, UINT, UINT, UINT) {}

}  // namespace d3d9
