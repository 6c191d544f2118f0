#pragma once

#include <X11/Xlib.h>

// Xlib's error handlers belong to the process, not to a connection, and its
// defaults end the process with exit(): one bad answer from a clipboard owner
// would end Brantivo with a status of its choosing, running exit handlers
// under the other threads. Under these handlers nothing in Xlib ends the
// process on its own:
// - an error on the clipboard reader's connection is the owner's refusal, and
//   its loss makes the read give up;
// - the loss of any other connection, the window's, ends the program in order
//   with the status for a lost display;
// - any other error is reported on standard error in one line and ignored.

// Installs the handlers, once: connect_x_display (display_x11.hpp) does so
// before the process's first connection, whoever opens it (the runtime's
// start, or the first read of a program on the clipboard alone).
void install_x_error_handlers();

// The connection that clipboard reads use, or nullptr. Errors and its loss are
// recorded for reader_connection_failed() instead of being reported.
void set_reader_connection(Display* display);

// Whether the reader's connection has had an error since the last call; the
// call clears the record.
bool reader_connection_failed();
