#pragma once

#include <X11/Xlib.h>

#include <string>

// Opening the X display, for the runtime's start-up and the services that
// talk to the X server.

// Connects to the X display `name` (nullptr or empty: the one DISPLAY
// names); nullptr when it cannot. The process's handlers of X errors and lost
// connections (errors_x11.hpp) are installed before its first connection, so
// that every connection opened here or later (the window toolkit's own) ends
// the program in order when it is lost, never through Xlib's exit().
Display* connect_x_display(const char* name);

// The X display `name` names, or where it names none (nullptr or empty) the
// one DISPLAY names; nullptr when neither does.
const char* named_x_display(const char* name);

// Opens a connection to the X display `name` (nullptr: the one DISPLAY names).
// On failure returns nullptr and says in `why`, in a few words and on one
// line, what stood in the way: no display named, or the server's own refusal
// ("Authorization required, ..."). Xlib's connection code writes a refusal
// straight to standard error; here it is caught, so that it comes out once,
// in the caller's one line. Standard error is borrowed meanwhile, so this is
// for while the process has one thread.
Display* open_x_display(const char* name, std::string& why);
