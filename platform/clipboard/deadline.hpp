#pragma once

#include <chrono>

// Waits in the clipboard code are bounded by deadlines on the monotonic clock,
// and poll() wants what is left of one in milliseconds.

using steady = std::chrono::steady_clock;

inline int milliseconds_until(steady::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}
