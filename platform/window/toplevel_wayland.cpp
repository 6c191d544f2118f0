// The window as the compositor's own Wayland window, on desktops whose
// compositor also lets the clipboard through its data-control protocol, so
// that Brantivo needs no Xwayland there: an xdg_toplevel captioned as the run
// sets it, with the launcher entry's app id, its size held at the frame's as
// the X11 window's is, so that tiling compositors (sway, Hyprland, river) let
// it float. Its pixels are the frames themselves (frames_wayland.cpp); the
// keys that end or pause the run come through the seat (keys_wayland.cpp);
// the compositor's close ends the run; a compositor that goes away ends it
// with the lost display's status (compositor_wayland.cpp). This file holds
// the one window and its loop.

#include "options.hpp"
#include "start_and_render.hpp"
#include "toplevel_wayland.hpp"

#include "runtime/errors.hpp"
#include "runtime/run_events.hpp"
#include "runtime/start_up_order.hpp"
#include "runtime/wayland/connect_wayland.hpp"
#include "runtime/wayland/exchange_wayland.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The launcher entry's name (brantivo.desktop), by which desktops find the
// window's name and icon.
constexpr const char* app_id = "brantivo";

wayland_window& the_window = *new wayland_window;

// Tells the compositor that the user may not resize the client area away from
// width x height; taken with the next commit.
void hold_client_size(int width, int height)
{
    xdg_toplevel_set_min_size(the_window.toplevel, width, height);
    xdg_toplevel_set_max_size(the_window.toplevel, width, height);
}

// Shows the frame. The first buffer maps the window: the launcher's token
// activates it then, and -iconic minimises it.
void show_frame(wayland_window& window)
{
    if (!commit_frame(window) || window.mapped)
        return;
    window.mapped = true;
    if (window.activation && !window.activation_token.empty())
        xdg_activation_v1_activate(window.activation, window.activation_token.c_str(), window.surface);
    if (window.starts_minimised)
        xdg_toplevel_set_minimized(window.toplevel);
}

// The compositor's first configure lets the window have its first buffer;
// the ones after only need their acknowledgement committed. The size it
// suggests is left aside: the window's size is the frame's, as the run asks
// for it.
void on_surface_configure(void* data, xdg_surface* configured_surface, std::uint32_t serial)
{
    auto& window = *static_cast<wayland_window*>(data);
    xdg_surface_ack_configure(configured_surface, serial);
    if (window.mapped) {
        wl_surface_commit(window.surface);
        return;
    }
    window.configured = true;
    show_frame(window);
}

const xdg_surface_listener surface_listener{on_surface_configure};

void on_toplevel_configure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*)
{
}

// The close button, Alt+F4 where the compositor takes it, a window list's
// close: the run ends in order, with the window still in place.
void on_toplevel_close(void*, xdg_toplevel*)
{
    request_end();
}

void on_configure_bounds(void*, xdg_toplevel*, std::int32_t, std::int32_t)
{
}

void on_wm_capabilities(void*, xdg_toplevel*, wl_array*)
{
}

const xdg_toplevel_listener toplevel_listener{on_toplevel_configure, on_toplevel_close, on_configure_bounds,
                                              on_wm_capabilities};

// Everything the compositor reads when it first takes the window on, whether
// to let it float above all, is set before the first commit.
void create_window(wayland_window& window)
{
    window.surface = wl_compositor_create_surface(window.compositor);
    window.shell_surface = xdg_wm_base_get_xdg_surface(window.wm_base, window.surface);
    xdg_surface_add_listener(window.shell_surface, &surface_listener, &window);
    window.toplevel = xdg_surface_get_toplevel(window.shell_surface);
    xdg_toplevel_add_listener(window.toplevel, &toplevel_listener, &window);
    xdg_toplevel_set_title(window.toplevel, title_for_new_window().c_str());
    xdg_toplevel_set_app_id(window.toplevel, app_id);
    hold_client_size(default_screen_width, default_screen_height);
    window.view.held_width = default_screen_width;
    window.view.held_height = default_screen_height;
    // The compositor's own title bar and close button where it offers them
    // (KWin, labwc); elsewhere the window has none, or those the compositor
    // draws anyway (sway's).
    if (window.decorations) {
        zxdg_toplevel_decoration_v1* decoration =
            zxdg_decoration_manager_v1_get_toplevel_decoration(window.decorations, window.toplevel);
        zxdg_toplevel_decoration_v1_set_mode(decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    wl_surface_commit(window.surface);
}

const window_calls compositor_window_calls{
    [](int timeout_ms) {
        if (!exchange_with_compositor(the_window.display, timeout_ms))
            lose_compositor(the_window);
        return true;
    },
    [](const char* title) { xdg_toplevel_set_title(the_window.toplevel, title); },
    hold_client_size,
    nullptr,
    [] {
        if (the_window.configured)
            show_frame(the_window);
    },
};

} // namespace

// A launcher hands the window its activation token in the environment, for
// this process alone: it is taken out there, so that no process started
// after (the clipboard's keeper) takes it along. A token too long for one
// message to the compositor cannot be sent, and is dropped: the window is
// shown without it.
void prepare_wayland_window()
{
    const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
    // The activation request carries the surface besides the token.
    if (token && fits_one_message(sizeof(std::uint32_t), std::string_view(token).size()))
        the_window.activation_token = token;
    unsetenv("XDG_ACTIVATION_TOKEN");
}

bool connect_wayland_window(std::string& why)
{
    return connect_to_compositor(the_window, why);
}

void run_wayland_window(const window_options& options)
{
    the_window.starts_minimised = options.iconic;
    wait_until_window_may_start();
    if (!load_keys(the_window)) {
        std::fprintf(stderr, "%s: cannot load xkbcommon, which reads the keyboard\n", options.program_name.c_str());
        end_for_failed_window();
    }
    create_window(the_window);
    note_window_up();
    run_window_loop(the_window.view, compositor_window_calls);
}
