#pragma once

#include "clipboard.hpp"

struct window_options;

// What the supervisor does differently on each system (supervisor_unix.cpp,
// supervisor_win32.cpp), all of it while the process has one thread.

// Chooses, once, the window system that the window and the clipboard both
// use, before the clipboard service starts; Windows has one (any).
window_system choose_window_system(const window_options& options);

// After the clipboard service has started: the display the window and the
// clipboard will use on `system`, checked for what the window needs, so that
// a display the window cannot live on ends the run before it changes
// anything. A display that fails the check is reported in one line and ends
// the process with failed_window_status.
void prepare_display(const window_options& options, window_system system);

// Runs the window of `system` on the main thread for the rest of the
// process's life.
[[noreturn]] void run_window_on(window_system system, const window_options& options);
