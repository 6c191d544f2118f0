// The runtime's clock: milliseconds since the process started, on the
// monotonic clock.

#include "clock.hpp"

#include <chrono>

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
