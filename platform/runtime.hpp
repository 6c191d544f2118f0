#pragma once

// The runtime as a program starts it.

// Starts the runtime's services, runs `run` on a thread of its own and the
// window on the calling thread (the supervisor, supervisor.cpp, starts them
// in its order). Never returns: the process ends in the orderly end, or with
// status 1 when the window cannot be set up.
[[noreturn]] void run_program(int argc, char** argv, void (*run)());
