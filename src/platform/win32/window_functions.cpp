// Window classes and windows: registration, creation, showing, destruction,
// client rectangles, dispatch and the default window procedure, the cursor.
#include <strings.h>

#include "platform/win32/sdl_backend.h"
#include "platform/win32/window_system.h"

using namespace win32;

namespace {

// The desktop is a window of its own that no procedure owns.
const HWND kDesktopWindow = HandleOf(0x10);

const WindowClass* FindClass(State& state, LPCSTR name) {
    for (const WindowClass& windowClass : state.classes) {
        // Class names compare without regard to case, as on Windows.
        if (strcasecmp(windowClass.name.c_str(), name) == 0) return &windowClass;
    }
    return nullptr;
}

}  // namespace

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName) return 0;
    State& state = GetState();
    Lock lock(state.mutex);
    if (FindClass(state, windowClass->lpszClassName)) return 0;
    state.classes.push_back(
        WindowClass{windowClass->lpszClassName, windowClass->style, windowClass->lpfnWndProc});
    // Atoms of registered classes live from 0xC000 up.
    return static_cast<ATOM>(0xC000 + state.classes.size() - 1);
}

HWND WINAPI CreateWindowExA(DWORD /*exStyle*/, LPCSTR className, LPCSTR windowName, DWORD /*style*/,
                            int x, int y, int width, int height, HWND /*parent*/, HMENU /*menu*/,
                            HINSTANCE /*instance*/, LPVOID /*param*/) {
    if (!className || width < 0 || height < 0) return nullptr;
    HWND handle = nullptr;
    {
        State& state = GetState();
        Lock lock(state.mutex);
        const WindowClass* windowClass = FindClass(state, className);
        if (!windowClass || !EnsureBackend(state)) return nullptr;
        Window window;
        window.procedure = windowClass->procedure;
        window.title = windowName ? windowName : "";
        window.x = x;
        window.y = y;
        window.width = width;
        window.height = height;
        window.owner = CurrentQueueHandle(state);
        window.creationOrder = state.nextCreationOrder++;
        if (state.backend == BackendKind::Sdl && !sdl::CreateSdlWindow(window)) return nullptr;
        handle = HandleOf(state.nextHandle);
        state.nextHandle += 4;
        state.windows.emplace(KeyOf(handle), std::move(window));
    }
    // WM_CREATE returning -1 refuses the window.
    if (SendToWindow(handle, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    return handle;
}

BOOL WINAPI ShowWindow(HWND handle, int showCommand) {
    bool wasVisible = false;
    bool activate = false;
    {
        State& state = GetState();
        Lock lock(state.mutex);
        Window* window = FindWindow(state, handle);
        if (!window || window->destroying) return FALSE;
        wasVisible = window->visible;
        window->visible = showCommand != SW_HIDE;
        if (state.backend == BackendKind::Sdl) sdl::ShowSdlWindow(*window, window->visible);
        activate = window->visible && !window->activatedOnce;
        if (activate) window->activatedOnce = true;
    }
    if (activate) {
        // The first show activates the window, as Windows does for a new top-level
        // window (the SDL backend also reports focus changes later as they happen).
        const WORD minimised = showCommand == SW_SHOWMINIMIZED ? 1 : 0;
        SendToWindow(handle, WM_SHOWWINDOW, TRUE, 0);
        SendToWindow(handle, WM_ACTIVATEAPP, TRUE, 0);
        SendToWindow(handle, WM_ACTIVATE, (WPARAM(minimised) << 16) | WPARAM(WA_ACTIVE), 0);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND handle) {
    // Nothing is drawn through paint messages here, so there is never an update
    // region to send WM_PAINT for.
    State& state = GetState();
    Lock lock(state.mutex);
    Window* window = FindWindow(state, handle);
    return window && !window->destroying ? TRUE : FALSE;
}

BOOL WINAPI DestroyWindow(HWND handle) {
    {
        State& state = GetState();
        Lock lock(state.mutex);
        Window* window = FindWindow(state, handle);
        if (!window || window->destroying) return FALSE;
        window->destroying = true;
        if (state.backend == BackendKind::Sdl) sdl::DestroySdlWindow(*window);
        if (state.repeatWindow == handle) state.repeatKey = 0;
    }
    SendToWindow(handle, WM_DESTROY, 0, 0);
    SendToWindow(handle, WM_NCDESTROY, 0, 0);
    State& state = GetState();
    Lock lock(state.mutex);
    state.windows.erase(KeyOf(handle));
    return TRUE;
}

HWND WINAPI GetDesktopWindow() {
    return kDesktopWindow;
}

BOOL WINAPI GetClientRect(HWND handle, RECT* rect) {
    if (!rect) return FALSE;
    State& state = GetState();
    Lock lock(state.mutex);
    if (handle == kDesktopWindow) {
        if (!EnsureBackend(state)) return FALSE;
        *rect = state.backend == BackendKind::Sdl ? sdl::DesktopRect() : state.headlessDesktop;
        return TRUE;
    }
    Window* window = FindWindow(state, handle);
    if (!window || window->destroying) return FALSE;
    if (state.backend == BackendKind::Sdl) {
        sdl::ClientRect(*window, rect);
    } else {
        *rect = RECT{0, 0, window->width, window->height};
    }
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    return SendToWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(handle);
            return 0;
        case WM_SETCURSOR:
            // No class has a cursor here, so the cursor is left as it is; in the client
            // area that ends the processing.
            return LOWORD(static_cast<unsigned long long>(lParam)) == HTCLIENT ? TRUE : FALSE;
        default:
            return 0;
    }
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    // The cursor stays hidden over the window whatever is set: no cursor shapes
    // exist on this platform.
    State& state = GetState();
    Lock lock(state.mutex);
    HCURSOR previous = state.cursor;
    state.cursor = cursor;
    return previous;
}

BOOL WINAPI GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    State& state = GetState();
    Lock lock(state.mutex);
    if (state.backend == BackendKind::Sdl && state.backendStarted) {
        *point = sdl::CursorPosition(state);
    } else {
        *point = POINT{0, 0};
    }
    return TRUE;
}
