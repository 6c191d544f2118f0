#pragma once

#include <wayland-client.h>

// One exchange with the Wayland compositor, for the services that talk to it.

// Sends what is queued for the compositor, then reads and dispatches what it
// sent, waiting for it up to timeout_ms (0: only what has arrived). False
// once the connection has failed; a wait that ran out is no failure.
bool exchange_with_compositor(wl_display* display, int timeout_ms);
