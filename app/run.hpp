#pragma once

// The program's whole life on the run's thread; it ends the program and never
// returns.
[[noreturn]] void run();
