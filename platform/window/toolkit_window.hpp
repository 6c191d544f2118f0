#pragma once

#include <string_view>

// The window system's part of the toolkit's window, one implementation per
// system (toolkit_window_x11.cpp, toolkit_window_win32.cpp):
// toolkit_window.cpp keeps everything that goes through the toolkit and
// OpenGL, and these calls cover what the toolkit cannot do. All of them run
// on the main thread.

// Called once, right before the toolkit creates the window, which it shows at
// once with a client area of width x height. Whatever a window manager reads
// when it first takes the window on (whether to tile it or let it float) has
// to be on the window by then.
void prepare_window_system(int width, int height);

// Called once, right after the toolkit created the window, with its OpenGL
// context current. From then on the window system's part takes the window's
// close requests and the keys that end or pause the program before the
// toolkit sees them, and reports them with request_end / request_pause; every
// other key press is reported with note_key_press and left to the toolkit.
void attach_window_system();

// Waits until the window system has input for the toolkit, or up to
// `timeout_ms` milliseconds.
void wait_for_window_system(int timeout_ms);

// Tells the window system that the user may not resize the client area away
// from width x height (the runtime itself still may).
void hold_client_size(int width, int height);

// Shows `text` in a small window captioned `title` and returns at once.
void show_alert(std::string_view title, std::string_view text);
