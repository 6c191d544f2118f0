#pragma once

#include <wayland-client.h>

// One exchange with the Wayland compositor, for the services that talk to it.

// Sends what is queued for the compositor, then reads and dispatches what it
// sent, waiting for it up to timeout_ms (0: only what has arrived). False
// once the connection has failed; a wait that ran out is no failure.
bool exchange_with_compositor(wl_display* display, int timeout_ms);

// The same exchange in two halves, for a loop that waits on the compositor
// among other descriptors. begin_exchange dispatches what has arrived, sends
// what is queued and gives the events to poll the connection's descriptor
// for (0 once the connection has failed); end_exchange then takes what the
// poll saw on it (0: nothing, or no poll), reads and dispatches; false once
// the connection has failed. Every begin_exchange that gave events needs its
// end_exchange before the connection is used again.
short begin_exchange(wl_display* display);
bool end_exchange(wl_display* display, short revents);
