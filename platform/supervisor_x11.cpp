// What the supervisor does on Linux and other Unix desktops. It chooses
// between X11 and the Wayland compositor's own protocols, for the window and
// the clipboard alike. Before any thread starts it prepares Xlib's locks,
// since the run's thread and the window's thread each use a connection of
// their own; then the display, opened once (with the process's handlers of X
// errors, which decide how a lost display ends the program) and checked for
// what the window needs: an X display is passed on to the clipboard's reader
// as its connection.

#include "supervisor_system.hpp"

#include "clipboard/service.hpp"
#include "runtime/ending.hpp"
#include "runtime/errors.hpp"
#include "runtime/x11/display_x11.hpp"
#include "window/display_needs_x11.hpp"
#include "window/options.hpp"
#include "window/service.hpp"

#include <cstdio>
#include <string>

namespace {

bool on_wayland = false;

[[noreturn]] void refuse(const std::string& why)
{
    std::fprintf(stderr, "brantivo: %s\n", why.c_str());
    exit_process(failed_window_status);
}

} // namespace

// A display named with -display is an X display. Elsewhere a compositor that
// lets the clipboard through its data-control protocol (sway, KWin, labwc,
// phoc and the other wlroots desktops) gets Brantivo's own Wayland window
// too, and Brantivo opens no X connection there: it needs no Xwayland. One
// without (mutter, weston, cage) passes its clipboard on to an X11 window
// that has the focus: there the window and the clipboard are X11's, through
// Xwayland.
clipboard_system choose_window_system(const window_options& options)
{
    on_wayland = !options.display_name && wayland_data_control_available();
    if (!on_wayland)
        return clipboard_system::x11;
    prepare_wayland_window();
    return clipboard_system::wayland;
}

void prepare_display(const window_options& options)
{
    XInitThreads();
    std::string why;
    if (on_wayland) {
        if (!connect_wayland_window(why))
            refuse(why);
        return;
    }
    Display* display = open_x_display(options.display_name, why);
    if (!display)
        refuse(why);
    if (const std::string shortcoming = window_display_shortcoming(display); !shortcoming.empty())
        refuse(shortcoming);
    offer_start_up_display(display);
}

void run_chosen_window(const window_options& options)
{
    if (on_wayland)
        run_wayland_window(options);
    run_window(options);
}
