// Reading the X clipboard: the CLIPBOARD selection, the one Ctrl+C and
// Ctrl+V use.
//
// X keeps no clipboard contents of its own: a selection's text lives in the
// client that owns it and is handed over on request. Reading asks the owner
// for the text over a connection of our own (the window toolkit's connection
// belongs to the main thread), and gives up when the owner keeps it waiting
// for a second, because an owner may never answer, as a clipboard another
// program holds open reads as empty.
//
// Reads come from one thread (the run's), which the state here belongs to; it
// needs no locks.

#include "clipboard_backend.hpp"
#include "x11_selection.hpp"

#include <X11/Xatom.h>

#include <algorithm>

namespace {

// How long an owner may keep a read waiting, for its answer and again for
// each piece of an INCR answer: owners that send large texts in small pieces
// need seconds for 20 MB, but never a second without progress.
constexpr auto owner_timeout = std::chrono::seconds(1);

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
    Display* display = open_clipboard_display();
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

std::string read_x11_clipboard()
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
