#pragma once

struct window_options;

// What the supervisor prepares on each system before the process starts any
// thread, after the clipboard service has started (supervisor_x11.cpp, supervisor_win32.cpp): the display the window
// and the clipboard will use, checked for what the window needs, so that a
// display the window cannot live on ends the run before it changes anything.
// A display that fails the check is reported in one line and ends the process
// with failed_window_status.
void prepare_display(const window_options& options);
