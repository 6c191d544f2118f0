// What the supervisor does on Linux and other Unix desktops: it chooses
// between X11 and the Wayland compositor's own protocols, for the window and
// the clipboard alike, and hands the clipboard the X display it opened and
// checked. On X11 it first prepares Xlib's locks, since the run's thread and
// the window's thread each use a connection of their own.

#include "supervisor_system.hpp"

#include "clipboard/start_and_end.hpp"
#include "runtime/ending.hpp"
#include "runtime/errors.hpp"
#include "runtime/wayland/connect_wayland.hpp"
#include "runtime/x11/display_x11.hpp"
#include "window/display_needs_x11.hpp"
#include "window/options.hpp"
#include "window/start_and_render.hpp"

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
// Xwayland, which is the X display wherever a compositor is named.
window_system choose_window_system(const window_options& options)
{
    if (!options.display_name && compositor_offers_data_control(&why_not_wayland)) {
        prepare_wayland_window();
        return window_system::wayland;
    }
    return compositor_name().empty() ? window_system::x11 : window_system::xwayland;
}

void prepare_display(const window_options& options, window_system system)
{
    std::string why;
    if (system == window_system::wayland) {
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
    use_x_display_for_reads(display);
}

void run_window_on(window_system system, const window_options& options)
{
    if (system == window_system::wayland)
        run_wayland_window(options);
    run_window(options);
}
