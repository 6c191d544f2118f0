#pragma once

// The runtime's events and the orderly end of the process.

// The runtime's error for an argument out of range; the message is
// "Illegal function call".
inline constexpr int illegal_function_call = 5;

// Starts the runtime (audio device, default screen, the run's thread, the
// supervising thread, then the window on the calling thread) and runs `run` on
// the run's thread. Never returns: the process ends in the orderly end, or with
// status 1 when the window cannot be set up.
[[noreturn]] void run_program(int argc, char** argv, void (*run)());

// The check the run makes between its steps: when an event is pending (a stop
// request, a pause, an error), the runtime handles it before the run goes on.
void check_events();

// Handles pending events whether or not the pending flag is set; the waits call
// it after each slice.
void process_events();

// Ends the program in order with status 0; the calling thread never returns.
[[noreturn]] void end_program();

// Reports a runtime error on standard error and ends the program in order with
// the error's number as the exit status.
[[noreturn]] void raise_error(int code);
