#include "probe_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::vector<std::string> probe_environment(const std::string& script, const probe_process::options& how)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (variable.starts_with("BRANTIVO_PROBE_SCRIPT=") || variable.starts_with("ALSOFT_DRIVERS="))
            continue;
        if (!how.with_display && variable.starts_with("DISPLAY="))
            continue;
        environment.push_back(variable);
    }
    environment.push_back("BRANTIVO_PROBE_SCRIPT=" + script);
    environment.push_back("ALSOFT_DRIVERS=null");
    environment.insert(environment.end(), how.environment.begin(), how.environment.end());
    return environment;
}

std::vector<char*> pointers(std::vector<std::string>& words)
{
    std::vector<char*> result;
    for (auto& word : words)
        result.push_back(word.data());
    result.push_back(nullptr);
    return result;
}

int decode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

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
{
    int input[2], output[2], error[2];
    if (pipe(input) != 0 || pipe2(output, O_NONBLOCK) != 0 || pipe2(error, O_NONBLOCK) != 0)
        throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error[1], STDERR_FILENO);
    for (int fd : {input[0], input[1], output[0], output[1], error[0], error[1]})
        posix_spawn_file_actions_addclose(&actions, fd);

    std::vector<std::string> argv{RUNTIME_PROBE};
    argv.insert(argv.end(), how.arguments.begin(), how.arguments.end());
    std::vector<std::string> environment = probe_environment(script, how);
    const int spawned = posix_spawn(&pid_, RUNTIME_PROBE, &actions, nullptr, pointers(argv).data(),
                                    pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    close(error[1]);
    input_ = input[1];
    output_pipe_ = output[0];
    error_pipe_ = error[0];
    if (spawned != 0)
        throw std::runtime_error(std::string("cannot start the probe: ") + std::strerror(spawned));
}

probe_process::~probe_process()
{
    if (!status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {input_, output_pipe_, error_pipe_})
        close(fd);
}

void probe_process::read_available()
{
    append_available(output_pipe_, output_);
    append_available(error_pipe_, error_output_);
}

bool probe_process::wait_for_line(const std::string& line, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        read_available();
        if (output_.find(line + "\n") != std::string::npos)
            return true;
        if (status_ || std::chrono::steady_clock::now() >= deadline)
            return false;
        pollfd readable{output_pipe_, POLLIN, 0};
        poll(&readable, 1, 10);
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = decode(status);
            read_available();
            return output_.find(line + "\n") != std::string::npos;
        }
    }
}

void probe_process::send_line()
{
    const char newline = '\n';
    if (write(input_, &newline, 1) != 1)
        throw std::runtime_error("cannot write to the probe");
}

std::optional<int> probe_process::wait_for_exit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
        int status;
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_)
            status_ = decode(status);
        else if (std::chrono::steady_clock::now() >= deadline)
            break;
        else
            std::this_thread::sleep_for(1ms);
        read_available();
    }
    read_available();
    return status_;
}
