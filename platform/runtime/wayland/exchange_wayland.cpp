// One exchange with the Wayland compositor: libwayland's way of reading from
// a connection that more than one piece of code may wait on (prepare, poll,
// read or cancel), with our own time limit on the wait.

#include "exchange_wayland.hpp"

#include <cerrno>
#include <poll.h>

bool exchange_with_compositor(wl_display* display, int timeout_ms)
{
    pollfd ready{wl_display_get_fd(display), begin_exchange(display), 0};
    if (ready.events == 0)
        return false;
    const int polled = poll(&ready, 1, timeout_ms);
    if (polled < 0 && errno != EINTR) {
        wl_display_cancel_read(display);
        return false;
    }
    return end_exchange(display, polled > 0 ? ready.revents : 0);
}

short begin_exchange(wl_display* display)
{
    // Events already queued must be dispatched before we may read more.
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0)
            return 0;
    }
    if (wl_display_flush(display) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(display);
            return 0;
        }
        // The socket is full: the rest goes once the compositor has read.
        return POLLIN | POLLOUT;
    }
    return POLLIN;
}

bool end_exchange(wl_display* display, short revents)
{
    if ((revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (wl_display_read_events(display) < 0)
            return false;
    } else {
        wl_display_cancel_read(display);
    }
    return wl_display_dispatch_pending(display) >= 0;
}
