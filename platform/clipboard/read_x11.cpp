// Reading the X clipboard: the CLIPBOARD selection, the one Ctrl+C and
// Ctrl+V use. X keeps no clipboard contents of its own: the owner hands its
// text over on request, here over a connection of our own (the toolkit's
// belongs to the main thread), within the limits of every clipboard read, for
// an owner may never answer or never stop sending. Reads come from the run's
// thread alone, which the state here belongs to; it needs no locks.

#include "arriving_text.hpp"
#include "read_limits.hpp"
#include "selection_x11.hpp"
#include "start_and_end.hpp"
#include "systems.hpp"
#include "text_types_x11.hpp"
#include "clock.hpp"
#include "runtime/start_up_order.hpp"
#include "runtime/x11/errors_x11.hpp"

#include <X11/Xatom.h>

#include <chrono>
#include <new>
#include <thread>
#include <vector>

namespace {

// Real owners list a few dozen targets at most. A longer list counts as none,
// like the TARGETS of an owner that does not answer them.
constexpr long most_targets = 1024;

// How long after Brantivo's window is up the read asks again for the text
// that Xwayland's window manager offers once the window has the focus, and
// how often.
constexpr std::int64_t focus_text_wait_ms = 250;
constexpr auto focus_text_interval = std::chrono::milliseconds(5);

struct reader {
    Display* display = nullptr;
    Window window = None;
    atoms atom{};
    // The owner's window that the read watches (None once the read cannot
    // tell whether its requests went there), the window whose events it
    // selected, and the request that began the watch: a DestroyNotify from
    // before it is an earlier read's, of a window whose number may have come
    // back since with another.
    Window owner = None;
    Window selected = None;
    unsigned long watched_from = 0;
    bool watch_checked = false;
};

reader the_reader;

// The connection the supervisor opened at the start, until the first read
// takes it over: given before the run's thread starts, and then the thread's.
Display* start_up_display = nullptr;

bool connect_reader()
{
    if (the_reader.display)
        return true;
    // A program on the clipboard alone, or a read after one that gave up,
    // opens a connection of its own.
    Display* display = start_up_display ? start_up_display : open_clipboard_display();
    start_up_display = nullptr;
    if (!display)
        return false;
    set_reader_connection(display);
    the_reader = {display, create_hidden_window(display), intern_atoms(display)};
    return true;
}

// After a read that gave up an answer may still come: a new connection cannot
// mistake it for the answer to a later request. Closing it also ends the
// watch of the owner.
void drop_reader()
{
    set_reader_connection(nullptr);
    XCloseDisplay(the_reader.display);
    the_reader = {};
}

// While the read runs, the owner's window is watched: an owner that ends
// (killed, or closed in the middle of a long text) has its windows destroyed,
// and the read gives up at once instead of waiting out the owner's silence.
// The core protocol tells of it (StructureNotify on the window, which any
// client may select); the XFixes extension would tell no more that matters
// here, and would cost a library to load.
//
// Learns who owns the clipboard and watches its window before anything is
// asked of it, so that no end of the window can pass unseen. False when the
// clipboard has no owner.
bool watch_owner()
{
    reader& r = the_reader;
    r.owner = XGetSelectionOwner(r.display, r.atom.clipboard);
    // With this reply came every error an earlier read's requests earned
    // (ending its watch of a window that had gone since): none is this
    // read's.
    reader_connection_failed();
    if (r.owner == None)
        return false;
    r.selected = r.owner;
    r.watched_from = NextRequest(r.display);
    r.watch_checked = false;
    XSelectInput(r.display, r.owner, StructureNotifyMask);
    return true;
}

// Who has the request just sent. The clipboard may change hands between the
// look at its owner and a request, and the window watched may then end
// without having had the request: the read gives up on the end of the
// watched window only while the clipboard has not gone to another since, so
// that it never leaves a request with an owner that lives. (An owner that
// answers a window gone by then may end on the X error, as xclip does, and
// the user's clipboard with it.) Should the watched window have gone before
// the watch began, the watch's X error came before this reply, and the
// request went to the owner after it, or, with none, the server refused it
// at once.
void follow_request()
{
    reader& r = the_reader;
    const Window now = XGetSelectionOwner(r.display, r.atom.clipboard);
    const bool watch_failed = !r.watch_checked && reader_connection_failed();
    r.watch_checked = true;
    if (watch_failed || (now != None && now != r.owner))
        r.owner = None;
}

void end_watch()
{
    XSelectInput(the_reader.display, the_reader.selected, NoEventMask);
    the_reader.owner = None;
    the_reader.selected = None;
}

bool owner_has_gone(const XEvent& event)
{
    return the_reader.owner != None && event.type == DestroyNotify &&
           event.xdestroywindow.window == the_reader.owner && event.xany.serial >= the_reader.watched_from;
}

bool is_for_reader(const XEvent& event)
{
    return (event.type == SelectionNotify && event.xselection.requestor == the_reader.window) ||
           (event.type == PropertyNotify && event.xproperty.window == the_reader.window);
}

// The owner's next move, within the read's limits. An X error on our
// connection (a property name that is no atom, say) ends the read too, and so
// does the end of the owner's window: an owner that has gone sends nothing
// more. Everything an owner sent before it went comes before the news of its
// end. Other events (the owner's window moved, an earlier read's) are
// dropped.
bool wait_for_owner(read_limits& limits, XEvent& event)
{
    for (;;) {
        const int wait = limits.wait_ms();
        if (wait == 0 || reader_connection_failed())
            return false;
        const auto until = steady::now() + std::chrono::milliseconds(wait);
        if (!wait_for_event(the_reader.display, event, until, [](const XEvent&) { return true; }))
            continue;
        if (owner_has_gone(event))
            return false;
        if (is_for_reader(event))
            return true;
    }
}

enum class outcome { received, refused, gave_up };

// Asks the owner for `target` in our property `into`. Received: the owner put
// its answer in `answered_in`; refused: the owner has no such target, or the
// clipboard no owner.
outcome ask_owner(Atom target, Atom into, read_limits& limits, Atom& answered_in)
{
    XConvertSelection(the_reader.display, the_reader.atom.clipboard, target, into, the_reader.window, CurrentTime);
    follow_request();
    XEvent event;
    do {
        if (!wait_for_owner(limits, event))
            return outcome::gave_up;
    } while (event.type != SelectionNotify);
    // The owner answers None when it has no such target, and the server
    // answers None itself when the selection has no owner.
    answered_in = event.xselection.property;
    return answered_in == None ? outcome::refused : outcome::received;
}

// Takes the property with what the read may still hold; a larger one, as
// much as one the owner keeps appending to, ends the read.
outcome take_answer(read_limits& limits, Atom name, property& answer)
{
    if (!take_property(the_reader.display, the_reader.window, name, answer, limits.room()) ||
        reader_connection_failed())
        return outcome::refused;
    if (answer.incomplete || !limits.add(answer.bytes.size()))
        return outcome::gave_up;
    return outcome::received;
}

// The pieces of an INCR answer: each is put into our property and taken out
// again, until an empty piece ends the transfer. A transfer that stalls,
// drips, grows too large, outgrows our memory or loses its owner ends with
// nothing at all, never with the part that came.
outcome receive_pieces(read_limits& limits, property& answer)
{
    const atoms& atom = the_reader.atom;
    arriving_text text;
    for (;;) {
        XEvent event;
        if (!wait_for_owner(limits, event))
            return outcome::gave_up;
        if (event.type != PropertyNotify || event.xproperty.atom != atom.transfer ||
            event.xproperty.state != PropertyNewValue)
            continue;
        property piece;
        const outcome taken = take_answer(limits, atom.transfer, piece);
        if (taken == outcome::gave_up)
            return taken;
        if (taken == outcome::refused)
            continue;
        answer.type = piece.type;
        answer.format = piece.format;
        if (piece.bytes.empty())
            return text.take(answer.bytes) ? outcome::received : outcome::gave_up;
        if (!text.add(piece.bytes))
            return outcome::gave_up;
    }
}

// The text as `target`; refused when the answer holds no text
// (text_types_x11.hpp).
outcome convert_to_text(Atom target, read_limits& limits, std::string& text)
{
    Atom answered_in;
    outcome result = ask_owner(target, the_reader.atom.transfer, limits, answered_in);
    if (result != outcome::received)
        return result;
    property answer;
    result = take_answer(limits, answered_in, answer);
    if (result == outcome::received && answer.type == the_reader.atom.incr)
        result = receive_pieces(limits, answer);
    if (result != outcome::received)
        return result;
    return answer_as_text(the_reader.display, the_reader.atom, answer, text) ? outcome::received
                                                                             : outcome::refused;
}

// The targets the owner lists. Refused when there is no list to go by: the
// owner refuses TARGETS, or answers them in another type or format, or with
// more than most_targets of them.
outcome ask_for_targets(read_limits& limits, std::vector<Atom>& offered)
{
    Atom answered_in;
    const outcome result = ask_owner(the_reader.atom.targets, the_reader.atom.offered, limits, answered_in);
    if (result != outcome::received)
        return result;
    if (!take_atom_list(the_reader.display, the_reader.window, answered_in, offered, most_targets) ||
        reader_connection_failed())
        return outcome::refused;
    return outcome::received;
}

// The text is asked for as UTF8_STRING first: the usual owners (toolkits,
// browsers, xclip) have it, so that a read costs them one request. Only an
// owner that refuses it is asked for its TARGETS, and then for the best text
// type among them (text_types_x11.hpp); one that does not answer TARGETS is
// asked for STRING. All the targets an owner is asked for share the read's
// limits: one that answers TARGETS and then nothing gives up a second after
// the start, as one silent from the start does.
outcome read_text(read_limits& limits, std::string& text)
{
    if (!watch_owner())
        return outcome::refused;
    outcome result = convert_to_text(the_reader.atom.utf8_string, limits, text);
    if (result != outcome::refused)
        return result;
    std::vector<Atom> offered;
    result = ask_for_targets(limits, offered);
    if (result == outcome::gave_up)
        return result;
    // STRING is the text type that owners have offered since X began.
    const std::vector<Atom> types =
        result == outcome::received ? text_targets_among(the_reader.atom, offered) : std::vector<Atom>{XA_STRING};
    for (const Atom type : types) {
        result = convert_to_text(type, limits, text);
        if (result != outcome::refused)
            return result;
    }
    return outcome::refused;
}

// On a Wayland session's Xwayland the compositor's window manager hands the
// desktop's clipboard to X11; wlroots' does so only while an X11 window has
// the keyboard focus (cage, which offers no data-control, so that Brantivo
// uses X11 there). At the start the clipboard then has no text, though the
// user copied one: no owner, or the window manager's, which offers no text
// until then. So after a read that found no text the window may come up (the
// compositor gives it the focus), and the read asks again for a moment after
// it is up.
outcome read_text_with_the_focus(read_limits& limits, std::string& text)
{
    // The window's start-up must not wait for this read in turn.
    release_start_ups();
    if (!wait_until_window_is_up())
        return outcome::refused;
    const std::int64_t until = runtime_milliseconds() + focus_text_wait_ms;
    outcome result;
    do {
        std::this_thread::sleep_for(focus_text_interval);
        result = read_text(limits, text);
    } while (result == outcome::refused && runtime_milliseconds() < until);
    return result;
}

} // namespace

void use_x_display_for_reads(Display* display)
{
    start_up_display = display;
}

std::string read_x11_clipboard(bool on_xwayland)
{
    if (!connect_reader())
        return {};
    read_limits limits;
    std::string text;
    outcome result;
    try {
        result = read_text(limits, text);
        if (result == outcome::refused && on_xwayland)
            result = read_text_with_the_focus(limits, text);
    } catch (const std::bad_alloc&) {
        // Memory ran out while the text came, in Xlib or here: as when the
        // text outgrows its limit, there is no text.
        result = outcome::gave_up;
    }
    if (result != outcome::received) {
        drop_reader();
        return {};
    }
    end_watch();
    return text;
}
