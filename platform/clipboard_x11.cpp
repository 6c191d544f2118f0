// The clipboard on X11: the CLIPBOARD selection, the one Ctrl+C and Ctrl+V use.
//
// X keeps no clipboard contents of its own: a selection's text lives in the
// client that owns it and is handed over on request. So:
//
// - Reading asks the owner for the text over a connection of our own (the
//   window toolkit's connection belongs to the main thread), and gives up
//   when the owner keeps it waiting for a second, because an owner may never
//   answer, as a clipboard another program holds open reads as empty.
// - Writing hands the text to a keeper process that owns the selection for
//   as long as nobody else takes it, so the text stays pasteable after
//   Brantivo has exited. The keeper is forked at start-up, while the process
//   still has one thread, and touches nothing it inherited until it gets a
//   text; then it opens a connection of its own.
//
// Texts pass through byte for byte under every text target; they are in the
// system's text encoding already, as the interface states.
//
// Both calls come from one thread (the run's), which the state here belongs
// to; it needs no locks.

#include "clipboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;

// How long an owner may keep a read waiting, for its answer and again for
// each piece of an INCR answer: owners that send large texts in small pieces
// need seconds for 20 MB, but never a second without progress. And how long
// a write waits for the keeper to confirm that it owns the clipboard.
constexpr auto owner_timeout = std::chrono::seconds(1);
constexpr auto write_deadline = std::chrono::seconds(1);

// Asks XGetWindowProperty for the whole property at once: the server sends
// what there is.
constexpr long whole_property = 0x1fffffff;

// Pieces of an incremental (INCR) answer: small enough to keep the server's
// copy modest, big enough that a 20 MB text takes a few dozen round trips.
constexpr std::size_t incr_piece = 1 << 20;

struct atoms {
    Atom clipboard;
    Atom utf8_string;
    Atom text;
    Atom targets;
    Atom timestamp;
    Atom multiple;
    Atom save_targets;
    Atom incr;
    Atom atom_pair;
    Atom null;
    Atom clipboard_manager;
    Atom transfer; // the property on our own window that answers arrive in
};

atoms intern_atoms(Display* display)
{
    const char* names[] = {"CLIPBOARD", "UTF8_STRING", "TEXT", "TARGETS", "TIMESTAMP", "MULTIPLE",
                           "SAVE_TARGETS", "INCR", "ATOM_PAIR", "NULL", "CLIPBOARD_MANAGER",
                           "BRANTIVO_TRANSFER"};
    Atom found[std::size(names)];
    XInternAtoms(display, const_cast<char**>(names), std::size(names), False, found);
    return {found[0], found[1], found[2], found[3], found[4], found[5],
            found[6], found[7], found[8], found[9], found[10], found[11]};
}

Window create_hidden_window(Display* display)
{
    // Never mapped: it only names us as requestor or owner, and its property
    // changes tell us the server's time and the progress of INCR transfers.
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    return window;
}

int milliseconds_until(steady::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Takes the first queued event that `match` accepts, waiting for the
// connection with poll() until the deadline. Other events stay queued.
template <class Match>
bool wait_for_event(Display* display, XEvent& event, steady::time_point deadline, Match match)
{
    auto accepts = [](Display*, XEvent* candidate, XPointer arg) -> Bool {
        return (*reinterpret_cast<Match*>(arg))(*candidate) ? True : False;
    };
    for (;;) {
        if (XCheckIfEvent(display, &event, accepts, reinterpret_cast<XPointer>(&match)))
            return true;
        // Sending our requests may have read events off the socket into the
        // connection's buffer, where poll() cannot see them: fetch those first.
        const int seen = XQLength(display);
        if (XEventsQueued(display, QueuedAfterReading) > seen)
            continue;
        const int left = milliseconds_until(deadline);
        if (left == 0)
            return false;
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        poll(&ready, 1, left);
    }
}

struct property {
    Atom type = None;
    int format = 0;
    std::string bytes; // only for format 8
};

// Reads a property of `window` and deletes it; deleting is also what asks an
// INCR sender for its next piece.
bool take_property(Display* display, Window window, Atom name, property& out)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, whole_property, True, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success)
        return false;
    out.type = type;
    out.format = format;
    out.bytes.clear();
    if (format == 8 && data)
        out.bytes.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    return type != None;
}

// ---------------------------------------------------------------------------
// Reading

struct reader {
    Display* display = nullptr;
    Window window = None;
    atoms atom{};
};

reader the_reader;

// The display named on the command line, or empty for the default one.
std::string display_name;

Display* open_display()
{
    return XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
}

bool connect_reader()
{
    if (the_reader.display)
        return true;
    Display* display = open_display();
    if (!display)
        return false;
    the_reader = {display, create_hidden_window(display), intern_atoms(display)};
    return true;
}

// After a timeout an answer may still come: a new connection cannot mistake
// it for the answer to a later request.
void drop_reader()
{
    XCloseDisplay(the_reader.display);
    the_reader = {};
}

enum class outcome { received, refused, timed_out };

bool is_for_reader(const XEvent& event)
{
    return (event.type == SelectionNotify && event.xselection.requestor == the_reader.window) ||
           (event.type == PropertyNotify && event.xproperty.window == the_reader.window);
}

// The pieces of an INCR answer: each is put into our property and taken out
// again, until an empty piece ends the transfer. A transfer that stalls ends
// with nothing at all, never with the part that came.
outcome receive_pieces(steady::time_point deadline, property& answer)
{
    Display* display = the_reader.display;
    const atoms& atom = the_reader.atom;
    answer.bytes.clear();
    for (;;) {
        XEvent event;
        if (!wait_for_event(display, event, deadline, is_for_reader))
            return outcome::timed_out;
        if (event.type != PropertyNotify || event.xproperty.atom != atom.transfer ||
            event.xproperty.state != PropertyNewValue)
            continue;
        property piece;
        if (!take_property(display, the_reader.window, atom.transfer, piece))
            continue;
        answer.type = piece.type;
        answer.format = piece.format;
        if (piece.bytes.empty())
            return outcome::received;
        answer.bytes += piece.bytes;
        deadline = steady::now() + owner_timeout;
    }
}

outcome convert_clipboard(Atom target, steady::time_point deadline, std::string& text)
{
    Display* display = the_reader.display;
    const atoms& atom = the_reader.atom;
    XConvertSelection(display, atom.clipboard, target, atom.transfer, the_reader.window, CurrentTime);
    XEvent event;
    do {
        if (!wait_for_event(display, event, deadline, is_for_reader))
            return outcome::timed_out;
    } while (event.type != SelectionNotify);
    // The owner answers None when it has no such target, and the server
    // answers None itself when the selection has no owner.
    if (event.xselection.property == None)
        return outcome::refused;
    property answer;
    if (!take_property(display, the_reader.window, event.xselection.property, answer))
        return outcome::refused;
    if (answer.type == atom.incr) {
        const outcome pieces = receive_pieces(deadline, answer);
        if (pieces != outcome::received)
            return pieces;
    }
    // Some owners hand out their one format under any target name asked for
    // (xclip does); the property's type tells what the bytes really are.
    if (answer.format != 8 || (answer.type != atom.utf8_string && answer.type != XA_STRING))
        return outcome::refused;
    text = std::move(answer.bytes);
    return outcome::received;
}

} // namespace

std::string read_clipboard_text()
{
    if (!connect_reader())
        return {};
    const auto deadline = steady::now() + owner_timeout;
    std::string text;
    outcome result = convert_clipboard(the_reader.atom.utf8_string, deadline, text);
    if (result == outcome::refused)
        result = convert_clipboard(XA_STRING, deadline, text);
    if (result == outcome::timed_out)
        drop_reader();
    if (result != outcome::received)
        return {};
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
}

// ---------------------------------------------------------------------------
// The keeper: the process that owns the clipboard for us.
//
// The channel to it is a socket pair. A message is the text's length (8
// bytes) and the text; the keeper answers each with one byte once it owns the
// clipboard with that text (1) or has failed to take it (0). The end of the
// channel means that Brantivo has ended.

namespace {

struct incr_transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::shared_ptr<const std::string> text; // the text as it was when asked for
    std::size_t sent = 0;
};

struct keeper {
    int channel = -1; // -1 once Brantivo has ended
    Display* display = nullptr;
    Window window = None;
    atoms atom{};
    std::size_t largest_property = 0;
    std::shared_ptr<const std::string> text; // set while we own the clipboard
    Time owned_since = CurrentTime;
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

bool connect_keeper(keeper& k)
{
    if (k.display)
        return true;
    XSetErrorHandler(ignore_x_error);
    XSetIOErrorHandler(end_keeper_quietly);
    k.display = open_display();
    if (!k.display)
        return false;
    k.atom = intern_atoms(k.display);
    k.window = create_hidden_window(k.display);
    // An answer bigger than one request must go by INCR (ChangeProperty's own
    // header takes 24 bytes of the request, BIG-REQUESTS 4 more).
    long units = XExtendedMaxRequestSize(k.display);
    if (units == 0)
        units = XMaxRequestSize(k.display);
    k.largest_property = static_cast<std::size_t>(units) * 4 - 32;
    return true;
}

void disconnect_keeper(keeper& k)
{
    XCloseDisplay(k.display);
    k.display = nullptr;
    k.text.reset();
    k.transfers.clear();
}

// ICCCM asks owners not to claim a selection at CurrentTime: the time of a
// property change on our own window is a real server timestamp.
bool server_time(keeper& k, Time& now)
{
    XChangeProperty(k.display, k.window, k.atom.transfer, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    auto is_our_change = [&k](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == k.window && e.xproperty.atom == k.atom.transfer;
    };
    if (!wait_for_event(k.display, event, steady::now() + write_deadline, is_our_change))
        return false;
    now = event.xproperty.time;
    return true;
}

// The text is in hand before the clipboard changes hands, so a failure here
// leaves the previous owner's text in place.
bool take_clipboard(keeper& k, std::string text)
{
    Time now;
    if (!connect_keeper(k) || !server_time(k, now))
        return false;
    XSetSelectionOwner(k.display, k.atom.clipboard, k.window, now);
    if (XGetSelectionOwner(k.display, k.atom.clipboard) != k.window)
        return false;
    k.text = std::make_shared<const std::string>(std::move(text));
    k.owned_since = now;
    return true;
}

void put_text(keeper& k, Window requestor, Atom property, Atom type)
{
    const std::string& text = *k.text;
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
    k.transfers.push_back({requestor, property, type, k.text});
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
    if (XGetWindowProperty(k.display, requestor, property, 0, whole_property, False, k.atom.atom_pair, &type,
                           &format, &count, &after, &data) != Success)
        return false;
    std::vector<Atom> pairs;
    if (data && type == k.atom.atom_pair && format == 32) {
        const Atom* items = reinterpret_cast<const Atom*>(data);
        pairs.assign(items, items + count - count % 2);
    }
    if (data)
        XFree(data);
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
        const Atom offered[] = {a.targets, a.timestamp, a.multiple, a.save_targets, a.utf8_string, XA_STRING, a.text};
        XChangeProperty(k.display, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), static_cast<int>(std::size(offered)));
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
    if (target == a.utf8_string || target == XA_STRING) {
        put_text(k, requestor, property, target);
        return true;
    }
    if (target == a.text) {
        // TEXT lets the owner choose the encoding; desktops on X11 use UTF-8.
        put_text(k, requestor, property, a.utf8_string);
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
    if (request.selection == k.atom.clipboard && k.text && convert_one(k, request.requestor, request.target, property))
        reply.property = property;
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
    const Atom worth_saving[] = {k.atom.utf8_string, XA_STRING};
    XChangeProperty(k.display, k.window, k.atom.transfer, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(worth_saving), static_cast<int>(std::size(worth_saving)));
    XConvertSelection(k.display, k.atom.clipboard_manager, k.atom.save_targets, k.atom.transfer, k.window,
                      k.owned_since);
}

void handle_event(keeper& k, const XEvent& event)
{
    switch (event.type) {
    case SelectionRequest:
        answer_request(k, event.xselectionrequest);
        break;
    case SelectionClear:
        // Another client owns the clipboard now; what we kept is obsolete.
        if (event.xselectionclear.selection != k.atom.clipboard)
            break;
        if (k.channel < 0)
            _exit(0);
        disconnect_keeper(k);
        break;
    case SelectionNotify:
        // The manager's answer to SAVE_TARGETS: it holds the text now.
        if (event.xselection.selection == k.atom.clipboard_manager && event.xselection.property != None &&
            k.channel < 0)
            _exit(0);
        break;
    case PropertyNotify:
        if (event.xproperty.state == PropertyDelete)
            send_next_piece(k, event.xproperty);
        break;
    }
}

bool receive_exactly(int channel, void* into, std::size_t size)
{
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t got = read(channel, at, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// A text from Brantivo, or the end of the channel.
void handle_message(keeper& k)
{
    std::uint64_t size;
    std::string text;
    bool whole = receive_exactly(k.channel, &size, sizeof size);
    if (whole) {
        text.resize(size);
        whole = receive_exactly(k.channel, text.data(), size);
    }
    if (!whole) {
        close(k.channel);
        k.channel = -1;
        if (!k.text)
            _exit(0);
        ask_manager_to_save(k);
        return;
    }
    const char confirmed = take_clipboard(k, std::move(text)) ? 1 : 0;
    send(k.channel, &confirmed, 1, MSG_NOSIGNAL);
}

// Leaves the parent's session and descriptors behind: a terminal's hangup
// must not end us, and whoever reads Brantivo's output (a `$(brantivo)`, a
// test harness) waits for the end of it, which our copies would hold off.
int detach(int channel)
{
    setsid();
    signal(SIGPIPE, SIG_IGN);
    const int kept = fcntl(channel, F_DUPFD, 3);
    const int nothing = open("/dev/null", O_RDWR);
    for (int standard = 0; standard <= 2; ++standard)
        dup2(nothing, standard);
    close_range(3, static_cast<unsigned>(kept) - 1, 0);
    close_range(static_cast<unsigned>(kept) + 1, ~0U, 0);
    return kept;
}

[[noreturn]] void run_keeper(int channel)
{
    // Whatever happens, the forked copy of Brantivo must never return into
    // the program's code, nor run its exit handlers.
    try {
        keeper k;
        k.channel = detach(channel);
        // Connecting takes a few milliseconds, spent here while Brantivo
        // starts rather than when it writes; a keeper that is never given a
        // text just leaves again.
        connect_keeper(k);
        for (;;) {
            // Losing the clipboard may close the connection mid-way.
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
            if (count == 0)
                _exit(0);
            if (poll(ready, count, -1) < 0)
                continue;
            if (k.channel >= 0 && ready[0].revents != 0)
                handle_message(k);
        }
    } catch (...) {
        _exit(1);
    }
}

int keeper_channel = -1;
bool keeper_started = false;

void start_keeper()
{
    keeper_started = true;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        run_keeper(ends[1]);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return;
    }
    keeper_channel = ends[0];
}

bool send_before(int channel, const char* data, std::size_t size, steady::time_point deadline)
{
    while (size > 0) {
        const ssize_t sent = send(channel, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        const int left = milliseconds_until(deadline);
        pollfd ready{channel, POLLOUT, 0};
        if (left == 0 || poll(&ready, 1, left) == 0)
            return false;
    }
    return true;
}

// The keeper's answer, owned or not, says that it is done with the message:
// on success a reader asking now finds the new text, on failure the old one.
bool answer_before(int channel, steady::time_point deadline)
{
    for (;;) {
        const int left = milliseconds_until(deadline);
        pollfd ready{channel, POLLIN, 0};
        if (left == 0 || poll(&ready, 1, left) == 0)
            return false;
        char answer;
        const ssize_t got = recv(channel, &answer, 1, MSG_DONTWAIT);
        if (got == 1)
            return true;
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            return false;
    }
}

} // namespace

void start_clipboard_service(const char* display)
{
    if (display)
        display_name = display;
    // The run's thread and the window's thread each use a connection of their
    // own; Xlib needs its locks set up before the first one opens.
    XInitThreads();
    if (!keeper_started)
        start_keeper();
}

void write_clipboard_text(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    // Forking here is only safe while the process has a single thread; a
    // program with threads calls start_clipboard_service() before starting
    // them, and small single-threaded programs may rely on this.
    if (!keeper_started)
        start_keeper();
    if (keeper_channel < 0)
        return;
    const auto deadline = steady::now() + write_deadline;
    const std::uint64_t size = text.size();
    if (send_before(keeper_channel, reinterpret_cast<const char*>(&size), sizeof size, deadline) &&
        send_before(keeper_channel, text.data(), text.size(), deadline) && answer_before(keeper_channel, deadline))
        return;
    // A keeper that is gone or too slow may be left with half a message; a
    // closed channel is the one thing it cannot misread.
    close(keeper_channel);
    keeper_channel = -1;
}
