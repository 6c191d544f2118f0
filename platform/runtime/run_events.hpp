#pragma once

// The run's events as the window reports them and the run's long calls meet
// them (state.cpp): a close or an end key, a pause, any key press, and
// whether the end has begun.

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
