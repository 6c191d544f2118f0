#pragma once

#include "clipboard.hpp"

struct window_options;

// What the supervisor does differently on each system (supervisor_unix.cpp,
// supervisor_win32.cpp).

// Chooses, once, the window system that the window and the clipboard both
// use, while the process has one thread and before the clipboard service
// starts, and returns where the clipboard is for it. Windows has one.
clipboard_system choose_window_system(const window_options& options);

// What the supervisor prepares before the process starts any thread, after
// the clipboard service has started: the display the window and the
// clipboard will use, checked for what the window needs, so that a display
// the window cannot live on ends the run before it changes anything. A
// display that fails the check is reported in one line and ends the process
// with failed_window_status.
void prepare_display(const window_options& options);

// Runs the chosen window on the main thread for the rest of the process's
// life.
[[noreturn]] void run_chosen_window(const window_options& options);
