/*
 * Plays the other clients around the clipboard: owners that answer well or badly, a manager that
 * saves the contents, and a requestor. Each opens its connection through open_display, which also
 * lists it so that its X errors are ignored, and takes a hidden window to own selections or
 * receive answers. Owner and manager take their selection in the constructor and then serve
 * requests on a thread, which the destructor stops and joins before closing the connection. A
 * request is answered by writing a property on the requestor's window and then sending
 * SelectionNotify. owner_process runs such an owner in a forked child that reports over a pipe.
 */
#include "x_peers.hpp"

#include <X11/Xatom.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using steady = std::chrono::steady_clock;

// Rounds up, so that 0.4 ms left gives 1 and not 0, which next_event would take for a deadline
// already passed. A deadline 5 ms ago gives 0.
int milliseconds_until(steady::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The next event, waiting no longer than the deadline.
bool next_event(Display* display, XEvent& event, steady::time_point deadline)
{
    // XPending comes before the poll because it sends buffered requests and counts events Xlib has
    // already read from the socket; poll alone could sleep while one of those waits. An event
    // already queued is returned even after the deadline.
    while (XPending(display) == 0) {
        const int left = milliseconds_until(deadline);
        if (left == 0)
            return false;
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        // The result is not needed: after data, a timeout or a signal the loop asks XPending again
        // and works out the time left.
        poll(&ready, 1, left);
    }
    XNextEvent(display, &event);
    return true;
}

// The peers' connections. A peer may talk to a requestor whose window is
// already gone; that error is the requestor's doing and must not end the
// test. Errors on any other connection still do, as Xlib's own handler has it.
std::mutex peers_lock;
// Guarded by peers_lock, as connections are opened, closed and used on several threads.
std::set<Display*> peers;
// The handler in place before the first peer connection opened; errors on connections outside the
// set go to it.
XErrorHandler xlib_handler = nullptr;

int ignore_peer_errors(Display* display, XErrorEvent* error)
{
    {
        // The inner block releases the lock before the earlier handler is called, so that one
        // never runs with it held.
        std::lock_guard<std::mutex> hold(peers_lock);
        if (peers.count(display))
            return 0;
    }
    return xlib_handler(display, error);
}

Display* open_display()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        throw std::runtime_error("cannot open the test display");
    std::lock_guard<std::mutex> hold(peers_lock);
    // Done once only: a second XSetErrorHandler would return ignore_peer_errors itself, which
    // would then call itself without end for other connections.
    if (!xlib_handler)
        xlib_handler = XSetErrorHandler(ignore_peer_errors);
    peers.insert(display);
    return display;
}

void close_display(Display* display)
{
    // Closing comes first because XCloseDisplay syncs with the server and can still bring in
    // errors; the connection must be in the set for those to be ignored.
    XCloseDisplay(display);
    std::lock_guard<std::mutex> hold(peers_lock);
    peers.erase(display);
}

// The window is never mapped, so nothing shows on the screen; it only gives the client an id to
// own selections and receive properties with.
Window hidden_window(Display* display)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    return window;
}

void own(Display* display, Window window, const char* selection)
{
    const Atom atom = XInternAtom(display, selection, False);
    XSetSelectionOwner(display, atom, window, CurrentTime);
    // XSetSelectionOwner reports no outcome. Asking for the owner waits for the server's reply, so
    // on return the selection is known to be held.
    if (XGetSelectionOwner(display, atom) != window)
        throw std::runtime_error(std::string("cannot own ") + selection);
}

// Tells the requestor that its answer is ready in `property`, or refused when that is None. The
// property must be written before this call, as the requestor may read it as soon as the event
// arrives. Selection, target and time are copied from the request so that the requestor can match
// the answer to it.
void notify(Display* display, const XSelectionRequestEvent& request, Atom property)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = property;
    reply.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
}

} // namespace

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = steady::now() + limit;
    while (!condition()) {
        // The condition is checked before the clock, so it runs at least once even with a limit of
        // zero, and once more after the last sleep.
        if (steady::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

Window clipboard_owner()
{
    Display* display = open_display();
    const Window owner = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
    close_display(display);
    return owner;
}

bool put_with_peer(const std::vector<std::string>& command, const std::string& text)
{
    // Must be read before the command runs, as the put is recognised by the owner's window
    // differing from this one. None does not count, since the clipboard may have no owner for a
    // moment in between.
    const Window before = clipboard_owner();
    const command_result result = run_command(command, text, false);
    if (!result.finished || result.status != 0)
        return false;
    return eventually(
        [&] {
            const Window now = clipboard_owner();
            return now != before && now != None;
        },
        std::chrono::seconds(5));
}

void clear_clipboard()
{
    Display* display = open_display();
    // Taking the selection pushes out whoever held it; closing the connection then makes the
    // server drop the new owner. The server notices the close in its own time, hence the wait
    // below.
    own(display, hidden_window(display), "CLIPBOARD");
    close_display(display);
    if (!eventually([] { return clipboard_owner() == None; }, std::chrono::seconds(3)))
        throw std::runtime_error("the clipboard keeps an owner");
}

// ---------------------------------------------------------------------------

fake_owner::fake_owner(std::map<std::string, std::string> offers, behaviour how, std::function<void()> hand_on)
    : offers_(std::move(offers)), how_(how), hand_on_(std::move(hand_on)), display_(open_display()),
      window_(hidden_window(display_))
{
    // Owned before the thread starts, so a constructed owner already holds the clipboard. From
    // then until the join only the thread uses the connection; requests that come earlier wait in
    // its queue.
    own(display_, window_, "CLIPBOARD");
    thread_ = std::thread([this] { serve(); });
}

fake_owner::~fake_owner()
{
    // The thread looks at the flag once per pass, usually within 20 ms, though a late answer holds
    // it up for 1.6 s. It must have ended before the connection it uses is closed.
    stop_ = true;
    thread_.join();
    close_display(display_);
}

// Each pass sends a delayed piece that has come due, then waits up to 20 ms for one event. A
// deleted property is the requestor's call for the next INCR piece; a SelectionRequest is
// answered, refused or ignored as how_ says. Requests that no behaviour treats specially end in
// answer().
void fake_owner::serve()
{
    const Atom incr = XInternAtom(display_, "INCR", False);
    const Atom targets = XInternAtom(display_, "TARGETS", False);
    const bool incremental = how_ == behaviour::stalls_mid_transfer || how_ == behaviour::sends_endless_pieces ||
                             how_ == behaviour::drips || how_ == behaviour::sends_slowly ||
                             how_ == behaviour::vanishes_mid_transfer;
    // The one INCR transfer such an owner starts: where its pieces go, and
    // for an owner that takes its time, the piece it sends next and when.
    Window requestor = None;
    Atom property = None;
    Atom type = None;
    std::string text;
    std::size_t sent = 0;
    bool all_sent = false;
    int pieces_sent = 0;
    std::string due_piece;
    bool piece_due = false;
    auto due_at = steady::now();
    bool vanished = false;
    // Sends one piece by replacing the property; under INCR the requestor deletes it to ask for
    // the next. The flag is set after the flush, so whoever sees it knows the piece has left this
    // client.
    const auto put_piece = [&](const std::string& piece) {
        XChangeProperty(display_, requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()));
        XFlush(display_);
        ++pieces_sent;
        first_piece_sent_ = true;
    };
    // Only notes the piece and its time; the main loop sends it. Sleeping here would keep the loop
    // from other requests and from stop_.
    const auto send_later = [&](std::string piece, std::chrono::milliseconds delay) {
        due_piece = std::move(piece);
        piece_due = true;
        due_at = steady::now() + delay;
    };
    // Destroying its window is what a killed owner's end looks like to
    // others: the server clears the selection it owned.
    const auto vanish = [&] {
        // The connection stays open and the loop idles until stop_ is set, so the destructor works
        // as for any other owner.
        XDestroyWindow(display_, window_);
        XFlush(display_);
        vanished = true;
    };

    while (!stop_) {
        // Events are left unread, but stop_ is still watched so that the thread can be joined.
        if (how_ == behaviour::stays_silent || vanished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // Checked once per pass, so a piece can leave about 20 ms after its time.
        if (piece_due && steady::now() >= due_at) {
            put_piece(due_piece);
            piece_due = false;
        }
        XEvent event;
        if (!next_event(display_, event, steady::now() + std::chrono::milliseconds(20)))
            continue;
        // Writing a piece raises PropertyNotify too, with state PropertyNewValue; without the
        // check for PropertyDelete the owner would answer its own writes.
        if (event.type == PropertyNotify && event.xproperty.window == requestor && event.xproperty.atom == property &&
            event.xproperty.state == PropertyDelete) {
            // The first delete removes the INCR announcement and is answered with half the text, 5
            // bytes of 10. At the second, one behaviour destroys the window and the other matches
            // no branch and sends nothing more. The text needs two bytes or more: half of one byte
            // is an empty piece, which ends an INCR transfer.
            if ((how_ == behaviour::stalls_mid_transfer || how_ == behaviour::vanishes_mid_transfer) &&
                pieces_sent == 0)
                put_piece(text.substr(0, text.size() / 2));
            else if (how_ == behaviour::vanishes_mid_transfer)
                vanish();
            else if (how_ == behaviour::sends_endless_pieces)
                put_piece(std::string(std::size_t{1} << 20, 'x'));
            else if (how_ == behaviour::drips)
                send_later("x", std::chrono::milliseconds(900));
            else if (how_ == behaviour::sends_slowly && !all_sent) {
                // The empty piece after the last ends the transfer.
                const std::string piece = text.substr(sent, 64 << 10);
                // For 100000 bytes the pieces are 65536, 34464 and 0. The empty one sets all_sent,
                // so the delete that follows it gets no further piece.
                sent += piece.size();
                all_sent = piece.empty();
                send_later(piece, std::chrono::milliseconds(50));
            }
            continue;
        }
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        if (how_ == behaviour::vanishes_when_asked) {
            vanish();
            continue;
        }
        if (how_ == behaviour::hands_on_when_asked) {
            // The order matters: the new owner is in place before the refusal arrives, so a
            // requestor that tries again at once reaches it. hand_on_ must hold a function here,
            // as calling an empty std::function throws.
            hand_on_();
            notify(display_, request, None);
            vanish();
            continue;
        }
        // Sleeps on the serving thread, so requests queue behind each other: TARGETS and then a
        // text take 3.2 s together.
        if (how_ == behaviour::answers_late)
            std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        if (request.target == targets) {
            // Without a property there is nowhere to write the list, so such a request is refused.
            if (how_ == behaviour::refuses_targets || request.property == None)
                notify(display_, request, None);
            else
                answer_targets(request);
            continue;
        }
        if (how_ == behaviour::answers_only_targets)
            continue;
        // Offers are keyed by name while requests carry atoms, so the name is fetched for the
        // lookup. Xlib's string can be freed at once, as the iterator does not point into it.
        char* target = XGetAtomName(display_, request.target);
        const auto offer = offers_.find(target);
        XFree(target);
        const bool offered = offer != offers_.end() && request.property != None;
        if (offered && how_ == behaviour::names_no_atom) {
            // No atom has this number: the requestor's look at it fails.
            notify(display_, request, Atom{0x1ffffff0});
            continue;
        }
        if (offered && how_ == behaviour::answers_in_wrong_format) {
            // Xlib takes 32-bit items as an array of long, even where long has 64 bits, and sends
            // 32 bits of each.
            const long items[] = {0x64636261, 0x68676665};
            XChangeProperty(display_, request.requestor, request.property, request.target, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(items), 2);
            notify(display_, request, request.property);
            continue;
        }
        // Only the first such request gets an INCR transfer; with requestor set, later ones fall
        // through to answer() and get the whole text at once.
        if (offered && incremental && requestor == None) {
            requestor = request.requestor;
            property = request.property;
            type = request.target;
            text = offer->second;
            // The owner sees deletes on the requestor's window only if it selects them. This comes
            // before the announcement, or the first delete could be missed and the transfer never
            // start. Event masks are kept per client, so the requestor's own selection is
            // untouched.
            XSelectInput(display_, request.requestor, PropertyChangeMask);
            // The value of an INCR property is a lower bound on the size to come, passed as one
            // 32-bit item and so as a long.
            const long size = static_cast<long>(text.size());
            XChangeProperty(display_, request.requestor, request.property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            notify(display_, request, request.property);
            continue;
        }
        answer(request);
    }
}

// Writes the whole offer into the requestor's property in one go. A target that is not offered, or
// a request without a property, is refused.
void fake_owner::answer(const XSelectionRequestEvent& request)
{
    char* target = XGetAtomName(display_, request.target);
    const auto offer = offers_.find(target);
    XFree(target);
    if (offer == offers_.end() || request.property == None) {
        notify(display_, request, None);
        return;
    }
    // Only the type label changes for TEXT; the bytes go out as they stand in the offer.
    const Atom type =
        offer->first == "TEXT" ? XInternAtom(display_, "COMPOUND_TEXT", False) : request.target;
    XChangeProperty(display_, request.requestor, request.property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offer->second.data()),
                    static_cast<int>(offer->second.size()));
    notify(display_, request, request.property);
}

// Builds the list twice, as atoms and as names, and sends one of them. With the single offer
// UTF8_STRING the atoms are TARGETS and UTF8_STRING, and the names are the same two with a line
// break between. Any filler numbers go in first, so a requestor meets them before the real
// targets.
void fake_owner::answer_targets(const XSelectionRequestEvent& request)
{
    // Numbers above any atom the server has handed out.
    std::vector<Atom> listed;
    if (how_ == behaviour::lists_targets_among_no_atoms)
        listed = {Atom{0x1ffffff0}, Atom{0x1ffffff1}, Atom{0x1ffffff2}};
    if (how_ == behaviour::lists_two_million_targets)
        listed.assign(2'000'000, Atom{0x1ffffff0});
    std::string names = "TARGETS";
    listed.push_back(XInternAtom(display_, "TARGETS", False));
    for (const auto& offer : offers_) {
        listed.push_back(XInternAtom(display_, offer.first.c_str(), False));
        names += "\n" + offer.first;
    }
    if (how_ == behaviour::lists_targets_as_text)
        XChangeProperty(display_, request.requestor, request.property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(names.data()), static_cast<int>(names.size()));
    else
        XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(listed.data()), static_cast<int>(listed.size()));
    notify(display_, request, request.property);
}

// ---------------------------------------------------------------------------

owner_process::owner_process(std::map<std::string, std::string> offers, fake_owner::behaviour how)
{
    int ends[2];
    if (pipe(ends) != 0)
        throw std::runtime_error("cannot make a pipe for the owner process");
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("cannot start the owner process");
    if (pid_ == 0) {
        // Each side closes the end it does not use. Once the parent has closed the writing end
        // too, the child holds the only one, and its death reaches the parent as end of file
        // instead of an endless wait.
        close(ends[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        try {
            const fake_owner owner(std::move(offers), how);
            // Written only after the constructor returned, when the clipboard is already owned.
            if (write(ends[1], "o", 1) != 1)
                _exit(1);
            // The flag is set by the owner's thread. With a behaviour that sends no INCR piece
            // this goes on until the process is killed, and no 'p' is written.
            while (!owner.first_piece_sent())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (write(ends[1], "p", 1) != 1)
                _exit(1);
            // The child must not return into the test's code, so it waits here for SIGKILL, with
            // its thread still serving.
            for (;;)
                pause();
        } catch (...) {
            // _exit skips the exit handlers and buffered output the child inherited from the test
            // process.
            _exit(1);
        }
    }
    close(ends[1]);
    news_ = ends[0];
    pollfd ready{news_, POLLIN, 0};
    char news = 0;
    // A child that failed closes the pipe, so poll wakes early and read gives 0 bytes. The cleanup
    // is done here because the destructor does not run when a constructor throws.
    if (poll(&ready, 1, 5000) != 1 || read(news_, &news, 1) != 1 || news != 'o') {
        kill_now();
        close(news_);
        throw std::runtime_error("the owner process did not take the clipboard");
    }
}

owner_process::~owner_process()
{
    kill_now();
    close(news_);
}

bool owner_process::wait_for_first_piece(std::chrono::milliseconds limit)
{
    pollfd ready{news_, POLLIN, 0};
    char news = 0;
    // The byte is used up, so only one call can return true. If the owner has died, poll reports
    // the closed pipe and the answer is false without waiting out the limit.
    return poll(&ready, 1, static_cast<int>(limit.count())) == 1 && read(news_, &news, 1) == 1 && news == 'p';
}

void owner_process::kill_now()
{
    // The guard allows repeated calls, as from a test and then the destructor. It also matters
    // because kill with -1 would signal every process the caller may signal.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    // Collects the child, so no zombie remains and its sockets are closed when this returns.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// ---------------------------------------------------------------------------

fake_manager::fake_manager(bool keeps_copy)
    : keeps_copy_(keeps_copy), display_(open_display()), window_(hidden_window(display_))
{
    // Taken before the thread starts, so a test can address the manager as soon as it is
    // constructed.
    own(display_, window_, "CLIPBOARD_MANAGER");
    thread_ = std::thread([this] { serve(); });
}

fake_manager::~fake_manager()
{
    stop_ = true;
    thread_.join();
    close_display(display_);
}

void fake_manager::serve()
{
    const Atom manager = XInternAtom(display_, "CLIPBOARD_MANAGER", False);
    const Atom save_targets = XInternAtom(display_, "SAVE_TARGETS", False);
    while (!stop_) {
        XEvent event;
        if (!next_event(display_, event, steady::now() + std::chrono::milliseconds(20)))
            continue;
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        // Everything else goes to answer(), both requests for CLIPBOARD and other targets of the
        // manager's selection. Until something has been saved the copies are empty and all of
        // these are refused.
        if (request.selection == manager && request.target == save_targets)
            save(request);
        else
            answer(request);
    }
}

void fake_manager::save(const XSelectionRequestEvent& request)
{
    if (!keeps_copy_) {
        // Set before the answer goes out, so an asker that has its reply already finds saved()
        // true.
        saved_ = true;
        notify(display_, request, request.property);
        return;
    }
    // The asker names the targets to save in the request's property.
    std::vector<Atom> targets;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // Without a readable list of atoms `targets` stays empty, nothing is copied and the request is
    // refused below. The length counts 32-bit units, so at most 1024 targets are taken.
    if (request.property != None &&
        XGetWindowProperty(display_, request.requestor, request.property, 0, 1024, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data && type == XA_ATOM && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        targets.assign(atoms, atoms + count);
    }
    if (data)
        XFree(data);

    const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    const Atom copy = XInternAtom(display_, "MANAGER_COPY", False);
    // One deadline for all targets together, not 3 s for each.
    const auto deadline = steady::now() + std::chrono::seconds(3);
    for (const Atom target : targets) {
        // The request goes to the current clipboard owner, often the asker itself, which must
        // therefore keep serving requests while it waits for the manager's reply.
        XConvertSelection(display_, clipboard, target, copy, window_, CurrentTime);
        XEvent event;
        while (next_event(display_, event, deadline) && event.type != SelectionNotify) {
        }
        if (event.type != SelectionNotify || event.xselection.property == None)
            continue;
        unsigned char* text = nullptr;
        // Reads up to 4 MiB, as the length is in 32-bit units, and deletes the property once read
        // to the end, since the next target uses it again. Only 8-bit data is kept, so an INCR
        // announcement, which has format 32, does not pass for text.
        if (XGetWindowProperty(display_, window_, copy, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                               &after, &text) == Success &&
            text && format == 8)
            copies_[target].assign(reinterpret_cast<const char*>(text), count);
        if (text)
            XFree(text);
    }
    if (copies_.empty()) {
        notify(display_, request, None);
        return;
    }
    // Taken only after copying: as the owner, the manager would have been sent its own conversion
    // requests.
    own(display_, window_, "CLIPBOARD");
    saved_ = true;
    notify(display_, request, request.property);
}

// Copies are keyed by atom, so no name lookup is needed, and each goes out with its target as the
// type.
void fake_manager::answer(const XSelectionRequestEvent& request)
{
    const auto copy = copies_.find(request.target);
    if (copy == copies_.end() || request.property == None) {
        notify(display_, request, None);
        return;
    }
    XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(copy->second.data()),
                    static_cast<int>(copy->second.size()));
    notify(display_, request, request.property);
}

// ---------------------------------------------------------------------------

x_requestor::x_requestor() : display_(open_display()), window_(hidden_window(display_)) {}

x_requestor::~x_requestor()
{
    close_display(display_);
}

Atom x_requestor::atom(const char* name)
{
    // False makes the server create an atom that does not exist yet, so a test may use names of
    // its own.
    return XInternAtom(display_, name, False);
}

std::string x_requestor::atom_name(Atom atom)
{
    // None is no atom, and asking the server for its name would be an error.
    if (atom == None)
        return "None";
    char* name = XGetAtomName(display_, atom);
    std::string copy = name;
    XFree(name);
    return copy;
}

Atom x_requestor::convert(Atom target, Atom property)
{
    XConvertSelection(display_, atom("CLIPBOARD"), target, property, window_, CurrentTime);
    const auto deadline = steady::now() + std::chrono::seconds(3);
    XEvent event;
    // Other events, such as PropertyNotify for our own window, are read and passed over until the
    // answer comes. The request itself leaves with the first XPending in next_event.
    while (next_event(display_, event, deadline)) {
        if (event.type == SelectionNotify)
            return event.xselection.property;
    }
    return None;
}

x_requestor::contents x_requestor::read(Atom property)
{
    contents found;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The property is not deleted, so it can be read again and, in an INCR transfer, the owner is
    // not yet asked for a piece. A property that does not exist gives type None, format 0 and no
    // data. At most 4 MiB are read.
    if (XGetWindowProperty(display_, window_, property, 0, 1 << 20, False, AnyPropertyType, &found.type,
                           &found.format, &count, &after, &data) != Success)
        return found;
    if (data && found.format == 8)
        found.bytes.assign(reinterpret_cast<const char*>(data), count);
    if (data && found.format == 32) {
        // Xlib hands out 32-bit items as longs, so `count` is the number of longs and not of
        // bytes.
        const long* items = reinterpret_cast<const long*>(data);
        found.items.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return found;
}

void x_requestor::write_atoms(Atom property, Atom type, const std::vector<Atom>& atoms)
{
    XChangeProperty(display_, window_, property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    // Waits until the server has the list, so that another client can read it once this returns.
    XSync(display_, False);
}
