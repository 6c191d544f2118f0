#pragma once

// What reading the X clipboard and keeping it share: the atoms of the
// selection protocol, a hidden window to talk from, waiting for one event
// with a deadline, and taking a property's value.

#include "deadline.hpp"

#include <X11/Xlib.h>

#include <poll.h>
#include <string>
#include <vector>

// Asks XGetWindowProperty for the whole property at once: the server sends
// what there is.
constexpr long whole_property = 0x1fffffff;

struct atoms {
    Atom clipboard;
    Atom utf8_string;
    Atom text;
    Atom compound_text;
    Atom text_plain_utf8; // text/plain;charset=utf-8, the MIME name some toolkits offer
    Atom text_plain;      // text/plain, which toolkits take for ASCII
    Atom targets;
    Atom timestamp;
    Atom multiple;
    Atom save_targets;
    Atom incr;
    Atom atom_pair;
    Atom null;
    Atom clipboard_manager;
    Atom transfer; // the property on our own window that answers arrive in
    Atom offered;  // the one that an owner's list of targets arrives in
};

atoms intern_atoms(Display* display);

// Never mapped: it only names us as requestor or owner, and its property
// changes tell us the server's time and the progress of INCR transfers.
Window create_hidden_window(Display* display);

// The display named on the command line (nullptr: the default one), for every
// connection the clipboard opens.
void set_clipboard_display_name(const char* name);
Display* open_clipboard_display();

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
    bool incomplete = false; // longer than the limit it was taken with
};

// Reads a property of `window`, up to `limit` bytes, and deletes it when it
// was taken whole; deleting is also what asks an INCR sender for its next
// piece. Throws std::bad_alloc when there is no memory for the value, in
// Xlib or here.
bool take_property(Display* display, Window window, Atom name, property& out, std::size_t limit);

// Takes a list of atoms (a TARGETS answer, of type ATOM) of at most `most`
// items off `window`, and deletes the property whatever it held. False, with
// `out` empty, when it holds no such list, or a longer one. The items are
// numbers as the owner wrote them: not every one need name an atom.
bool take_atom_list(Display* display, Window window, Atom name, std::vector<Atom>& out, long most);
