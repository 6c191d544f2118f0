#pragma once

// What the runtime's own sources share with one another: events.cpp keeps the
// threads and the end, window.cpp the surfaces, the frames and the main
// thread's loop. The program itself uses only the public headers.

// Reports from the window's thread: a close request or one of the keys that
// end the program, a key that pauses the run, and any key press at all (which
// ends a pause).
void request_end();
void request_pause();
void note_key_press();

// Whether the end of the program has begun: long calls on the run's thread
// (a clipboard read) look at it and give up, so that the end need not wait.
bool program_is_ending();

// The status of a run whose display connection was lost: the X server ended,
// or the window was killed (as xkill does).
inline constexpr int lost_display_status = 3;

// The window's display connection is gone: ends the program in order with
// lost_display_status, at whatever point the run and the window's start-up
// have reached. The calling thread never returns.
[[noreturn]] void end_for_lost_display();

// Lets an end that waits for the window's start-up go on, when the window can
// no longer be set up.
void abandon_window_start_up();

// Sleeps up to `milliseconds`, returning early once the end has begun, so that
// a waiting run's thread parks without delay.
void sleep_unless_ending(int milliseconds);

// The window's and the sound's start-up (loading their libraries, opening the
// display and the device) costs tens of milliseconds of processor time. On a
// machine of few cores that time would be taken from the run's first steps,
// which for Brantivo are the clipboard work the user waits for; so both wait
// until the run first plays a tone, waits or ends, or until
// stacks_start_limit_ms have passed since the start.
inline constexpr int stacks_start_limit_ms = 100;
void let_stacks_start();
void wait_until_stacks_may_start();

// Ends the process at once with `status`. Static destructors and atexit
// handlers are skipped on purpose: the main thread may be inside the window
// toolkit at that moment, and tearing down state under it could crash or turn
// the status into another one.
[[noreturn]] void exit_process(int status);

// Asks the supervising thread for a frame now rather than at its next turn.
void request_frame();

// The surfaces and frames, for run_program and the supervising thread.
void create_default_screen();
void start_rendering();
void render_frame();
// Once the end has begun no more frames are rendered; a use_surface still
// waiting for the renderer then hands its thread to the end.
void stop_rendering();

// The main thread's part: creates the window and runs its loop for the rest of
// the process's life.
[[noreturn]] void run_window(int argc, char** argv);

// Returns once the window is set up. A start-up that fails ends the process
// with status 1 instead, so an end that waits here never reports success for
// a start-up that failed.
void wait_for_window_start_up();
