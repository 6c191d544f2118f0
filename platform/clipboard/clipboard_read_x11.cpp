// Reading the X clipboard: the CLIPBOARD selection, the one Ctrl+C and
// Ctrl+V use.
//
// X keeps no clipboard contents of its own: a selection's text lives in the
// client that owns it and is handed over on request. Reading asks the owner
// for the text over a connection of our own (the window toolkit's connection
// belongs to the main thread), within the limits of every clipboard read: an
// owner may never answer, as a clipboard another program holds open reads as
// empty, or may never stop sending.
//
// Reads come from one thread (the run's), which the state here belongs to; it
// needs no locks.

#include "arriving_text.hpp"
#include "clipboard_backend.hpp"
#include "clipboard_read_limits.hpp"
#include "x11_display.hpp"
#include "x11_errors.hpp"
#include "x11_selection.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <new>

namespace {

struct reader {
    Display* display = nullptr;
    Window window = None;
    atoms atom{};
};

reader the_reader;

bool connect_reader()
{
    if (the_reader.display)
        return true;
    // For programs on the clipboard alone; the runtime installed them at its
    // start already.
    install_x_error_handlers();
    // The runtime's start opened the display already; a program on the
    // clipboard alone, or a read after one that gave up, opens its own.
    Display* display = take_start_up_display();
    if (!display)
        display = open_clipboard_display();
    if (!display)
        return false;
    set_reader_connection(display);
    the_reader = {display, create_hidden_window(display), intern_atoms(display)};
    return true;
}

// After a read that gave up an answer may still come: a new connection cannot
// mistake it for the answer to a later request.
void drop_reader()
{
    set_reader_connection(nullptr);
    XCloseDisplay(the_reader.display);
    the_reader = {};
}

enum class outcome { received, refused, gave_up };

bool is_for_reader(const XEvent& event)
{
    return (event.type == SelectionNotify && event.xselection.requestor == the_reader.window) ||
           (event.type == PropertyNotify && event.xproperty.window == the_reader.window);
}

// The owner's next move, within the read's limits. An X error on our
// connection (a property name that is no atom, say) ends the read too.
bool wait_for_owner(read_limits& limits, XEvent& event)
{
    for (;;) {
        const int wait = limits.wait_ms();
        if (wait == 0 || reader_connection_failed())
            return false;
        const auto until = steady::now() + std::chrono::milliseconds(wait);
        if (wait_for_event(the_reader.display, event, until, is_for_reader))
            return true;
    }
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
// drips, grows too large or outgrows our memory ends with nothing at all,
// never with the part that came.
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

outcome convert_clipboard(Atom target, read_limits& limits, std::string& text)
{
    const atoms& atom = the_reader.atom;
    XConvertSelection(the_reader.display, atom.clipboard, target, atom.transfer, the_reader.window, CurrentTime);
    XEvent event;
    do {
        if (!wait_for_owner(limits, event))
            return outcome::gave_up;
    } while (event.type != SelectionNotify);
    // The owner answers None when it has no such target, and the server
    // answers None itself when the selection has no owner.
    if (event.xselection.property == None)
        return outcome::refused;
    property answer;
    const outcome taken = take_answer(limits, event.xselection.property, answer);
    if (taken != outcome::received)
        return taken;
    if (answer.type == atom.incr) {
        const outcome pieces = receive_pieces(limits, answer);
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

std::string read_x11_clipboard()
{
    if (!connect_reader())
        return {};
    read_limits limits;
    std::string text;
    outcome result;
    try {
        result = convert_clipboard(the_reader.atom.utf8_string, limits, text);
        if (result == outcome::refused)
            result = convert_clipboard(XA_STRING, limits, text);
    } catch (const std::bad_alloc&) {
        // Memory ran out while the text came, in Xlib or here: as when the
        // text outgrows its limit, there is no text.
        result = outcome::gave_up;
    }
    if (result != outcome::received)
        drop_reader();
    if (result != outcome::received)
        return {};
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
}
