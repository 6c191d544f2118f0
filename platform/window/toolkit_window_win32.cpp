// The window's Win32 side: what the toolkit cannot do on Windows. Close
// requests and the keys that end or pause the program are taken in the
// window's procedure before the toolkit's own; the client area is held at the
// surface's size; the alert is a message box; and DISPLAY, which the toolkit
// would take for a display device's name, is taken out of the environment.

#include "toolkit_window.hpp"

#include "runtime/run_events.hpp"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The toolkit's window, and its own window procedure, which every message not
// taken here goes on to.
HWND toolkit_window = nullptr;
WNDPROC toolkit_procedure = nullptr;

// The outer size of the window around the held client area; zero while
// nothing is held.
LONG held_outer_width = 0;
LONG held_outer_height = 0;

bool control_down()
{
    return GetKeyState(VK_CONTROL) < 0;
}

// A key press, as the run sees it: Break (Ctrl+Pause arrives as VK_CANCEL) and
// Ctrl+Scroll Lock end the program; Pause and Ctrl+Num Lock hold the run until
// the next key, which every other key press is.
void take_key(WPARAM key)
{
    if (key == VK_CANCEL || (key == VK_SCROLL && control_down()))
        request_end();
    else if (key == VK_PAUSE || (key == VK_NUMLOCK && control_down()))
        request_pause();
    else
        note_key_press();
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CLOSE:
        // The close button, Alt+F4 and a window manager's close all come here.
        // The toolkit would destroy the window; the runtime ends the program in
        // order instead, with the window still in place.
        request_end();
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Held keys repeat; only the first press counts.
        if ((lparam & (1 << 30)) == 0)
            take_key(wparam);
        break;
    case WM_GETMINMAXINFO:
        // Windows keeps a captioned window wide enough for its caption and
        // buttons, which would hold a one-pixel client area far wider.
        if (held_outer_width > 0) {
            reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {held_outer_width, held_outer_height};
            return 0;
        }
        break;
    default:
        break;
    }
    return CallWindowProc(toolkit_procedure, window, message, wparam, lparam);
}

} // namespace

void forget_x_display_name()
{
    // freeglut reads the X display's name from DISPLAY, as it does on X11, and
    // on Windows hands it to CreateDC as the name of a display device; there
    // is no such device, and it says so on standard error at every start.
    // The variable is set for an X server (always under wine), and a Windows
    // program has no use for it. The -display option still reaches the
    // toolkit as given.
    _putenv("DISPLAY=");
}

// Windows takes a window's style at any time; hold_client_size sets it once
// the window is there.
void prepare_window_system(int, int) {}

void attach_window_system()
{
    // The toolkit does not hand out its window's handle; the current OpenGL
    // context's device context belongs to it.
    toolkit_window = WindowFromDC(wglGetCurrentDC());
    toolkit_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(toolkit_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(window_procedure)));
}

void wait_for_window_system(int timeout_ms)
{
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(timeout_ms), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void hold_client_size(int width, int height)
{
    // Without a sizing border and a maximise box the user cannot resize the
    // window; the runtime still resizes it through the toolkit.
    constexpr LONG_PTR sizing = WS_THICKFRAME | WS_MAXIMIZEBOX;
    const LONG_PTR style = GetWindowLongPtr(toolkit_window, GWL_STYLE);
    if (style & sizing) {
        SetWindowLongPtr(toolkit_window, GWL_STYLE, style & ~sizing);
        SetWindowPos(toolkit_window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtr(toolkit_window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtr(toolkit_window, GWL_EXSTYLE)));
    held_outer_width = outer.right - outer.left;
    held_outer_height = outer.bottom - outer.top;
}

void show_alert(std::string_view title, std::string_view text)
{
    // A message box waits for its button; on a thread of its own it leaves
    // the start-up to go on, as the runtime expects.
    std::thread([caption = std::string(title), message = std::string(text)] {
        MessageBoxA(nullptr, message.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    }).detach();
}
