/*
 * Starts the probe with its script in the environment and gathers what it prints while a test
 * waits for it. The constructor makes both output pipes non-blocking, and all later reading relies
 * on that. Each wait alternates between draining the pipes into the two strings and checking for
 * exit and deadline, so text accumulates only during those calls.
 */
#include "probe_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::vector<std::string> probe_command(const probe_process::options& how)
{
    std::vector<std::string> command{RUNTIME_PROBE};
    command.insert(command.end(), how.arguments.begin(), how.arguments.end());
    return command;
}

child_options probe_streams(const std::string& script, const probe_process::options& how)
{
    child_options streams{.input = child_stream::piped(),
                          .output = child_stream::piped(),
                          .errors = child_stream::piped(),
                          .environment = {"BRANTIVO_PROBE_SCRIPT=" + script, "ALSOFT_DRIVERS=null"}};
    if (!how.with_display)
        streams.environment.push_back("DISPLAY");
    streams.environment.insert(streams.environment.end(), how.environment.begin(), how.environment.end());
    return streams;
}

// Needs a non-blocking descriptor: an empty pipe then makes read fail, which ends the loop, as the
// end of the file does. On a blocking one it would hang here.
void append_available(int fd, std::string& to)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return;
        to.append(buffer, std::size_t(got));
    }
}

} // namespace

probe_process::probe_process(const std::string& script, const options& how)
    : probe_(probe_command(how), probe_streams(script, how))
{
    // Read whatever has come, without waiting for more.
    for (const int fd : {probe_.output(), probe_.errors()})
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void probe_process::read_available()
{
    append_available(probe_.output(), output_);
    append_available(probe_.errors(), error_output_);
}

bool probe_process::wait_for_line(const std::string& line, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        read_available();
        // The search covers everything gathered since the start, so a line printed before this
        // call counts at once. The newline keeps a half-received line from matching.
        if (output_.find(line + "\n") != std::string::npos)
            return true;
        if (probe_.wait_for_exit(0ms) || std::chrono::steady_clock::now() >= deadline)
            break;
        pollfd readable{probe_.output(), POLLIN, 0};
        // The wait is cut to 10 ms because it watches standard output alone, while standard error
        // and the exit need looking at too.
        poll(&readable, 1, 10);
    }
    // The probe may have printed the line after the last read and then ended, so the pipes are
    // read once more before giving up.
    read_available();
    return output_.find(line + "\n") != std::string::npos;
}

void probe_process::send_line()
{
    const char newline = '\n';
    if (write(probe_.input(), &newline, 1) != 1)
        throw std::runtime_error("cannot write to the probe");
}

std::optional<int> probe_process::wait_for_exit(std::chrono::milliseconds timeout)
{
    // The probe's output is read meanwhile, so that a probe that writes much
    // never waits on a full pipe.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<int> status;
    while (!(status = probe_.wait_for_exit(0ms)) && std::chrono::steady_clock::now() < deadline) {
        read_available();
        std::this_thread::sleep_for(1ms);
    }
    // Fetches what was written between the last read and the exit. After a timeout the status is
    // empty and the probe goes on running.
    read_available();
    return status;
}
