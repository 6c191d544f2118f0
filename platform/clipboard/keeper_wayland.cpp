// The keeper on a compositor with the data-control protocol: it owns a
// data-control source with Brantivo's text for as long as nobody else sets the
// selection, so that the text stays pasteable after Brantivo has exited, for
// Wayland readers and, through the compositor's bridge, for Xwayland's. It
// writes to every reader's pipe from its one poll loop without blocking, so a
// reader that does not read holds up nobody but itself.

#include "data_control_wayland.hpp"
#include "keeper_channel.hpp"
#include "latin1.hpp"
#include "systems.hpp"

#include "runtime/wayland/exchange_wayland.hpp"

#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto connect_deadline = 1s;
// A reader that takes nothing for this long is dropped; the number of readers
// served at once is bounded too, so that no reader can use up our descriptors
// (the longest stalled gives way to a new one).
constexpr auto stall_limit = 10s;
constexpr std::size_t most_transfers = 64;

struct transfer {
    int fd;
    std::shared_ptr<const std::string> text; // the text as it was when asked for
    std::size_t sent = 0;
    steady::time_point last_progress;
};

struct keeper;

struct source {
    keeper* owner;
    wl_proxy* proxy = nullptr;
    std::shared_ptr<const std::string> text;
    // STRING is offered where the text fits ISO 8859-1, as X11 readers take
    // it through the compositor's bridge, and converted when first asked for.
    bool offers_string = false;
    std::shared_ptr<const std::string> as_string;
    bool cancelled = false;
};

// A pipe, known by the one inode that all its descriptors share, in this
// process and in any other it is passed to.
struct pipe_identity {
    dev_t device;
    ino_t inode;
};

struct keeper {
    int channel = -1; // -1 once Brantivo has ended
    data_control_connection connection;
    wl_proxy* device = nullptr;
    std::vector<std::unique_ptr<data_offer>> offers; // announced and not yet replaced
    data_offer* selection = nullptr;                 // the latest selection, when it is an offer
    std::vector<std::unique_ptr<source>> sources;
    std::vector<transfer> transfers;
    // While a take asks the selection for its text to learn whose it is: the
    // pipe it handed over, and which of our sources, if any, was asked to
    // write into it.
    std::optional<pipe_identity> probe;
    const source* probe_sent_to = nullptr;
};

// The types a keeper's source offers, the text's MIME types and STRING.
// Compositors' X11 bridges list text/plain;charset=utf-8 as UTF8_STRING and
// text/plain as TEXT, so those X11 names, offered too, would show twice in
// an X11 reader's TARGETS; the bridges take STRING by its own name.
constexpr const char* offered_types[] = {"text/plain;charset=utf-8", "text/plain", "STRING"};

// Readers are given the text under any of the names a reader may ask for,
// also those not offered.
bool is_text_type(const char* type)
{
    return std::any_of(std::begin(wayland_text_types), std::end(wayland_text_types),
                       [type](const char* text_type) { return strcasecmp(type, text_type) == 0; });
}

bool is_pipe(int fd, const pipe_identity& pipe)
{
    struct stat seen;
    return fstat(fd, &seen) == 0 && seen.st_dev == pipe.device && seen.st_ino == pipe.inode;
}

// Writes what the reader's pipe takes now; false once the transfer is over.
bool send_some(transfer& t)
{
    const std::string& text = *t.text;
    while (t.sent < text.size()) {
        const ssize_t written = write(t.fd, text.data() + t.sent, text.size() - t.sent);
        if (written > 0) {
            t.sent += static_cast<std::size_t>(written);
            t.last_progress = steady::now();
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        // EAGAIN: the pipe is full, wait for the reader; anything else
        // (EPIPE: the reader has gone) ends the transfer.
        return written < 0 && errno == EAGAIN;
    }
    return false;
}

void on_send(void* data, wl_proxy*, const char* type, int32_t fd)
{
    auto& from = *static_cast<source*>(data);
    keeper& k = *from.owner;
    if (k.probe && is_pipe(fd, *k.probe)) {
        // A take's own question, not a reader: nothing is written.
        k.probe_sent_to = &from;
        close(fd);
        return;
    }
    const bool as_string = strcasecmp(type, "STRING") == 0;
    if (as_string && from.offers_string && !from.as_string)
        from.as_string = latin1_of(from.text);
    if (!is_text_type(type) || (as_string && !from.as_string)) {
        close(fd);
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // A pipe with room for the whole text is served at once, however many
    // readers wait: a paste gets its text while others stall.
    transfer asked{fd, as_string ? from.as_string : from.text, 0, steady::now()};
    if (!send_some(asked)) {
        close(fd);
        return;
    }
    // At the bound, the reader that has taken nothing for the longest time
    // gives way, as on X11: readers that stall hold up nobody's paste.
    if (k.transfers.size() >= most_transfers) {
        const auto stalest = std::min_element(k.transfers.begin(), k.transfers.end(),
                                              [](const transfer& a, const transfer& b) {
                                                  return a.last_progress < b.last_progress;
                                              });
        close(stalest->fd);
        k.transfers.erase(stalest);
    }
    // Within the capacity reserved at the start: no allocation, which a
    // listener called from libwayland's C code could not let fail.
    k.transfers.push_back(std::move(asked));
}

void on_cancelled(void* data, wl_proxy*)
{
    // Another source is the selection now; ours is done.
    static_cast<source*>(data)->cancelled = true;
}

const data_source_listener source_listener{on_send, on_cancelled};

void on_data_offer(void* data, wl_proxy*, wl_proxy* proxy)
{
    take_offer(static_cast<keeper*>(data)->offers, proxy);
}

// Drops the offers the compositor has announced, but `kept`.
void drop_offers_but(keeper& k, wl_proxy* kept)
{
    std::erase_if(k.offers, [kept](const std::unique_ptr<data_offer>& o) {
        if (o->proxy == kept)
            return false;
        destroy_offer(o->proxy);
        return true;
    });
}

void on_selection(void* data, wl_proxy*, wl_proxy* proxy)
{
    auto& k = *static_cast<keeper*>(data);
    // Every other offer announced so far belongs to a selection that is gone.
    drop_offers_but(k, proxy);
    k.selection = k.offers.empty() || !proxy ? nullptr : k.offers.front().get();
}

void on_primary_selection(void* data, wl_proxy*, wl_proxy* proxy)
{
    auto& k = *static_cast<keeper*>(data);
    if (!proxy)
        return;
    std::erase_if(k.offers, [proxy](const std::unique_ptr<data_offer>& o) {
        if (o->proxy != proxy)
            return false;
        destroy_offer(o->proxy);
        return true;
    });
}

void on_finished(void* data, wl_proxy* device)
{
    // The seat is gone; the device can set no selection any more.
    auto& k = *static_cast<keeper*>(data);
    destroy_device(device);
    k.device = nullptr;
}

const data_device_listener device_listener{on_data_offer, on_selection, on_finished, on_primary_selection};

void connect_keeper(keeper& k, steady::time_point deadline)
{
    if (!connect_data_control(k.connection, deadline))
        return;
    k.device = get_data_device(k.connection);
    if (k.device)
        listen_to_device(k.device, &device_listener, &k);
}

// The compositor is gone, and with it the selection we kept; readers already
// served go on getting their text.
void lose_connection(keeper& k)
{
    for (const auto& o : k.offers)
        wl_proxy_destroy(o->proxy);
    k.offers.clear();
    k.selection = nullptr;
    for (const auto& s : k.sources)
        wl_proxy_destroy(s->proxy);
    k.sources.clear();
    if (k.device)
        wl_proxy_destroy(k.device);
    k.device = nullptr;
    disconnect_data_control(k.connection);
}

void drop_cancelled_sources(keeper& k)
{
    std::erase_if(k.sources, [](const std::unique_ptr<source>& s) {
        if (!s->cancelled)
            return false;
        destroy_source(s->proxy);
        return true;
    });
}

// Whether our source `ours` is the selection, once the compositor has
// announced the selection that followed set_selection: the selection's offer
// is asked for the text into a pipe of our own, and the compositor passes
// that on to the selection's source. Ours is the selection if and only if it
// has been asked to write into that pipe by the time the compositor has
// answered a round trip after the request. (The source of another program,
// asked instead, finds the pipe closed once the answer is in, as with any
// reader that leaves.) False too on the deadline, or when the connection
// fails.
bool selection_is(keeper& k, const source& ours, steady::time_point take_by)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    struct stat probe;
    if (fstat(ends[0], &probe) != 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    k.probe = pipe_identity{probe.st_dev, probe.st_ino};
    k.probe_sent_to = nullptr;
    // (libwayland sends a copy of the descriptor.)
    receive_offer(k.selection->proxy, offered_types[0], ends[1]);
    close(ends[1]);
    const bool answered = roundtrip_before(k.connection.display, take_by);
    close(ends[0]);
    k.probe.reset();
    return answered && k.probe_sent_to == &ours;
}

// Sets a source with the text as the selection. The text is in hand before
// the selection changes, so a failure leaves the previous text in place.
//
// Whether the compositor made our source the selection is learnt from the
// compositor itself, after a round trip that follows set_selection: a
// data-control device hears of every change of the selection, its own too,
// so the selection announced by then is ours if any is; our source is not
// cancelled; and the selection's offer, asked for its text, has the
// compositor ask our source (selection_is). A compositor that ignored the
// request, or another program that set a selection of the same types
// meanwhile, has another source asked. A source that did not become the
// selection is destroyed. (A compositor that answers only after the
// deadline may still have made it the selection; destroying it then empties
// the clipboard rather than bring the old text back, and the answer we gave,
// not owned, stays true.)
bool take_clipboard(keeper& k, std::string text, steady::time_point take_by)
{
    // A connection made anew counts into the time the answer may take.
    if (!k.connection.display)
        connect_keeper(k, take_by);
    if (!k.connection.display || !k.device)
        return false;
    auto taken = std::make_unique<source>();
    taken->owner = &k;
    taken->text = std::make_shared<const std::string>(std::move(text));
    taken->proxy = create_data_source(k.connection);
    if (!taken->proxy)
        return false;
    listen_to_source(taken->proxy, &source_listener, taken.get());
    taken->offers_string = fits_latin1(*taken->text);
    for (const char* type : offered_types) {
        if (taken->offers_string || strcasecmp(type, "STRING") != 0)
            offer_type(taken->proxy, type);
    }
    k.selection = nullptr;
    set_selection(k.device, taken->proxy);
    source& ours = *taken;
    k.sources.push_back(std::move(taken));
    const bool announced = roundtrip_before(k.connection.display, take_by);
    const bool owned = announced && !ours.cancelled && k.selection && selection_is(k, ours, take_by) &&
                       !ours.cancelled;
    if (wl_display_get_error(k.connection.display) != 0) {
        lose_connection(k);
        return false;
    }
    if (!owned)
        ours.cancelled = true;
    return owned;
}

// Brantivo has ended and nothing of ours is the selection any more: once the
// last reader has its text, we are done.
bool keeping_done(const keeper& k)
{
    return k.channel < 0 && k.sources.empty() && k.transfers.empty();
}

// What the keeper waits on: its readers, the compositor and Brantivo; in an
// array of fixed size, so that however many readers come, the loop needs no
// memory. The readers come first, in the order of k.transfers.
struct waits {
    std::array<pollfd, most_transfers + 2> fds;
    nfds_t count = 0;
    int display_at = -1;
    int channel_at = -1;

    // What the descriptor at `at` (-1: not waited on) woke with, if anything.
    short events_at(int at) const { return at >= 0 ? fds[at].revents : 0; }
    bool woke(int at) const { return events_at(at) != 0; }
};

waits what_to_wait_for(const keeper& k, bool reading, short display_events)
{
    waits w;
    for (const transfer& t : k.transfers)
        w.fds[w.count++] = {t.fd, POLLOUT, 0};
    if (reading) {
        w.display_at = static_cast<int>(w.count);
        w.fds[w.count++] = {wl_display_get_fd(k.connection.display), display_events, 0};
    }
    if (k.channel >= 0) {
        w.channel_at = static_cast<int>(w.count);
        w.fds[w.count++] = {k.channel, POLLIN, 0};
    }
    return w;
}

// Without readers the keeper waits for the compositor or Brantivo; with
// them, at most until the first of them stalls for good.
int until_first_stall(const keeper& k)
{
    int timeout = -1;
    for (const transfer& t : k.transfers) {
        const int until_stalled = milliseconds_until(t.last_progress + stall_limit) + 1;
        timeout = timeout < 0 ? until_stalled : std::min(timeout, until_stalled);
    }
    return timeout;
}

// Writes what each reader's pipe takes now, and drops the readers that have
// their text, have gone, or have stalled.
void serve_readers(keeper& k, const waits& w)
{
    const auto now = steady::now();
    for (std::size_t i = 0; i < k.transfers.size(); ++i) {
        transfer& t = k.transfers[i];
        const bool going = w.woke(static_cast<int>(i)) ? send_some(t) : t.sent < t.text->size();
        if (!going || now - t.last_progress >= stall_limit) {
            close(t.fd);
            t.fd = -1;
        }
    }
    std::erase_if(k.transfers, [](const transfer& t) { return t.fd < 0; });
}

} // namespace

void keep_wayland_clipboard(int channel)
{
    keeper k;
    k.channel = channel;
    k.transfers.reserve(most_transfers);
    // Connecting takes a moment, spent here while Brantivo starts rather than
    // when it writes.
    connect_keeper(k, steady::now() + connect_deadline);
    for (;;) {
        // Dispatches what has come from the compositor and gets ready to
        // read more.
        const short display_events = k.connection.display ? begin_exchange(k.connection.display) : 0;
        if (k.connection.display && display_events == 0)
            lose_connection(k);
        const bool reading = display_events != 0;
        drop_cancelled_sources(k);
        if (keeping_done(k))
            _exit(0);
        waits w = what_to_wait_for(k, reading, display_events);
        if (poll(w.fds.data(), w.count, until_first_stall(k)) < 0) {
            if (errno != EINTR && errno != EAGAIN)
                _exit(1);
            w = {};
        }
        // The readers first: reading the compositor's events may add more.
        serve_readers(k, w);
        if (reading && !end_exchange(k.connection.display, w.events_at(w.display_at)))
            lose_connection(k);
        if (w.woke(w.channel_at))
            serve_next_message(k.channel, [&k](std::string&& text, steady::time_point take_by) {
                return take_clipboard(k, std::move(text), take_by);
            });
    }
}
