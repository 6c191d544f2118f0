// The run's timed waits: wait_seconds on the runtime's clock, in slices that
// let a stop or a pause from the user reach the waiting thread.

#include "wait.hpp"

#include "events.hpp"
#include "runtime/run_events.hpp"
#include "runtime/start_up_order.hpp"

void wait_seconds(double seconds)
{
    if (!(seconds >= 0 && seconds <= 2147483.647))
        raise_error(illegal_function_call);
    // A waiting run leaves the processor to the sound's and the window's start.
    release_start_ups();
    wait_processing_events(static_cast<std::int64_t>(seconds * 1000.0 + 0.5));
}
