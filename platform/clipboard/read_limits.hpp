#pragma once

#include "deadline.hpp"

#include <cstddef>

// The limits every clipboard read keeps, whatever the clipboard's owner does:
// a read gives up, as if the owner had refused, once the owner falls silent
// for a second, when it delivers less than 1 MiB in any two seconds (a drip
// that would hold the run for minutes), or once the text passes 512 MiB. An
// owner that sends 100 MB at a few MB/s is still read whole. A read also
// gives up once the end of the program has begun, so that a close request
// never waits for the owner.
class read_limits {
public:
    static constexpr std::size_t largest_text = std::size_t{512} << 20;

    read_limits();

    // Counts `bytes` more of the text; false once the text is too large.
    bool add(std::size_t bytes);

    // How many more bytes the text may grow by.
    std::size_t room() const { return largest_text - received_; }

    // How long the read may wait for the owner's next move now: 0 once it has
    // to give up. A wait is never longer than a poll of the program's end.
    int wait_ms();

private:
    steady::time_point last_progress_;
    steady::time_point window_start_;
    std::size_t received_ = 0;
    std::size_t window_start_received_ = 0;
};
