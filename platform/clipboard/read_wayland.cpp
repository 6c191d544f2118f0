// Reading the clipboard through the compositor's data-control protocol. The
// text comes through a pipe from the program that owns the selection, read
// under the same limits as an X11 owner (read_limits.hpp); a refusal, an
// offer without text, a failed connection or a silent compositor all read as
// the empty text. Reads come from the run's thread alone.

#include "arriving_text.hpp"
#include "data_control_wayland.hpp"
#include "read_limits.hpp"
#include "start_and_end.hpp"
#include "systems.hpp"

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

// How long connecting may wait for the compositor's globals.
constexpr auto connect_deadline = std::chrono::seconds(1);

data_control_connection the_connection;

// The first text type in order of preference that the offer has.
const char* text_type_of(const data_offer& selected)
{
    for (const char* wanted : wayland_text_types) {
        if (std::any_of(selected.types.begin(), selected.types.end(),
                        [wanted](const std::string& type) { return strcasecmp(type.c_str(), wanted) == 0; }))
            return wanted;
    }
    return nullptr;
}

// The owner's answer from the pipe: up to its end or its first zero byte,
// whichever comes first. False when the owner breaks the limits, or sends
// more than there is memory for.
bool read_answer(int from, std::string& text)
{
    read_limits limits;
    arriving_text arriving;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got > 0) {
            const auto size = static_cast<std::size_t>(got);
            if (!limits.add(size) || !arriving.add({buffer, size}))
                return false;
            if (arriving.ended())
                return arriving.take(text);
            continue;
        }
        if (got == 0)
            return arriving.take(text);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return false;
        const int wait = limits.wait_ms();
        if (wait == 0)
            return false;
        pollfd ready{from, POLLIN, 0};
        if (poll(&ready, 1, wait) < 0 && errno != EINTR)
            return false;
    }
}

// Dispatches the compositor's events until `done` holds, under the limits of
// a read: the compositor is held to them as an owner is. False when they
// give up or the connection fails.
bool dispatch_within(read_limits& limits, const std::function<bool()>& done)
{
    for (;;) {
        const int wait = limits.wait_ms();
        if (wait == 0)
            return false;
        if (dispatch_until(the_connection.display, steady::now() + std::chrono::milliseconds(wait), done))
            return true;
        if (wl_display_get_error(the_connection.display) != 0)
            return false;
    }
}

// Asks the selection's owner for the text in `type` and reads it. `answered`
// tells whether the compositor took the request in time.
bool receive_text_as(const data_offer& selected, const char* type, std::string& text, bool& answered)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    // Only our end is non-blocking: the owner writes the way it likes.
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    receive_offer(selected.proxy, type, ends[1]);
    // The request carries a copy of the write end; ours must go, or the
    // owner's end of the text never shows.
    read_limits limits;
    const roundtrip trip(the_connection.display);
    answered = trip.sent() && dispatch_within(limits, [&trip] { return trip.done(); });
    close(ends[1]);
    const bool received = answered && read_answer(ends[0], text);
    close(ends[0]);
    return received;
}

std::string read_selection()
{
    selection_watch watch;
    wl_proxy* device = watch_selection(the_connection, watch);
    if (!device)
        return {};
    // The compositor announces the selection while it makes the device: an
    // offer with the types it can be had in, or none, but KWin 5 announces
    // nothing when the clipboard is empty. Once a round trip sent after the
    // device is back, no announcement means no selection, rather than a
    // compositor that has not got there yet. (The round trip goes before the
    // connection may be dropped below.)
    std::string text;
    read_limits limits;
    bool answered = false;
    {
        const roundtrip made(the_connection.display);
        answered = made.sent() && dispatch_within(limits, [&watch, &made] {
            return watch.announced || watch.finished || made.done();
        });
    }
    bool healthy = answered;
    const data_offer* selected = answered ? selected_offer(watch) : nullptr;
    const char* type = selected ? text_type_of(*selected) : nullptr;
    if (type && !receive_text_as(*selected, type, text, healthy))
        text.clear();
    end_selection_watch(device, watch);
    if (!healthy || wl_display_flush(the_connection.display) < 0) {
        // A compositor that failed us once gets a new connection next time;
        // late answers on the old one cannot be taken for new ones.
        disconnect_data_control(the_connection);
    }
    return text;
}

} // namespace

// The connection is made where the supervisor chooses the window system,
// before any thread exists, and made anew by the read after one that dropped
// it.
bool compositor_offers_data_control(std::string* why)
{
    return connect_data_control(the_connection, steady::now() + connect_deadline, why);
}

std::string read_wayland_clipboard()
{
    if (!the_connection.display && !compositor_offers_data_control())
        return {};
    return read_selection();
}
