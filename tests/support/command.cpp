#include "command.hpp"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using steady = std::chrono::steady_clock;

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
    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    if (capture)
        posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    if (spawned != 0) {
        close(to_child[1]);
        close(from_child[0]);
        throw std::runtime_error("cannot start " + command[0]);
    }

    command_result result;
    const auto deadline = steady::now() + limit;
    int in = to_child[1], out = from_child[0];
    if (input.empty()) {
        close(in);
        in = -1;
    }
    while ((in >= 0 || out >= 0) && milliseconds_until(deadline) > 0) {
        pollfd ready[2];
        nfds_t count = 0;
        if (in >= 0)
            ready[count++] = {in, POLLOUT, 0};
        if (out >= 0)
            ready[count++] = {out, POLLIN, 0};
        if (poll(ready, count, milliseconds_until(deadline)) <= 0)
            continue;
        for (nfds_t i = 0; i < count; ++i) {
            if (ready[i].revents == 0)
                continue;
            if (ready[i].fd == in) {
                const ssize_t sent = write(in, input.data(), std::min<std::size_t>(input.size(), 1 << 16));
                if (sent > 0)
                    input.remove_prefix(static_cast<std::size_t>(sent));
                if (sent < 0 || input.empty()) {
                    close(in);
                    in = -1;
                }
            } else {
                char buffer[1 << 16];
                const ssize_t got = read(out, buffer, sizeof buffer);
                if (got > 0) {
                    result.output.append(buffer, static_cast<std::size_t>(got));
                } else {
                    close(out);
                    out = -1;
                }
            }
        }
    }
    const bool output_closed = in < 0 && out < 0;
    if (in >= 0)
        close(in);
    if (out >= 0)
        close(out);

    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, WNOHANG)) == 0 && milliseconds_until(deadline) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (waited != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return result;
    }
    result.finished = output_closed;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
