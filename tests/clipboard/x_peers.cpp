/*
 * Plays the other programs that take part in X selections, so a test can exercise clipboard code
 * from outside, and runs commands under a time limit. Each peer opens its own display connection
 * with an unmapped window. The owner and manager take their selection in the constructor and then
 * serve requests on a thread that alone uses the connection until the destructor joins it. A
 * request is answered by writing the data to a property on the requestor's window and then sending
 * SelectionNotify. The requestor works the other way: convert asks and waits for the notice, and
 * read fetches the property.
 */
#include "x_peers.hpp"

#include <X11/Xatom.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <set>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using steady = std::chrono::steady_clock;

// Rounds up, so 0.3 ms left gives 1 and a result of 0 means the deadline has passed. A past
// deadline gives 0 rather than a negative number, which poll would take as waiting forever.
int milliseconds_until(steady::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The next event, waiting no longer than the deadline.
bool next_event(Display* display, XEvent& event, steady::time_point deadline)
{
    // XPending comes before poll because Xlib may already have read events into its own queue,
    // where the socket no longer shows them. It also flushes pending requests. A queued event is
    // returned even when the deadline has passed.
    while (XPending(display) == 0) {
        const int left = milliseconds_until(deadline);
        if (left == 0)
            return false;
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        poll(&ready, 1, left);
    }
    XNextEvent(display, &event);
    return true;
}

// The peers' connections. A peer may talk to a requestor whose window is
// already gone; that error is the requestor's doing and must not end the
// test. Errors on any other connection still do, as Xlib's own handler has it.
std::mutex peers_lock;
std::set<Display*> peers;
XErrorHandler xlib_handler = nullptr;

// Xlib calls this for errors on every connection in the process, so the display decides. The lock
// covers just the lookup and is released before the error is passed on.
int ignore_peer_errors(Display* display, XErrorEvent* error)
{
    {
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
    // The handler is installed once. A second XSetErrorHandler would return ignore_peer_errors
    // itself, and forwarding an error would then recurse without end.
    if (!xlib_handler)
        xlib_handler = XSetErrorHandler(ignore_peer_errors);
    peers.insert(display);
    return display;
}

void close_display(Display* display)
{
    // The display stays in the set until it is closed, because XCloseDisplay does a last sync that
    // can still deliver errors to the handler.
    XCloseDisplay(display);
    std::lock_guard<std::mutex> hold(peers_lock);
    peers.erase(display);
}

Window hidden_window(Display* display)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Selection events arrive without being selected, but property changes on the window need this
    // mask.
    XSelectInput(display, window, PropertyChangeMask);
    return window;
}

void own(Display* display, Window window, const char* selection)
{
    const Atom atom = XInternAtom(display, selection, False);
    XSetSelectionOwner(display, atom, window, CurrentTime);
    // XSetSelectionOwner reports no refusal, so the owner is read back. The round trip also means
    // the server has handled the claim before this returns.
    if (XGetSelectionOwner(display, atom) != window)
        throw std::runtime_error(std::string("cannot own ") + selection);
}

// A property of None tells the requestor that the conversion was refused. For any other value the
// data must already be in that property, since the requestor may read it as soon as the event
// arrives.
void notify(Display* display, const XSelectionRequestEvent& request, Atom property)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = property;
    reply.time = request.time;
    // With an empty event mask the server sends the event to the client that created the
    // requestor's window, whatever events that client selected.
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
}

} // namespace

command_result run_command(const std::vector<std::string>& command, std::string_view input, bool capture,
                           std::chrono::milliseconds limit)
{
    // A program that stops reading its input must not end the test.
    signal(SIGPIPE, SIG_IGN);
    int to_child[2], from_child[2];
    // Close-on-exec keeps the original pipe ends out of the child, while the copies made by dup2
    // stay open. If the child kept a writing end of its own input pipe, it would never see the end
    // of its input.
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    if (capture)
        posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawnp looks the program up in PATH and returns an error number instead of setting
    // errno.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here too. While this process held the writing end of the output
    // pipe, reading would never reach the end. Without capture no writer is left at all once the
    // child has started, so the output side ends at once.
    close(to_child[0]);
    close(from_child[1]);
    if (spawned != 0) {
        close(to_child[1]);
        close(from_child[0]);
        throw std::runtime_error("cannot start " + command[0]);
    }

    command_result result;
    const auto deadline = steady::now() + limit;
    int in = to_child[1], out = from_child[0];
    if (input.empty()) {
        close(in);
        in = -1;
    }
    // Input and output are served in one loop, because a child blocked on a full output pipe may
    // stop reading its input. A descriptor set to -1 is finished, and the loop ends when both are
    // or when the time is up.
    while ((in >= 0 || out >= 0) && milliseconds_until(deadline) > 0) {
        pollfd ready[2];
        nfds_t count = 0;
        if (in >= 0)
            ready[count++] = {in, POLLOUT, 0};
        if (out >= 0)
            ready[count++] = {out, POLLIN, 0};
        if (poll(ready, count, milliseconds_until(deadline)) <= 0)
            continue;
        for (nfds_t i = 0; i < count; ++i) {
            // Any flag counts, not just the requested one: a closed pipe may report only POLLHUP
            // or POLLERR, and the read or write below then finds out.
            if (ready[i].revents == 0)
                continue;
            if (ready[i].fd == in) {
                const ssize_t sent = write(in, input.data(), std::min<std::size_t>(input.size(), 1 << 16));
                // Only the bytes accepted are dropped, so a short write leaves the rest for the
                // next round.
                if (sent > 0)
                    input.remove_prefix(static_cast<std::size_t>(sent));
                // A failed write, as when the program has closed its input, ends the input just as
                // sending the last byte does. Closing gives the child its end of file.
                if (sent < 0 || input.empty()) {
                    close(in);
                    in = -1;
                }
            } else {
                char buffer[1 << 16];
                const ssize_t got = read(out, buffer, sizeof buffer);
                if (got > 0) {
                    result.output.append(buffer, static_cast<std::size_t>(got));
                } else {
                    close(out);
                    out = -1;
                }
            }
        }
    }
    // Taken before the leftovers are closed, so it tells whether both pipes ended by themselves. A
    // background process that inherited the captured output can hold it open past the limit, and
    // then finished is false although the command itself has exited.
    const bool output_closed = in < 0 && out < 0;
    if (in >= 0)
        close(in);
    if (out >= 0)
        close(out);

    int status = 0;
    pid_t waited;
    // The status is asked for at least once, even when the loop above used up all the time.
    while ((waited = waitpid(pid, &status, WNOHANG)) == 0 && milliseconds_until(deadline) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (waited != pid) {
        // The second wait collects the killed child so that it does not remain as a zombie. The
        // output gathered so far is still returned.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return result;
    }
    result.finished = output_closed;
    // An exit code of 3 gives 3, and death by a signal gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = steady::now() + limit;
    // The condition is tested before the clock, so it runs at least once even with a limit of
    // zero.
    while (!condition()) {
        if (steady::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool process_gone(pid_t pid)
{
    // Nobody may be collecting exit statuses of orphans here, so a process
    // that has ended can stay listed as a zombie.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The name in parentheses may itself contain a parenthesis, so the last one is sought. In "77
    // (a) b) Z 1" that is at index 8, and the three characters from there are ") Z", a zombie.
    const auto after_name = line.rfind(')');
    return after_name == std::string::npos || line.compare(after_name, 3, ") Z") == 0;
}

Window clipboard_owner()
{
    Display* display = open_display();
    const Window owner = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
    close_display(display);
    return owner;
}

void clear_clipboard()
{
    Display* display = open_display();
    // A selection loses its owner when the owning window is destroyed, and closing the connection
    // destroys it. So the clipboard is first taken from whoever has it and then dropped. The
    // server handles the disconnect in its own time, hence the wait, which also catches another
    // program taking the clipboard over.
    own(display, hidden_window(display), "CLIPBOARD");
    close_display(display);
    if (!eventually([] { return clipboard_owner() == None; }, std::chrono::seconds(3)))
        throw std::runtime_error("the clipboard keeps an owner");
}

// ---------------------------------------------------------------------------

fake_owner::fake_owner(std::map<std::string, std::string> offers, behaviour how)
    : offers_(std::move(offers)), how_(how), display_(open_display()), window_(hidden_window(display_))
{
    // The clipboard is owned before the thread starts, so a test can ask for it as soon as the
    // constructor returns, and the two threads never use the connection at the same time.
    own(display_, window_, "CLIPBOARD");
    thread_ = std::thread([this] { serve(); });
}

fake_owner::~fake_owner()
{
    // The order matters: serve sees the flag after its current wait or answer, and the connection
    // may be closed only when the thread has ended.
    stop_ = true;
    thread_.join();
    close_display(display_);
}

void fake_owner::serve()
{
    Atom incr = XInternAtom(display_, "INCR", False);
    // The one transfer a stalling owner starts: where its pieces go.
    Window stalled_requestor = None;
    Atom stalled_property = None;
    std::string stalled_text;
    bool first_piece_sent = false;

    while (!stop_) {
        // The selection stays owned but no event is read, so a requestor gets neither data nor a
        // refusal.
        if (how_ == behaviour::stays_silent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        XEvent event;
        if (!next_event(display_, event, steady::now() + std::chrono::milliseconds(20)))
            continue;
        // In an incremental transfer the requestor deletes the property to ask for the next piece.
        // The first deletion gets half of the text, 5 bytes of 10, and later ones get nothing, so
        // neither the rest nor the empty piece that marks the end arrives.
        if (event.type == PropertyNotify && event.xproperty.window == stalled_requestor &&
            event.xproperty.atom == stalled_property && event.xproperty.state == PropertyDelete &&
            !first_piece_sent) {
            const std::string piece = stalled_text.substr(0, stalled_text.size() / 2);
            XChangeProperty(display_, stalled_requestor, stalled_property, XInternAtom(display_, "UTF8_STRING", False),
                            8, PropModeReplace, reinterpret_cast<const unsigned char*>(piece.data()),
                            static_cast<int>(piece.size()));
            XFlush(display_);
            first_piece_sent = true;
            continue;
        }
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        if (how_ == behaviour::answers_late)
            std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        // Only the first request for an offered target stalls. Requests for other targets, and
        // those that come after it, go to answer as usual.
        if (how_ == behaviour::stalls_mid_transfer && stalled_requestor == None) {
            char* target = XGetAtomName(display_, request.target);
            const auto offer = offers_.find(target);
            XFree(target);
            if (offer != offers_.end()) {
                stalled_requestor = request.requestor;
                stalled_property = request.property;
                stalled_text = offer->second;
                // Deletions are selected before the INCR property is written, so the requestor's
                // first one cannot be missed. Event masks are kept per client, so the requestor's
                // own selection is not changed.
                XSelectInput(display_, request.requestor, PropertyChangeMask);
                // Xlib takes data of format 32 as an array of long, even where long has 64 bits.
                const long size = static_cast<long>(stalled_text.size());
                XChangeProperty(display_, request.requestor, request.property, incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                notify(display_, request, request.property);
                continue;
            }
        }
        answer(request);
    }
}

// Offers are looked up by target name, and TARGETS is no exception: it is refused unless the test
// offers it. The data is written whole, with the target as its type.
void fake_owner::answer(const XSelectionRequestEvent& request)
{
    char* target = XGetAtomName(display_, request.target);
    const auto offer = offers_.find(target);
    XFree(target);
    if (offer == offers_.end() || request.property == None) {
        notify(display_, request, None);
        return;
    }
    XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offer->second.data()),
                    static_cast<int>(offer->second.size()));
    notify(display_, request, request.property);
}

// ---------------------------------------------------------------------------

fake_manager::fake_manager() : display_(open_display()), window_(hidden_window(display_))
{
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
        // Every other request, including those for CLIPBOARD after a save, is answered from the
        // copies.
        if (request.selection == manager && request.target == save_targets)
            save(request);
        else
            answer(request);
    }
}

// Fetches each named target from the present clipboard owner, then takes the clipboard over and
// reports back. It runs on the serving thread, so other requests are not answered meanwhile.
void fake_manager::save(const XSelectionRequestEvent& request)
{
    // The asker names the targets to save in the request's property.
    std::vector<Atom> targets;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (request.property != None &&
        XGetWindowProperty(display_, request.requestor, request.property, 0, 1024, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data && type == XA_ATOM && format == 32) {
        // Items of format 32 come back as longs, which is also the size of an Atom, so the array
        // can be read directly.
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        targets.assign(atoms, atoms + count);
    }
    if (data)
        XFree(data);

    const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    const Atom copy = XInternAtom(display_, "MANAGER_COPY", False);
    // One deadline covers all targets together, not three seconds for each.
    const auto deadline = steady::now() + std::chrono::seconds(3);
    for (const Atom target : targets) {
        XConvertSelection(display_, clipboard, target, copy, window_, CurrentTime);
        XEvent event;
        while (next_event(display_, event, deadline) && event.type != SelectionNotify) {
        }
        if (event.type != SelectionNotify || event.xselection.property == None)
            continue;
        unsigned char* text = nullptr;
        // Reading with delete set frees the property for the next target. The length counts units
        // of four bytes, so up to 4 MiB is read. An incremental answer starts with a property of
        // format 32 and is therefore not copied.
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
    // Ownership moves only after the conversions, which need the old owner. The reply goes last,
    // so an asker that quits on receiving it leaves the clipboard already in the manager's hands.
    own(display_, window_, "CLIPBOARD");
    saved_ = true;
    notify(display_, request, request.property);
}

// Copies are keyed by atom, which works between clients because atoms are the same for the whole
// server.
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
    return XInternAtom(display_, name, False);
}

std::string x_requestor::atom_name(Atom atom)
{
    // None is not a valid atom: XGetAtomName would return null for it, and a string cannot be
    // built from that.
    if (atom == None)
        return "None";
    char* name = XGetAtomName(display_, atom);
    std::string copy = name;
    XFree(name);
    return copy;
}

// Returns the property that holds the answer, ready for read. None stands both for a refusal and
// for no answer within three seconds. Other events that arrive meanwhile are dropped.
Atom x_requestor::convert(Atom target, Atom property)
{
    XConvertSelection(display_, atom("CLIPBOARD"), target, property, window_, CurrentTime);
    const auto deadline = steady::now() + std::chrono::seconds(3);
    XEvent event;
    while (next_event(display_, event, deadline)) {
        if (event.type == SelectionNotify)
            return event.xselection.property;
    }
    return None;
}

// Fills bytes for format 8 and items for format 32. A property that does not exist gives type
// None, format 0 and no data. The property is left in place, so reading does not ask an
// incremental owner for more.
x_requestor::contents x_requestor::read(Atom property)
{
    contents found;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window_, property, 0, 1 << 20, False, AnyPropertyType, &found.type,
                           &found.format, &count, &after, &data) != Success)
        return found;
    if (data && found.format == 8)
        found.bytes.assign(reinterpret_cast<const char*>(data), count);
    if (data && found.format == 32) {
        // Each 32-bit item takes a whole long here, so three atoms fill 24 bytes where long has 64
        // bits.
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
    // The sync waits until the server has handled the write, so a peer on another connection that
    // is told of the property finds it there.
    XSync(display_, False);
}
