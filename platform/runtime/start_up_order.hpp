#pragma once

// The start-up order (start_up_order.cpp): whether the runtime has started,
// when the window starts, and when the end may go on without it.

// Marks the runtime as started: from then on an error or the run's end goes
// through the orderly end; before, it ends the process at once.
void note_runtime_started();
bool runtime_has_started();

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
