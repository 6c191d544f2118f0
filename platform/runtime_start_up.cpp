// The start-up order between the run, the window and the sound: the gate that
// holds the window's and the sound's start-up back until the run has done its
// first work, and the latch that tells the end when the window's start-up is
// over.

#include "runtime_state.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

// Never destroyed: threads may wait on them while the process ends through
// exit().
std::mutex& start_up_lock = *new std::mutex;
std::condition_variable& start_up_changed = *new std::condition_variable;
bool window_and_sound_may_start = false;
bool window_start_up_over = false;

} // namespace

void let_window_and_sound_start()
{
    std::lock_guard lock(start_up_lock);
    if (window_and_sound_may_start)
        return;
    window_and_sound_may_start = true;
    start_up_changed.notify_all();
}

void wait_until_window_and_sound_may_start()
{
    std::unique_lock lock(start_up_lock);
    const std::int64_t left = std::max<std::int64_t>(0, window_and_sound_start_limit_ms - runtime_milliseconds());
    start_up_changed.wait_for(lock, std::chrono::milliseconds(left), [] { return window_and_sound_may_start; });
}

void note_window_start_up_over()
{
    std::lock_guard lock(start_up_lock);
    window_start_up_over = true;
    start_up_changed.notify_all();
}

void wait_for_window_start_up()
{
    std::unique_lock lock(start_up_lock);
    start_up_changed.wait(lock, [] { return window_start_up_over; });
}
