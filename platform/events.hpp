#pragma once

// The runtime's events as the program meets them: the check between the run's
// steps, the orderly end, and the runtime's errors.

// The runtime's error for an argument out of range; the message is
// "Illegal function call".
inline constexpr int illegal_function_call = 5;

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
