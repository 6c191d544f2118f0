// The keeper on X11: it owns the CLIPBOARD selection with Brantivo's text for
// as long as nobody else takes it, so that the text stays pasteable after
// Brantivo has exited, and serves every requestor, in each text target the
// text can be had in, large answers by INCR.

#include "keeper_channel.hpp"
#include "latin1.hpp"
#include "selection_x11.hpp"
#include "systems.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <new>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Pieces of an incremental (INCR) answer: small enough to keep the server's
// copy modest, big enough that a 20 MB text takes a few dozen round trips.
constexpr std::size_t incr_piece = 1 << 20;

// What one requestor can make us do is bounded: the pairs of one MULTIPLE
// request (real clients ask for a handful), and the INCR transfers under way
// at once (the oldest is dropped for a new one).
constexpr long most_multiple_pairs = 64;
constexpr std::size_t most_transfers = 64;

struct incr_transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::shared_ptr<const std::string> text; // the text as it was when asked for
    std::size_t sent = 0;
};

// The keeper's connection is opened on a thread of its own: XOpenDisplay
// waits for the server's answer without a limit, and a server that does not
// answer must hold up neither a take past its time nor the keeper's reading
// of Brantivo's messages. The keeper uses the connection only once the
// thread is done with it.
struct connection_attempt {
    std::atomic<Display*> display{nullptr};
    int over = -1; // the reading end of a pipe whose writing end closes when the attempt is over
};

struct keeper {
    int channel = -1; // -1 once Brantivo has ended
    Display* display = nullptr;
    std::shared_ptr<connection_attempt> connecting; // while a connection is being opened
    Window window = None;
    atoms atom{};
    std::size_t largest_property = 0;
    std::shared_ptr<const std::string> text; // set while we own the clipboard
    // The text as STRING carries it, worked out when first asked for: the
    // same bytes when they are ASCII, null when the text does not fit.
    std::shared_ptr<const std::string> as_string;
    bool as_string_known = false;
    Time owned_since = CurrentTime;
    unsigned stamps_asked = 0; // property changes on our window not yet reported
    std::vector<incr_transfer> transfers;
};

int ignore_x_error(Display*, XErrorEvent*)
{
    // A requestor may destroy its window while we answer it; that is its
    // business, not a reason to stop serving.
    return 0;
}

int end_keeper_quietly(Display*)
{
    // The server is gone, and with it the clipboard we kept.
    _exit(0);
}

// Starts opening the connection, unless it is open or being opened.
void start_connecting(keeper& k)
{
    if (k.display || k.connecting)
        return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    try {
        auto attempt = std::make_shared<connection_attempt>();
        attempt->over = ends[0];
        std::thread([attempt, signal = ends[1]] {
            attempt->display.store(open_clipboard_display(), std::memory_order_release);
            close(signal);
        }).detach();
        k.connecting = std::move(attempt);
    } catch (const std::exception&) {
        // No memory or no thread: no connection this time.
        close(ends[0]);
        close(ends[1]);
    }
}

void set_up_connection(keeper& k)
{
    // The keeper is a process of its own, whose errors mean other things than
    // Brantivo's: its handlers replace those the connection came with.
    XSetErrorHandler(ignore_x_error);
    XSetIOErrorHandler(end_keeper_quietly);
    k.atom = intern_atoms(k.display);
    k.window = create_hidden_window(k.display);
    // An answer bigger than one request must go by INCR (ChangeProperty's own
    // header takes 24 bytes of the request, BIG-REQUESTS 4 more).
    long units = XExtendedMaxRequestSize(k.display);
    if (units == 0)
        units = XMaxRequestSize(k.display);
    k.largest_property = static_cast<std::size_t>(units) * 4 - 32;
}

// Whether the connection is open, taking it over from its attempt once that
// is over, which is waited for until `deadline`. An attempt that failed is
// over too; the next take starts another.
bool connection_open_by(keeper& k, steady::time_point deadline)
{
    if (k.display || !k.connecting)
        return k.display != nullptr;
    pollfd over{k.connecting->over, POLLIN, 0};
    int ready;
    while ((ready = poll(&over, 1, milliseconds_until(deadline))) < 0 && errno == EINTR) {
    }
    if (ready <= 0)
        return false;
    k.display = k.connecting->display.load(std::memory_order_acquire);
    close(k.connecting->over);
    k.connecting.reset();
    if (k.display)
        set_up_connection(k);
    return k.display != nullptr;
}

// Transfers under way go on with the text they were asked for.
void set_text(keeper& k, std::shared_ptr<const std::string> text, Time since)
{
    k.text = std::move(text);
    k.as_string.reset();
    k.as_string_known = false;
    k.owned_since = since;
}

// Another client owns the clipboard now: what we kept is obsolete, and its
// transfers under way end. The connection stays for the next text, so that
// taking the clipboard never waits for a new one.
void forget_text(keeper& k)
{
    set_text(k, nullptr, CurrentTime);
    k.transfers.clear();
}

// ICCCM asks owners not to claim a selection at CurrentTime: the time of a
// property change on our own window is a real server time stamp. Its report
// also tells that the server has carried out every request we sent before it.
void ask_server_time(keeper& k)
{
    XChangeProperty(k.display, k.window, k.atom.transfer, XA_STRING, 8, PropModeAppend, nullptr, 0);
    ++k.stamps_asked;
}

bool is_time_stamp(const keeper& k, const XEvent& e)
{
    return e.type == PropertyNotify && e.xproperty.window == k.window && e.xproperty.atom == k.atom.transfer &&
           e.xproperty.state == PropertyNewValue;
}

// Waits until the report of the latest change asked for, passing over those
// of earlier ones (which a server late for an earlier take still sends).
bool server_time_before(keeper& k, steady::time_point deadline, Time& now)
{
    XEvent event;
    auto stamp = [&k](const XEvent& e) { return is_time_stamp(k, e); };
    do {
        if (!wait_for_event(k.display, event, deadline, stamp))
            return false;
    } while (--k.stamps_asked > 0);
    now = event.xproperty.time;
    return true;
}

// The text is in hand before the clipboard changes hands, so a failure here
// leaves the previous owner's text in place. Brantivo goes by the answer,
// which comes by `take_by`: a server that has not opened our connection or
// given its time stamp by then is never asked to give us the clipboard (the
// connection goes on opening, for the next text). One that has, and then does
// not confirm in time, has our claim already and carries it out when it goes
// on: the clipboard is ours then, and the answer says so.
bool take_clipboard(keeper& k, std::string text, steady::time_point take_by)
{
    start_connecting(k);
    if (!connection_open_by(k, take_by))
        return false;
    Time now;
    ask_server_time(k);
    if (!server_time_before(k, take_by, now))
        return false;
    auto taken = std::make_shared<const std::string>(std::move(text));
    XSetSelectionOwner(k.display, k.atom.clipboard, k.window, now);
    Time confirmed;
    ask_server_time(k);
    if (server_time_before(k, take_by, confirmed) && XGetSelectionOwner(k.display, k.atom.clipboard) != k.window)
        return false;
    set_text(k, std::move(taken), now);
    return true;
}

// The text in ISO 8859-1, for STRING; null when it does not fit, or there
// is no memory to convert it.
const std::shared_ptr<const std::string>& text_as_string(keeper& k)
{
    if (!k.as_string_known) {
        k.as_string = latin1_of(k.text);
        k.as_string_known = true;
    }
    return k.as_string;
}

// Whether the text is ASCII, the same bytes in whatever encoding a reader
// takes text/plain for: its ISO 8859-1 form is then the text itself.
bool text_is_ascii(keeper& k)
{
    return text_as_string(k) == k.text;
}

// The targets the text is served in, best first, as TARGETS lists them (with
// `with_text`, TEXT too) and SAVE_TARGETS names them: the UTF-8 ones always,
// text/plain where the text is ASCII, STRING where it fits ISO 8859-1.
struct target_list {
    std::array<Atom, 9> items;
    int count = 0;
    void add(Atom target) { items[static_cast<std::size_t>(count++)] = target; }
};

void add_text_targets(keeper& k, target_list& list, bool with_text)
{
    list.add(k.atom.utf8_string);
    list.add(k.atom.text_plain_utf8);
    if (with_text)
        list.add(k.atom.text);
    if (text_is_ascii(k))
        list.add(k.atom.text_plain);
    if (text_as_string(k))
        list.add(XA_STRING);
}

void put_text(keeper& k, Window requestor, Atom property, Atom type, const std::shared_ptr<const std::string>& served)
{
    const std::string& text = *served;
    if (text.size() <= k.largest_property) {
        XChangeProperty(k.display, requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        return;
    }
    // Too big for one request: announce the size with INCR and send pieces
    // each time the requestor deletes the property. We must hear those
    // deletions before the announcement can be taken.
    XSelectInput(k.display, requestor, PropertyChangeMask);
    const long size = static_cast<long>(text.size());
    XChangeProperty(k.display, requestor, property, k.atom.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    if (k.transfers.size() == most_transfers)
        k.transfers.erase(k.transfers.begin());
    k.transfers.push_back({requestor, property, type, served});
}

bool convert_one(keeper& k, Window requestor, Atom target, Atom property);

// MULTIPLE: the requestor's property holds pairs of (target, property); each
// is converted in turn, and a pair that cannot be has its property replaced
// by None.
bool convert_multiple(keeper& k, Window requestor, Atom property)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(k.display, requestor, property, 0, 2 * most_multiple_pairs, False, k.atom.atom_pair,
                           &type, &format, &count, &after, &data) != Success)
        return false;
    const std::unique_ptr<unsigned char, int (*)(void*)> held(data, XFree);
    std::vector<Atom> pairs;
    if (data && type == k.atom.atom_pair && format == 32 && after == 0) {
        const Atom* items = reinterpret_cast<const Atom*>(data);
        pairs.assign(items, items + count - count % 2);
    }
    if (pairs.empty())
        return false;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        if (pairs[i] == k.atom.multiple || !convert_one(k, requestor, pairs[i], pairs[i + 1]))
            pairs[i + 1] = None;
    }
    XChangeProperty(k.display, requestor, property, k.atom.atom_pair, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
    return true;
}

bool convert_one(keeper& k, Window requestor, Atom target, Atom property)
{
    const atoms& a = k.atom;
    if (property == None)
        return false;
    if (target == a.targets) {
        target_list offered;
        for (const Atom own : {a.targets, a.timestamp, a.multiple, a.save_targets})
            offered.add(own);
        add_text_targets(k, offered, true);
        XChangeProperty(k.display, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered.items.data()), offered.count);
        return true;
    }
    if (target == a.timestamp) {
        const long since = static_cast<long>(k.owned_since);
        XChangeProperty(k.display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&since), 1);
        return true;
    }
    if (target == a.save_targets) {
        // A side-effect target with nothing to do: answered with an empty
        // property of type NULL, as ICCCM has side-effect targets answer.
        XChangeProperty(k.display, requestor, property, a.null, 32, PropModeReplace, nullptr, 0);
        return true;
    }
    if (target == a.multiple)
        return convert_multiple(k, requestor, property);
    if (target == XA_STRING) {
        if (!text_as_string(k))
            return false;
        put_text(k, requestor, property, XA_STRING, text_as_string(k));
        return true;
    }
    if (target == a.text_plain) {
        if (!text_is_ascii(k))
            return false;
        put_text(k, requestor, property, a.text_plain, k.text);
        return true;
    }
    if (target == a.text_plain_utf8) {
        put_text(k, requestor, property, a.text_plain_utf8, k.text);
        return true;
    }
    if (target == a.utf8_string || target == a.text) {
        // TEXT lets the owner choose the encoding, which the answer's type
        // names; desktops on X11 use UTF-8.
        put_text(k, requestor, property, a.utf8_string, k.text);
        return true;
    }
    return false;
}

void answer_request(keeper& k, const XSelectionRequestEvent& request)
{
    if (request.requestor == None)
        return;
    // Clients older than ICCCM 2.0 name no property and mean the target's own.
    const Atom property = request.property != None ? request.property : request.target;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = k.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    try {
        if (request.selection == k.atom.clipboard && k.text &&
            convert_one(k, request.requestor, request.target, property))
            reply.property = property;
    } catch (const std::bad_alloc&) {
        // No memory for what the request takes (a MULTIPLE's pairs, an INCR
        // transfer's record): it is refused, and the text stays served.
        reply.property = None;
    }
    // Always answer, refusals too, or the requestor waits for its timeout.
    XSendEvent(k.display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

void send_next_piece(keeper& k, const XPropertyEvent& deleted)
{
    const auto transfer = std::find_if(k.transfers.begin(), k.transfers.end(), [&](const incr_transfer& t) {
        return t.requestor == deleted.window && t.property == deleted.atom;
    });
    if (transfer == k.transfers.end())
        return;
    const std::size_t size = std::min({incr_piece, k.largest_property, transfer->text->size() - transfer->sent});
    XChangeProperty(k.display, transfer->requestor, transfer->property, transfer->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(transfer->text->data() + transfer->sent),
                    static_cast<int>(size));
    transfer->sent += size;
    if (size > 0)
        return;
    // The empty piece that ends the transfer is out.
    const Window requestor = transfer->requestor;
    k.transfers.erase(transfer);
    if (std::none_of(k.transfers.begin(), k.transfers.end(),
                     [&](const incr_transfer& t) { return t.requestor == requestor; }))
        XSelectInput(k.display, requestor, NoEventMask);
}

// Brantivo has ended and we own its text. A clipboard manager, when there is
// one, keeps texts for good: asked to save ours, it copies the text and takes
// the clipboard itself. Without one we go on serving.
void ask_manager_to_save(keeper& k)
{
    if (XGetSelectionOwner(k.display, k.atom.clipboard_manager) == None)
        return;
    // The property names the targets worth saving; the others are ours alone.
    target_list worth_saving;
    add_text_targets(k, worth_saving, false);
    XChangeProperty(k.display, k.window, k.atom.transfer, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(worth_saving.items.data()), worth_saving.count);
    XConvertSelection(k.display, k.atom.clipboard_manager, k.atom.save_targets, k.atom.transfer, k.window,
                      k.owned_since);
}

bool still_owned(const keeper& k)
{
    return XGetSelectionOwner(k.display, k.atom.clipboard) == k.window;
}

void handle_event(keeper& k, const XEvent& event)
{
    // Any client can send any event with XSendEvent; requests, clears and
    // property changes count only when the server itself reports them.
    if (event.xany.send_event && event.type != SelectionNotify)
        return;
    switch (event.type) {
    case SelectionRequest:
        answer_request(k, event.xselectionrequest);
        break;
    case SelectionClear:
        // Another client owns the clipboard now; what we kept is obsolete.
        if (event.xselectionclear.selection != k.atom.clipboard || still_owned(k))
            break;
        if (k.channel < 0)
            _exit(0);
        forget_text(k);
        break;
    case SelectionNotify:
        // The manager's answer to SAVE_TARGETS. A manager that keeps the text
        // has taken the clipboard by now; one that answers but keeps nothing
        // (as a compositor's bridge may) leaves it with us, and leaving then
        // would take the text with us.
        if (event.xselection.selection == k.atom.clipboard_manager && event.xselection.property != None &&
            k.channel < 0 && !still_owned(k))
            _exit(0);
        break;
    case PropertyNotify:
        if (is_time_stamp(k, event) && k.stamps_asked > 0)
            --k.stamps_asked; // the report of a take that gave up waiting for it
        else if (event.xproperty.state == PropertyDelete)
            send_next_piece(k, event.xproperty);
        break;
    }
}

// A text from Brantivo, one there is no memory for, or the end of the channel:
// once Brantivo has ended, a keeper with no text has nothing to keep.
void handle_message(keeper& k)
{
    if (serve_next_message(k.channel, [&k](std::string&& text, steady::time_point take_by) {
            return take_clipboard(k, std::move(text), take_by);
        }))
        return;
    if (!k.text)
        _exit(0);
    ask_manager_to_save(k);
}

} // namespace

void keep_x11_clipboard(int channel)
{
    keeper k;
    k.channel = channel;
    // The connection is opened while Brantivo starts rather than when it
    // writes; a keeper that is never given a text just leaves again.
    start_connecting(k);
    for (;;) {
        // (No display: the keeper is still connecting, or could not connect
        // and tries again with the next text.)
        while (k.display && XPending(k.display) > 0) {
            XEvent event;
            XNextEvent(k.display, &event);
            handle_event(k, event);
        }
        pollfd ready[2];
        nfds_t count = 0;
        if (k.channel >= 0)
            ready[count++] = {k.channel, POLLIN, 0};
        if (k.display)
            ready[count++] = {ConnectionNumber(k.display), POLLIN, 0};
        else if (k.connecting)
            ready[count++] = {k.connecting->over, POLLIN, 0};
        if (count == 0)
            _exit(0);
        if (poll(ready, count, -1) < 0)
            continue;
        connection_open_by(k, steady::now());
        if (k.channel >= 0 && ready[0].revents != 0)
            handle_message(k);
    }
}
