#include "clock.hpp"

#include "events.hpp"
#include "runtime_internal.hpp"

#include <chrono>
#include <thread>

namespace {

using steady = std::chrono::steady_clock;

// Read during static initialisation, so the clock counts from the process's
// start rather than from its first use.
const steady::time_point process_start = steady::now();

} // namespace

std::int64_t runtime_milliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - process_start).count();
}

void wait_seconds(double seconds)
{
    if (!(seconds >= 0 && seconds <= 2147483.647))
        raise_error(illegal_function_call);
    // A waiting run leaves the processor to the window's and the sound's start.
    let_stacks_start();

    const std::int64_t start = runtime_milliseconds();
    const auto total = static_cast<std::int64_t>(seconds * 1000.0 + 0.5);
    for (;;) {
        const std::int64_t remaining = total - (runtime_milliseconds() - start);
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
