#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <string>

// The compositor that Brantivo's connections reach, for the services that
// talk to it: the one WAYLAND_DISPLAY names, looked up here alone.

// Connects to the compositor WAYLAND_DISPLAY names. On failure returns
// nullptr and says in `why`, in a few words on one line, what stood in the
// way: the display that could not be reached, or that only WAYLAND_SOCKET
// was given, or nothing (`why` empty) when no compositor is named at all.
// libwayland's own messages are kept for compositor_message() from the first
// call on: its first call comes while the process has one thread.
wl_display* connect_to_named_compositor(std::string& why);

// The name WAYLAND_DISPLAY gives the compositor, as it reads now (a program
// that moves between sessions, as a benchmark does, sets it anew), for
// connections and messages.
std::string compositor_name();

// Why the compositor did not answer a connection's first round trip, in a
// few words: it closed the connection (with its reason, where it gave one)
// or it kept silent.
std::string why_compositor_failed(wl_display* display);

// The last message libwayland had for us, on one line: a protocol error's
// interface, code and the compositor's own reason ("xdg_toplevel@11: error
// 2: ..."), or why a request could not be sent. Empty while there was none.
std::string compositor_message();

// Whether a request of `fixed_size` bytes besides one string of `length`
// bytes fits into one Wayland message; a larger one cannot be sent, and
// libwayland ends the connection for it.
bool fits_one_message(std::size_t fixed_size, std::size_t length);
