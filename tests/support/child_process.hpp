#pragma once

// A program that a test starts, and its end: where its standard streams go,
// the environment it gets, how long the test waits for it. A program still
// running when the object goes is killed, so that no test leaves one behind
// and no test waits on a pipe that a forgotten program holds open.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Where one of the program's standard streams goes.
struct child_stream {
    enum class kind {
        inherited, // this process's own
        discarded, // /dev/null
        file,      // read from `file` (standard input), or written to it, created or emptied first
        pipe       // a pipe whose other end the test holds
    };
    kind how = kind::inherited;
    std::filesystem::path file;

    static child_stream inherited() { return {}; }
    static child_stream discarded() { return {kind::discarded, {}}; }
    static child_stream in_file(std::filesystem::path path) { return {kind::file, std::move(path)}; }
    static child_stream piped() { return {kind::pipe, {}}; }
};

struct child_options {
    child_stream input = child_stream::inherited();
    child_stream output = child_stream::inherited();
    child_stream errors = child_stream::inherited();
    // Changes to this process's environment, in order: "NAME=value" sets
    // NAME, "NAME" removes it, "PREFIX*" removes every variable whose name
    // begins with PREFIX.
    std::vector<std::string> environment = {};
    // Descriptors of this process that the program must not have, where they
    // lack close-on-exec.
    std::vector<int> closed = {};
};

class child_process {
public:
    // Starts `command`, its program looked up in PATH unless named by a path;
    // throws std::runtime_error when it cannot be started.
    explicit child_process(const std::vector<std::string>& command, const child_options& how = {});
    ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    pid_t pid() const { return pid_; }

    // This side of the pipes the options asked for, -1 for a stream without
    // one or once closed. The object closes whatever is still open at its end.
    int input() const { return input_; }
    int output() const { return output_; }
    int errors() const { return errors_; }
    void close_input();
    void close_output();

    // The exit status, 128 + the signal's number for a program that a signal
    // ended (-1 when someone else collected it); nothing while the program
    // still runs after `limit`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit);

    // Sends `signal` unless the program has ended, waits up to `grace` for
    // its end, then kills it; returns its status as wait_for_exit does.
    int stop(int signal = SIGKILL, std::chrono::milliseconds grace = std::chrono::seconds(5));

    // The program's peak resident memory, known once it has ended.
    long peak_resident_kib() const { return peak_resident_kib_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int errors_ = -1;
    std::optional<int> status_;
    long peak_resident_kib_ = 0;
};
