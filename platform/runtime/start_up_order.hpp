#pragma once

// The start-up order (start_up_order.cpp): whether the runtime has started,
// when the sound and the window start, and when the end may go on without the
// window.

// Marks the runtime as started: from then on an error or the run's end goes
// through the orderly end; before, it ends the process at once.
void note_runtime_started();
bool runtime_has_started();

// The sound's start-up (loading OpenAL, opening the device: OpenAL Soft
// zeroes megabytes of voices there) and the window's (loading the toolkit and
// OpenGL, opening the display, creating the window) each cost tens of
// milliseconds of processor time. On a machine of few cores they would take
// that time from the run's first steps, the clipboard work the user waits
// for. So both wait until that work is over: the run has written the
// clipboard, or first plays a tone, waits or ends (release_start_ups); or
// until start_up_limit_ms have passed since the process started, so that a
// slow clipboard owner delays them no longer. The window also waits for the
// sound's start-up to be over, however it went (note_sound_start_up_done),
// within the same limit, so that the two do not compete either. Once the run
// ends nothing waits any more (release_start_ups_for_end): the end waits for
// the window's start-up, and the sound has nothing left to play.
inline constexpr int start_up_limit_ms = 100;
void release_start_ups();
void note_sound_start_up_done();
void release_start_ups_for_end();
void wait_until_sound_may_start();
void wait_until_window_may_start();

// The end waits for the window's start-up, so that a start-up failure (bad
// toolkit options, no display) is never hidden behind status 0. The window
// reports when its start-up is over: the window is up (note_window_up), or it
// can no longer come up and the end may go on without it
// (note_window_start_up_done).
void note_window_up();
void note_window_start_up_done();
void wait_for_window_start_up();

// Waits until the window is up, and tells whether it came up; true at once in
// a program that did not start the runtime, which has no window to wait for.
bool wait_until_window_is_up();
