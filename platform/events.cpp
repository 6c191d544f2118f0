#include "events.hpp"

#include "clipboard.hpp"
#include "clock.hpp"
#include "runtime_internal.hpp"
#include "tone.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto supervising_cycle = 16ms;

// The run's pending-event flag. check_events reads it between any two steps
// of the run, so it is one atomic word that stays zero while nothing happens.
constexpr unsigned stop_pending = 1;
constexpr unsigned pause_pending = 2;
std::atomic<unsigned> run_events{0};

std::atomic<bool> started{false};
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

std::atomic<bool> stacks_may_start{false}; // changed under state_lock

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

[[noreturn]] void carry_out_end()
{
    {
        std::lock_guard lock(state_lock);
        run_events.fetch_or(stop_pending);
        state_changed.notify_all();
    }
    stop_rendering();

    // The run's thread parks at its next step; one inside a long call (a
    // clipboard read waits up to its deadline) is waited for.
    {
        std::unique_lock lock(state_lock);
        while (!run_parked)
            state_changed.wait_for(lock, supervising_cycle);
    }
    // A run that ends before the window is up must not hide a start-up
    // failure (bad toolkit options, no display) behind status 0.
    wait_for_window_start_up();
    // Closing the device lets the audio library finish what it writes; a
    // stuck one is waited for only briefly.
    close_audio_device();
    exit_process(exit_status.load());
}

void supervise()
{
    auto next_cycle = std::chrono::steady_clock::now();
    for (unsigned cycle = 1;; ++cycle) {
        // A late cycle does not make the following ones come in a burst.
        next_cycle = std::max(next_cycle + supervising_cycle, std::chrono::steady_clock::now());
        {
            std::unique_lock lock(state_lock);
            for (;;) {
                state_changed.wait_until(lock, next_cycle, [] { return end_requested || frame_wanted; });
                if (end_requested || !frame_wanted)
                    break;
                // A new visible screen is rendered, and so acknowledged, at
                // once: use_surface holds up the run no longer than that.
                frame_wanted = false;
                lock.unlock();
                render_frame();
                lock.lock();
            }
            if (end_requested)
                break;
        }
        if (cycle % 2 == 0)
            render_frame();
    }
    carry_out_end();
}

// The value of the toolkit's -display option, or nullptr; like the toolkit,
// the last one given counts.
const char* display_option(int argc, char** argv)
{
    const char* display = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-display") == 0)
            display = argv[++i];
    }
    return display;
}

// An error outranks a plain end that is already under way: the status must
// never claim success after a failure.
[[noreturn]] void end_with_status(int status)
{
    int no_error = 0;
    exit_status.compare_exchange_strong(no_error, status);
    request_end();
    std::unique_lock lock(state_lock);
    park_for_good(lock);
}

} // namespace

void run_program(int argc, char** argv, void (*run)())
{
    // The clipboard service forks, which is only safe while this is the
    // process's one thread. It uses the display the window will be on.
    start_clipboard_service(display_option(argc, argv));
    // The sound thread and the window load their libraries and open the
    // device and the display only once the run lets them
    // (wait_until_stacks_may_start), so that the run's first steps have the
    // processor to themselves.
    open_audio_device();
    create_default_screen();
    started = true;
    start_rendering();
    std::thread([run] {
        on_run_thread = true;
        run();
        end_program();
    }).detach();
    std::thread(supervise).detach();
    run_window(argc, argv);
}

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

void let_stacks_start()
{
    if (stacks_may_start.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(state_lock);
    stacks_may_start = true;
    state_changed.notify_all();
}

void wait_until_stacks_may_start()
{
    std::unique_lock lock(state_lock);
    const auto left = std::chrono::milliseconds(std::max<std::int64_t>(0, stacks_start_limit_ms - runtime_milliseconds()));
    state_changed.wait_for(lock, left, [] { return stacks_may_start.load(); });
}

void end_program()
{
    let_stacks_start();
    if (!started)
        exit_process(0);
    request_end();
    std::unique_lock lock(state_lock);
    park_for_good(lock);
}

void raise_error(int code)
{
    if (code == illegal_function_call)
        std::fprintf(stderr, "brantivo: Illegal function call (error %d)\n", code);
    else
        std::fprintf(stderr, "brantivo: error %d\n", code);
    let_stacks_start();
    if (!started)
        exit_process(code);

    end_with_status(code);
}

void end_for_lost_display()
{
    if (!started)
        exit_process(lost_display_status);
    abandon_window_start_up();
    end_with_status(lost_display_status);
}

void request_end()
{
    std::lock_guard lock(state_lock);
    end_requested = true;
    state_changed.notify_all();
}

void request_frame()
{
    std::lock_guard lock(state_lock);
    frame_wanted = true;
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
