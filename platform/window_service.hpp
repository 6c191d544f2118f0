#pragma once

// The window service as the supervisor starts and drives it.

// Makes the 640 x 400 screen the window shows until the run chooses its own.
void create_default_screen();

// The frame renderer, on the supervising thread: render_frame turns the
// visible screen into a frame for the main thread. Once stopped (the end has
// begun) no more frames are rendered, and a use_surface still waiting for the
// renderer hands its thread to the end.
void start_rendering();
void render_frame();
void stop_rendering();

// The main thread's part: creates the window and runs its loop for the rest of
// the process's life. A start-up that fails ends the process with status 1.
[[noreturn]] void run_window(int argc, char** argv);

// Linux: the compositor's own Wayland window in place of the toolkit's X11
// window (window_wayland.cpp), where the supervisor chose Wayland.
// open_wayland_window is called at start-up, while the process has one
// thread and before the clipboard starts: it takes the launcher's activation
// token (XDG_ACTIVATION_TOKEN) out of the environment for the window, so that
// no process started after it (the clipboard's keeper) takes it along, and
// connects to the compositor, so that one that cannot show the window ends
// the start there, with status 1 and one line, before anything is done.
// run_wayland_window is run_window's counterpart.
void open_wayland_window();
[[noreturn]] void run_wayland_window(int argc, char** argv);
