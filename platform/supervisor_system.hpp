#pragma once

// What the supervisor does differently on each system (supervisor_x11.cpp,
// supervisor_win32.cpp).

// Prepares what has to be in place before the process opens any display
// connection or starts a thread.
void prepare_display_connections();

// Chooses, once at start-up, while the process has one thread and before the
// clipboard starts, the window system that the window and the clipboard both
// use. display_name is the toolkit's -display option, or nullptr. Windows has
// one system.
void choose_window_system(const char* display_name);

// Runs the chosen window on the main thread for the rest of the process's
// life.
[[noreturn]] void run_chosen_window(int argc, char** argv);
