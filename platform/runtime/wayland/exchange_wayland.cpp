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
        if (errno == EAGAIN) {
            // The socket is full: the rest goes once the compositor has read.
            return POLLIN | POLLOUT;
        }
        if (errno != EPIPE) {
            wl_display_cancel_read(display);
            return 0;
        }
        // A compositor that closed the connection may have said why before:
        // its error is still there to read.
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

bool dispatch_until(wl_display* display, std::chrono::steady_clock::time_point deadline,
                    const std::function<bool()>& done)
{
    for (;;) {
        if (wl_display_dispatch_pending(display) < 0)
            return false;
        if (done())
            return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int left_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        if (!exchange_with_compositor(display, left_ms))
            return false;
        if (left_ms == 0)
            return done();
    }
}

roundtrip::roundtrip(wl_display* display)
    : callback_(wl_display_sync(display))
{
    static const wl_callback_listener listener{on_done};
    if (callback_)
        wl_callback_add_listener(callback_, &listener, this);
}

roundtrip::~roundtrip()
{
    if (callback_)
        wl_callback_destroy(callback_);
}

void roundtrip::on_done(void* data, wl_callback*, std::uint32_t)
{
    static_cast<roundtrip*>(data)->done_ = true;
}

bool roundtrip_before(wl_display* display, std::chrono::steady_clock::time_point deadline)
{
    const roundtrip trip(display);
    return trip.sent() && dispatch_until(display, deadline, [&trip] { return trip.done(); });
}
