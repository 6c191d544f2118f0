#pragma once

// The runtime as a program starts it.

// Starts the runtime (the clipboard, the sound device, the default screen, the
// run's thread, the supervising thread, then the window on the calling thread)
// and runs `run` on the run's thread. Never returns: the process ends in the
// orderly end, or with status 1 when the window cannot be set up.
[[noreturn]] void run_program(int argc, char** argv, void (*run)());
