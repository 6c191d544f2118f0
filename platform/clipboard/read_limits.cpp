// The limits every clipboard read keeps (see read_limits.hpp).

#include "read_limits.hpp"

#include "runtime/run_events.hpp"

#include <algorithm>

namespace {

using namespace std::chrono_literals;

constexpr auto silence_limit = 1s;
constexpr auto drip_window = 2s;
constexpr std::size_t drip_least = std::size_t{1} << 20;
// How often a waiting read looks whether the program is ending.
constexpr int end_poll_ms = 20;

} // namespace

read_limits::read_limits()
    : last_progress_(steady::now())
    , window_start_(last_progress_)
{
}

bool read_limits::add(std::size_t bytes)
{
    // Compared by subtraction so that a huge count cannot wrap the sum; received_ thus never
    // passes largest_text, and room() cannot wrap either.
    if (bytes > largest_text - received_)
        return false;
    received_ += bytes;
    // An empty piece is no progress and leaves the silence running.
    if (bytes > 0)
        last_progress_ = steady::now();
    return true;
}

int read_limits::wait_ms()
{
    if (program_is_ending())
        return 0;
    const auto now = steady::now();
    if (now >= window_start_ + drip_window) {
        // Bytes are judged per window, not over the whole read: a fast start earns no credit for a
        // later drip.
        if (received_ - window_start_received_ < drip_least)
            return 0;
        window_start_ = now;
        window_start_received_ = received_;
    }
    // With the last bytes 0.5 s into a window, silence is the nearer bound, at 1.5 s; with bytes
    // at 1.5 s, the window's end at 2 s is.
    const auto give_up = std::min(last_progress_ + silence_limit, window_start_ + drip_window);
    return std::min(milliseconds_until(give_up), end_poll_ms);
}
