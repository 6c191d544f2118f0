#pragma once

// The compositor's own window on Wayland, as its parts see it: its whole
// state in one struct, which each part is handed, and the calls between the
// parts. The parts, one idea each: the connection and the compositor's
// globals (compositor_wayland.cpp), the keys (keys_wayland.cpp), the frames
// in shared-memory buffers (frames_wayland.cpp), and the toplevel with its
// loop (toplevel_wayland.cpp), which owns the one window.

#include "window_loop.hpp"
#include "xkbcommon.hpp"

#include "xdg-activation-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <string>

// Everything here is the main thread's: the connection is made at start-up,
// before any other thread exists, and used by the window's loop alone.
struct wayland_window {
    // The connection and the globals the window binds.
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wm_base = nullptr;
    wl_seat* seat = nullptr;
    zxdg_decoration_manager_v1* decorations = nullptr;
    xdg_activation_v1* activation = nullptr;
    // The token a launcher handed over, for the window's activation.
    std::string activation_token;

    // The toplevel. It is set up once the compositor's first configure is
    // acknowledged and the first buffer committed (mapped).
    wl_surface* surface = nullptr;
    xdg_surface* shell_surface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    bool configured = false;
    bool mapped = false;
    bool starts_minimised = false;
    // The frame shown and the client size the window is held at.
    window_view view;

    // The keys: xkbcommon once loaded, the key map's state once one came.
    // A key map that comes before xkbcommon is loaded waits in its text.
    const xkbcommon_calls* keys = nullptr;
    xkb_context* key_context = nullptr;
    xkb_state* key_state = nullptr;
    std::string waiting_key_map;
    wl_keyboard* keyboard = nullptr;
};

// compositor_wayland.cpp: connects to the compositor and binds the globals
// the window needs, or says in `why`, on one line, what stands in the way.
bool connect_to_compositor(wayland_window& window, std::string& why);
// The compositor has closed the connection, or refused a request and closed
// it: before the window is set up, a refused window is a failed window; after,
// the display is lost. Says why in one line where the compositor said why.
[[noreturn]] void lose_compositor(const wayland_window& window);

// keys_wayland.cpp: follows the seat's keyboard from now on; its keys end,
// pause and resume the run as on X11.
void listen_to_seat(wayland_window& window);
// Loads xkbcommon for the keys, and reads a key map that came before; false
// when it cannot be loaded.
bool load_keys(wayland_window& window);

// frames_wayland.cpp: commits the frame shown (the default screen's black
// before the first) in a new buffer of its own size; false when no memory
// can be had for it, and the window keeps what it shows.
bool commit_frame(wayland_window& window);
