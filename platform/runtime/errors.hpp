#pragma once

// The errors that end the program with a status of their own (errors.cpp),
// beside the runtime's numbered errors (events.hpp's raise_error).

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
