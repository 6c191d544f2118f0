/*
 * One poll loop feeds the program's input and collects its output together, because a program
 * blocked on a full output pipe may stop reading its input. A single deadline covers both the loop
 * and the wait for the exit that follows. Returning early leaves the killing to child_process's
 * destructor.
 */
#include "command.hpp"

#include "child_process.hpp"

#include <algorithm>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace {

using steady = std::chrono::steady_clock;

// Rounding up turns 0.4 ms left into 1, so poll sleeps through the last fraction instead of being
// told to return at once.
int milliseconds_until(steady::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

command_result run_command(const std::vector<std::string>& command, std::string_view input, bool capture,
                           std::chrono::milliseconds limit)
{
    // A program that stops reading its input must not end the test.
    signal(SIGPIPE, SIG_IGN);
    child_process program(command, {.input = child_stream::piped(),
                                    .output = capture ? child_stream::piped() : child_stream::discarded(),
                                    .errors = child_stream::discarded()});

    command_result result;
    const auto deadline = steady::now() + limit;
    // Without this, poll would report a writable pipe with nothing to write, and the program would
    // wait for its input to end.
    if (input.empty())
        program.close_input();
    while ((program.input() >= 0 || program.output() >= 0) && milliseconds_until(deadline) > 0) {
        pollfd ready[2];
        nfds_t count = 0;
        if (program.input() >= 0)
            ready[count++] = {program.input(), POLLOUT, 0};
        if (program.output() >= 0)
            ready[count++] = {program.output(), POLLIN, 0};
        if (poll(ready, count, milliseconds_until(deadline)) <= 0)
            continue;
        for (nfds_t i = 0; i < count; ++i) {
            // A hang-up sets revents too, even without POLLIN, and the read below then returns 0
            // and closes the output.
            if (ready[i].revents == 0)
                continue;
            if (ready[i].fd == program.input()) {
                const ssize_t sent = write(program.input(), input.data(), std::min<std::size_t>(input.size(), 1 << 16));
                if (sent > 0)
                    input.remove_prefix(static_cast<std::size_t>(sent));
                // A failed write, such as to a program that closed its input, ends only the
                // feeding; output is still collected.
                if (sent < 0 || input.empty())
                    program.close_input();
            } else {
                char buffer[1 << 16];
                const ssize_t got = read(program.output(), buffer, sizeof buffer);
                if (got > 0)
                    result.output.append(buffer, static_cast<std::size_t>(got));
                else
                    program.close_output();
            }
        }
    }
    const bool output_closed = program.input() < 0 && program.output() < 0;

    const std::optional<int> status = program.wait_for_exit(std::chrono::milliseconds(milliseconds_until(deadline)));
    if (!status)
        return result; // killed as the program goes
    // A program can exit while its own child still holds the output pipe. The loop then lasts
    // until the deadline, and the result carries a status but stays unfinished.
    result.finished = output_closed;
    result.status = *status;
    return result;
}
