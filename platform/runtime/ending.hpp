#pragma once

// Parking and the end (state.cpp, process_exit_*.cpp): the end with a
// status, the run's thread parking for good, and the process's exit. The
// supervisor carries out the end; every other thread asks for it.

// Ends the program in order with `status` (at once while the runtime has not
// started); the calling thread never returns. An error status set before
// stays: the status must never claim success after a failure.
[[noreturn]] void end_with_status(int status);

// Ends the process at once with `status`. Static destructors and atexit
// handlers are skipped on purpose: the main thread may be inside the window
// toolkit at that moment, and tearing down state under it could crash or turn
// the status into another one.
[[noreturn]] void exit_process(int status);

// For the supervisor, which starts the threads and carries out the end.

// Marks the calling thread as the run's, whose parking the end waits for.
void note_run_thread();

// Raises the stop flag: the run's thread parks at its next step.
void raise_stop_flag();

// Returns once the run's thread has parked for good.
void wait_until_run_parked();

// The exit status the end carries: 0, or the error that asked for the end.
int ending_status();
