// The start-up order between the run, the sound and the window: whether the
// runtime has started, the gates that hold the sound's start-up back until the
// run's clipboard work is over, and the window's until the sound's start-up is
// over too, and the latch that tells the end when the window's start-up is
// over, and how.

#include "clock.hpp"
#include "start_up_order.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

std::atomic<bool> started{false};

// Never destroyed: threads may wait on them while the process ends through
// exit().
std::mutex& start_up_lock = *new std::mutex;
std::condition_variable& start_up_changed = *new std::condition_variable;
bool start_ups_released = false;
bool sound_start_up_done = false;
bool window_start_up_done = false;
bool window_up = false;

} // namespace

void note_runtime_started()
{
    started = true;
}

bool runtime_has_started()
{
    return started;
}

void release_start_ups()
{
    std::lock_guard lock(start_up_lock);
    if (start_ups_released)
        return;
    start_ups_released = true;
    start_up_changed.notify_all();
}

void note_sound_start_up_done()
{
    std::lock_guard lock(start_up_lock);
    sound_start_up_done = true;
    start_up_changed.notify_all();
}

void release_start_ups_for_end()
{
    std::lock_guard lock(start_up_lock);
    start_ups_released = true;
    sound_start_up_done = true;
    start_up_changed.notify_all();
}

namespace {

// Waits until `may_start` holds or the start-up limit has passed.
template <typename condition>
void wait_within_start_up_limit(condition may_start)
{
    std::unique_lock lock(start_up_lock);
    const std::int64_t left = std::max<std::int64_t>(0, start_up_limit_ms - runtime_milliseconds());
    start_up_changed.wait_for(lock, std::chrono::milliseconds(left), may_start);
}

} // namespace

void wait_until_sound_may_start()
{
    wait_within_start_up_limit([] { return start_ups_released; });
}

void wait_until_window_may_start()
{
    wait_within_start_up_limit([] { return start_ups_released && sound_start_up_done; });
}

void note_window_up()
{
    std::lock_guard lock(start_up_lock);
    window_up = true;
    window_start_up_done = true;
    start_up_changed.notify_all();
}

void note_window_start_up_done()
{
    std::lock_guard lock(start_up_lock);
    window_start_up_done = true;
    start_up_changed.notify_all();
}

void wait_for_window_start_up()
{
    std::unique_lock lock(start_up_lock);
    start_up_changed.wait(lock, [] { return window_start_up_done; });
}

bool wait_until_window_is_up()
{
    if (!runtime_has_started())
        return true;
    std::unique_lock lock(start_up_lock);
    start_up_changed.wait(lock, [] { return window_start_up_done; });
    return window_up;
}
