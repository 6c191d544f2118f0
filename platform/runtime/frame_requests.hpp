#pragma once

// What wakes the supervising thread, which renders the window's frames
// (state.cpp): a frame asked for now, the end, or its next cycle.

#include <chrono>

// Asks the supervising thread for a frame now rather than at its next turn.
void request_frame();

// What wakes the supervising thread before its next cycle.
enum class supervisor_wake { cycle, frame, end };

// Waits until `until`, a frame request or an end request, whichever comes
// first; a frame request is taken (cleared) by returning it.
supervisor_wake wait_for_supervisor_work(std::chrono::steady_clock::time_point until);
