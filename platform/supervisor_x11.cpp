// What the supervisor does on Linux and other Unix desktops: it prepares
// Xlib's locks, since the run's thread and the window's thread each use a
// connection of their own, and the process-wide handlers of X errors and lost
// connections, which decide how a lost display ends the program; and it
// chooses between X11 and the Wayland compositor's own protocols, for the
// window and the clipboard alike.

#include "supervisor_system.hpp"

#include "clipboard_backend.hpp"
#include "window_service.hpp"
#include "x11_errors.hpp"

#include <X11/Xlib.h>

namespace {

bool on_wayland = false;

} // namespace

void prepare_display_connections()
{
    XInitThreads();
    install_x_error_handlers();
}

// A display named with -display is an X display. Elsewhere a compositor that
// lets the clipboard through its data-control protocol (sway, KWin, labwc,
// Hyprland and the other wlroots desktops) gets Brantivo's own Wayland window
// too, and Brantivo needs no Xwayland there. One without (mutter) passes its
// clipboard on to an X11 window that has the focus: there the window and the
// clipboard are X11's, through Xwayland.
void choose_window_system(const char* display_name)
{
    on_wayland = !display_name && wayland_data_control_available();
    use_wayland_clipboard(on_wayland);
    if (on_wayland)
        open_wayland_window();
}

void run_chosen_window(int argc, char** argv)
{
    if (on_wayland)
        run_wayland_window(argc, argv);
    run_window(argc, argv);
}
