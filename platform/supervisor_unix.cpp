// What the supervisor does on Linux and other Unix desktops. It chooses
// between X11 and the Wayland compositor's own protocols, for the window and
// the clipboard alike. On X11, before any thread starts, it prepares Xlib's
// locks, since the run's thread and the window's thread each use a connection
// of their own; then the display, opened once (with the process's handlers of
// X errors, which decide how a lost display ends the program) and checked for
// what the window needs: an X display is passed on to the clipboard's reader
// as its connection. On Wayland it connects the window to the compositor.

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

// What kept the run from a compositor that was named, for the line that says
// why the X display it fell back on would not do either.
std::string& why_not_wayland = *new std::string;

[[noreturn]] void refuse(const std::string& why)
{
    std::fprintf(stderr, "brantivo: %s\n", why.c_str());
    exit_process(failed_window_status);
}

// An X display that cannot be had, after a compositor that could not be used:
// the line names both, the Wayland display first.
[[noreturn]] void refuse_x_display(const window_options& options, const std::string& why)
{
    if (why_not_wayland.empty())
        refuse(why);
    if (!named_x_display(options.display_name))
        refuse(why_not_wayland + ", and no X display is there to fall back on (DISPLAY is not set)");
    refuse(why_not_wayland + ", and falling back on X11: " + why);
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
    const clipboard_system chosen = choose_clipboard_system(options.display_name, &why_not_wayland);
    if (chosen == clipboard_system::wayland)
        prepare_wayland_window();
    return chosen;
}

void prepare_display(const window_options& options)
{
    std::string why;
    if (clipboard_on_wayland()) {
        if (!connect_wayland_window(why))
            refuse(why);
        return;
    }
    XInitThreads();
    Display* display = open_x_display(options.display_name, why);
    if (!display)
        refuse_x_display(options, why);
    if (const std::string shortcoming = window_display_shortcoming(display); !shortcoming.empty())
        refuse(shortcoming);
    offer_start_up_display(display);
}

void run_chosen_window(const window_options& options)
{
    if (clipboard_on_wayland())
        run_wayland_window(options);
    run_window(options);
}
