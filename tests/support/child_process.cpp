// Starting a test's program with posix_spawn, and waiting for its end (see
// child_process.hpp).
#include "child_process.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Each stream choice becomes a file action for posix_spawn, and each environment change is applied
// to a copy of this process's variables, so nothing here alters the test itself. After the spawn
// the object holds the program's pid and this side of its pipes. wait_for_exit alone collects the
// exit status, and stop and the destructor go by the stored status_: once it is set, the pid is
// not signalled again.
extern char** environ;

namespace {

using steady = std::chrono::steady_clock;

std::vector<std::string> changed_environment(const std::vector<std::string>& changes)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    for (const std::string& change : changes) {
        const std::size_t equals = change.find('=');
        const bool by_prefix = equals == std::string::npos && change.ends_with('*');
        // For a plain "NAME" equals is npos, and substr then takes the whole string. The added "="
        // keeps "LANG" from also removing "LANGUAGE=en", while "LC_*" becomes "LC_" and removes
        // every match.
        const std::string removed =
            by_prefix ? change.substr(0, change.size() - 1) : change.substr(0, equals) + "=";
        // Setting a variable removes its old entry first, so the program never sees two values for
        // one name.
        std::erase_if(environment, [&](const std::string& variable) { return variable.starts_with(removed); });
        if (equals != std::string::npos)
            environment.push_back(change);
    }
    return environment;
}

// The pointers lead into the strings of `words`, which must stay alive and unchanged until the
// spawn is done. The null at the end is how exec finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& words)
{
    std::vector<char*> result;
    for (std::string& word : words)
        result.push_back(word.data());
    result.push_back(nullptr);
    return result;
}

// Arranges `stream` as the program's descriptor `target`; for a pipe, returns
// this side of it.
int arrange(posix_spawn_file_actions_t& actions, const child_stream& stream, int target, std::vector<int>& to_close)
{
    const bool reads = target == STDIN_FILENO;
    switch (stream.how) {
    case child_stream::kind::inherited:
        return -1;
    case child_stream::kind::discarded:
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", reads ? O_RDONLY : O_WRONLY, 0);
        return -1;
    case child_stream::kind::file:
        posix_spawn_file_actions_addopen(&actions, target, stream.file.c_str(),
                                         reads ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
        return -1;
    case child_stream::kind::pipe:
        break;
    }
    int ends[2];
    // Close-on-exec keeps both original ends out of the program, and the dup2 copy at `target`
    // loses the flag and stays. Otherwise the program would hold the writing end of its own input
    // and never see it end.
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const int theirs = reads ? ends[0] : ends[1];
    posix_spawn_file_actions_adddup2(&actions, theirs, target);
    to_close.push_back(theirs);
    return reads ? ends[1] : ends[0];
}

// Resetting to -1 makes a second close harmless, since the system may have given the old number to
// another file by then.
void close_if_open(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

child_process::child_process(const std::vector<std::string>& command, const child_options& how)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::vector<int> their_ends;
    input_ = arrange(actions, how.input, STDIN_FILENO, their_ends);
    output_ = arrange(actions, how.output, STDOUT_FILENO, their_ends);
    errors_ = arrange(actions, how.errors, STDERR_FILENO, their_ends);
    for (const int fd : how.closed)
        posix_spawn_file_actions_addclose(&actions, fd);

    std::vector<std::string> arguments = command;
    std::vector<std::string> environment = changed_environment(how.environment);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    const int spawned = posix_spawnp(&pid_, argv.at(0), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // This process must drop its copies of the program's ends, or a read of the output would never
    // reach end of file.
    for (int fd : their_ends)
        close(fd);
    // posix_spawnp returns the error number instead of setting errno. The destructor does not run
    // for a constructor that throws, so the pipes are closed here.
    if (spawned != 0) {
        pid_ = -1;
        close_if_open(input_);
        close_if_open(output_);
        close_if_open(errors_);
        throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(spawned));
    }
}

child_process::~child_process()
{
    if (!status_)
        stop(SIGKILL);
    close_if_open(input_);
    close_if_open(output_);
    close_if_open(errors_);
}

void child_process::close_input()
{
    close_if_open(input_);
}

void child_process::close_output()
{
    close_if_open(output_);
}

std::optional<int> child_process::wait_for_exit(std::chrono::milliseconds limit)
{
    // The program is polled at least once, so even a limit of zero collects one that has already
    // ended.
    const auto deadline = steady::now() + limit;
    while (!status_) {
        int status = 0;
        rusage usage{};
        const pid_t ended = wait4(pid_, &status, WNOHANG, &usage);
        if (ended == pid_) {
            // An exit with 3 gives 3, and an end by SIGKILL (9) gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            peak_resident_kib_ = usage.ru_maxrss;
        } else if (ended < 0 && errno == ECHILD) {
            status_ = -1;
        } else if (steady::now() >= deadline) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return status_;
}

int child_process::stop(int signal, std::chrono::milliseconds grace)
{
    if (status_)
        return *status_;
    // An ended program keeps its pid until its status is collected, so while this object has yet
    // to collect it the number is not passed to a new process.
    kill(pid_, signal);
    if (wait_for_exit(grace))
        return *status_;
    kill(pid_, SIGKILL);
    return wait_for_exit(std::chrono::minutes(1)).value_or(-1);
}
