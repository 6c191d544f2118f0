#pragma once

// The bottom of the runtime: the state its threads share (the run's pending
// events, the end of the program and its status, the frame request, the
// start-up order), its errors, its clock and the process's exit. The services
// (window, tone, waits, clipboard) and the supervisor on top call it; it calls
// none of them, so that each service links with this alone beneath it.

#include "clock.hpp"
#include "events.hpp"

#include <chrono>
#include <cstdint>

// Reports from the window's thread: a close request or one of the keys that
// end the program, a key that pauses the run, and any key press at all (which
// ends a pause).
void request_end();
void request_pause();
void note_key_press();

// Whether the end of the program has begun: long calls on the run's thread
// (a clipboard read) look at it and give up, so that the end need not wait.
bool program_is_ending();

// Sleeps up to `milliseconds`, returning early once the end has begun, so that
// a waiting run's thread parks without delay.
void sleep_unless_ending(int milliseconds);

// Waits `milliseconds` on the runtime's clock in slices of 9 ms, processing
// the run's events after each, so that a stop or a pause reaches the waiting
// thread; the last 1 to 9 ms are slept in one piece.
void wait_processing_events(std::int64_t milliseconds);

// Ends the program in order with `status` (at once while the runtime has not
// started); the calling thread never returns. An error status set before
// stays: the status must never claim success after a failure.
[[noreturn]] void end_with_status(int status);

// The status of a run whose display connection was lost: the X server ended,
// or the window was killed (as xkill does).
inline constexpr int lost_display_status = 3;

// The window's display connection is gone: ends the program in order with
// lost_display_status, at whatever point the run and the window's start-up
// have reached. The calling thread never returns.
[[noreturn]] void end_for_lost_display();

// The status of a run whose window could not be set up. Such a run changes
// nothing: the end puts the user's own text back on the clipboard when the
// run had already replaced it.
inline constexpr int failed_window_status = 1;

// The window's start-up has failed, and the caller has said why in one line
// on standard error: ends the program in order with failed_window_status (at
// once while the runtime has not started). The calling thread never returns.
[[noreturn]] void end_for_failed_window();

// Ends the process at once with `status`. Static destructors and atexit
// handlers are skipped on purpose: the main thread may be inside the window
// toolkit at that moment, and tearing down state under it could crash or turn
// the status into another one.
[[noreturn]] void exit_process(int status);

// The window's start-up (loading the toolkit and OpenGL, opening the display,
// creating the window) costs tens of milliseconds of processor time. On a
// machine of few cores it would take that time from the run's first steps,
// the clipboard work the user waits for, and from the sound's start-up, which
// runs beside them so that the first tone finds the device open. So the
// window waits until the run first plays a tone, waits or ends
// (let_window_start) and the sound's start-up is over, however it went
// (note_sound_start_up_over); or until window_start_limit_ms have passed
// since the process started, so that a stuck sound system or a slow clipboard
// delays it no longer. Once the run ends the window waits for nothing
// (let_window_start_for_end): the end waits for the window's start-up, and
// the sound has nothing left to play.
inline constexpr int window_start_limit_ms = 100;
void let_window_start();
void note_sound_start_up_over();
void let_window_start_for_end();
void wait_until_window_may_start();

// The end waits for the window's start-up, so that a start-up failure (bad
// toolkit options, no display) is never hidden behind status 0. The window
// reports when its start-up is over: the window is up (note_window_up), or it
// can no longer come up and the end may go on without it
// (note_window_start_up_over).
void note_window_up();
void note_window_start_up_over();
void wait_for_window_start_up();

// Waits until the window is up, and tells whether it came up; true at once in
// a program that did not start the runtime, which has no window to wait for.
bool wait_until_window_is_up();

// Asks the supervising thread for a frame now rather than at its next turn.
void request_frame();

// For the supervisor, which starts the threads and carries out the end.

// Marks the runtime as started: from then on an error or the run's end goes
// through the orderly end; before, it ends the process at once.
void note_runtime_started();
bool runtime_has_started();

// Marks the calling thread as the run's, whose parking the end waits for.
void note_run_thread();

// What wakes the supervising thread before its next cycle.
enum class supervisor_wake { cycle, frame, end };

// Waits until `until`, a frame request or an end request, whichever comes
// first; a frame request is taken (cleared) by returning it.
supervisor_wake wait_for_supervisor_work(std::chrono::steady_clock::time_point until);

// Raises the stop flag: the run's thread parks at its next step.
void raise_stop_flag();

// Returns once the run's thread has parked for good.
void wait_until_run_parked();

// The exit status the end carries: 0, or the error that asked for the end.
int ending_status();
