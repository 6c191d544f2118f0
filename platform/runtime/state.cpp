// The flags the runtime's threads share: the run's pending events (stop,
// pause), the end request and its status, the run's parking, and the frame
// request. Every wait on them is here, so that no sleeper misses a change.

#include "clock.hpp"
#include "ending.hpp"
#include "events.hpp"
#include "frame_requests.hpp"
#include "run_events.hpp"
#include "start_up_order.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The run's pending-event flag. check_events reads it between any two steps
// of the run, so it is one atomic word that stays zero while nothing happens.
constexpr unsigned stop_pending = 1;
constexpr unsigned pause_pending = 2;
std::atomic<unsigned> run_events{0};

std::atomic<bool> end_requested{false};
std::atomic<int> exit_status{0};

// Every change of run_events, end_requested, run_parked and frame_wanted is
// made under this lock and announced on state_changed, so that no sleeper
// misses one. Neither is ever destroyed: threads wait on them until the
// process ends, also when it ends through exit().
std::mutex& state_lock = *new std::mutex;
std::condition_variable& state_changed = *new std::condition_variable;
bool run_parked = false;
bool frame_wanted = false;

thread_local bool on_run_thread = false;

// How often the end looks again whether the run's thread has parked.
constexpr auto parking_check = 16ms;

[[noreturn]] void park_for_good(std::unique_lock<std::mutex>& lock)
{
    if (on_run_thread) {
        run_parked = true;
        state_changed.notify_all();
    }
    lock.unlock();
    for (;;)
        std::this_thread::sleep_for(24h);
}

} // namespace

void check_events()
{
    if (run_events.load(std::memory_order_acquire) != 0)
        process_events();
}

void process_events()
{
    std::unique_lock lock(state_lock);
    // A pause holds the run until another key is pressed or the end begins.
    state_changed.wait(lock, [] {
        const unsigned events = run_events.load();
        return (events & stop_pending) != 0 || (events & pause_pending) == 0;
    });
    if (run_events.load() & stop_pending)
        park_for_good(lock);
}

void end_program()
{
    release_start_ups_for_end();
    if (!runtime_has_started())
        exit_process(0);
    request_end();
    std::unique_lock lock(state_lock);
    park_for_good(lock);
}

void end_with_status(int status)
{
    if (!runtime_has_started())
        exit_process(status);
    int no_error = 0;
    exit_status.compare_exchange_strong(no_error, status);
    request_end();
    std::unique_lock lock(state_lock);
    park_for_good(lock);
}

void request_end()
{
    std::lock_guard lock(state_lock);
    end_requested = true;
    state_changed.notify_all();
}

void request_pause()
{
    std::lock_guard lock(state_lock);
    run_events.fetch_or(pause_pending);
}

void note_key_press()
{
    std::lock_guard lock(state_lock);
    if (run_events.fetch_and(~pause_pending) & pause_pending)
        state_changed.notify_all();
}

bool program_is_ending()
{
    return (run_events.load(std::memory_order_acquire) & stop_pending) != 0;
}

void sleep_unless_ending(int milliseconds)
{
    std::unique_lock lock(state_lock);
    state_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [] { return (run_events.load() & stop_pending) != 0; });
}

void wait_processing_events(std::int64_t milliseconds)
{
    const std::int64_t start = runtime_milliseconds();
    for (;;) {
        const std::int64_t remaining = milliseconds - (runtime_milliseconds() - start);
        if (remaining < 10) {
            // Not cut short by the end, which would let the caller's next step
            // run before this thread parks at its next event check.
            if (remaining > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(remaining));
            return;
        }
        // A slice ends early when the end begins, and the event processing
        // after it then parks this thread.
        sleep_unless_ending(9);
        process_events();
    }
}

void request_frame()
{
    std::lock_guard lock(state_lock);
    frame_wanted = true;
    state_changed.notify_all();
}

void note_run_thread()
{
    on_run_thread = true;
}

supervisor_wake wait_for_supervisor_work(std::chrono::steady_clock::time_point until)
{
    std::unique_lock lock(state_lock);
    state_changed.wait_until(lock, until, [] { return end_requested || frame_wanted; });
    if (end_requested)
        return supervisor_wake::end;
    if (!frame_wanted)
        return supervisor_wake::cycle;
    frame_wanted = false;
    return supervisor_wake::frame;
}

void raise_stop_flag()
{
    std::lock_guard lock(state_lock);
    run_events.fetch_or(stop_pending);
    state_changed.notify_all();
}

void wait_until_run_parked()
{
    std::unique_lock lock(state_lock);
    while (!run_parked)
        state_changed.wait_for(lock, parking_check);
}

int ending_status()
{
    return exit_status.load();
}
