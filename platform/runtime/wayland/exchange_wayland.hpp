#pragma once

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <functional>

// One exchange with the Wayland compositor, for the services that talk to it,
// and the waits made of it.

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

// Dispatches the connection's events until `done` holds; false on the
// deadline or when the connection fails. Never blocks past the deadline, and
// once it has passed, what has already arrived still counts.
bool dispatch_until(wl_display* display, std::chrono::steady_clock::time_point deadline,
                    const std::function<bool()>& done);

// A round trip to the compositor, sent when made: done() once the compositor
// has handled every request sent before it and we have its answers. Its
// events come with the connection's dispatching, under whatever limits the
// caller keeps.
class roundtrip {
public:
    explicit roundtrip(wl_display* display);
    ~roundtrip();
    roundtrip(const roundtrip&) = delete;
    roundtrip& operator=(const roundtrip&) = delete;

    // False when the request could not be made.
    bool sent() const { return callback_ != nullptr; }
    bool done() const { return done_; }

private:
    static void on_done(void* data, wl_callback* callback, std::uint32_t);

    wl_callback* callback_;
    bool done_ = false;
};

// Waits until the compositor has handled every request sent so far and we
// have its answers; false on the deadline or a failed connection.
bool roundtrip_before(wl_display* display, std::chrono::steady_clock::time_point deadline);
