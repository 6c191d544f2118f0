#pragma once

#include <cstdint>

// The runtime's clock: milliseconds since the process started.
std::int64_t runtime_milliseconds();
