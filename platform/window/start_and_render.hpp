#pragma once

// The window as the supervisor starts it on the main thread, and the frame
// renderer it drives on the supervising thread.

#include <string>

struct window_options;

// Makes the 640 x 400 screen the window shows until the run chooses its own.
void create_default_screen();

// The frame renderer, on the supervising thread: render_frame turns the
// visible screen into a frame for the main thread. Once stopped (the end has
// begun) no more frames are rendered, and a use_surface still waiting for the
// renderer hands its thread to the end.
void start_rendering();
void render_frame();
void stop_rendering();

// Windows only (toolkit_window_win32.cpp): takes DISPLAY out of the process's
// environment, so that the toolkit does not take it for a display device's
// name. It changes the environment, which is only safe while the process has
// one thread.
void forget_x_display_name();

// The main thread's part: creates the window with the toolkit's options as
// read up front (options.hpp) and runs its loop for the rest of the
// process's life. A start-up that fails says why in one line and ends the
// program with failed_window_status.
[[noreturn]] void run_window(const window_options& options);

// Linux: the compositor's own Wayland window in place of the toolkit's X11
// window (toplevel_wayland.cpp), where the supervisor chose Wayland. At
// start-up, while the process has one thread: prepare_wayland_window, before
// the clipboard starts, takes the launcher's activation token
// (XDG_ACTIVATION_TOKEN) out of the environment for the window, so that no
// process started after it (the clipboard's keeper) takes it along;
// connect_wayland_window then connects to the compositor WAYLAND_DISPLAY
// names and finds what the window needs there, or else says in `why`, in a
// few words on one line, what stands in the way. run_wayland_window is
// run_window's counterpart.
void prepare_wayland_window();
bool connect_wayland_window(std::string& why);
[[noreturn]] void run_wayland_window(const window_options& options);
