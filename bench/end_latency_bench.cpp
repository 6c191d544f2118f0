// How long the orderly end takes: the real program on a private Xvfb, ended
// during its wait by a window manager's close request or by Break (Ctrl+Pause),
// timed from the moment the request is sent until the process has exited.
#include "test_display.hpp"
#include "x_observer.hpp"

#include <X11/X.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

enum class end_request { close, break_key };

pid_t start_brantivo()
{
    // The null output keeps a machine without a sound card quiet, and closing
    // the device is still part of the end that is timed. ALSOFT_DRIVERS set by
    // the caller wins, so the figures can also be taken without a device.
    // The first of two settings of a name is the one the program sees.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    environment.emplace_back("ALSOFT_DRIVERS=null");
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(BRANTIVO_EXE), nullptr};
    pid_t pid;
    const int spawned = posix_spawn(&pid, BRANTIVO_EXE, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error(std::string("cannot start brantivo: ") + std::strerror(spawned));
    return pid;
}

void end_latency(benchmark::State& state, end_request request)
{
    static test_display display;
    x_observer x;
    for (auto _ : state) {
        const pid_t pid = start_brantivo();
        // The program's window once the run has set its caption and it is on
        // screen.
        const x_observer::window_id window = x.wait_for_window(30s, "Brantivo");
        if (window == 0 || !x_observer::eventually([&] { return x.viewable(window); }, 30s)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            state.SkipWithError("the window did not come up");
            break;
        }
        // Well inside the run's one-second wait.
        std::this_thread::sleep_for(300ms);

        const auto sent = steady::now();
        if (request == end_request::close)
            x.send_close_request(window);
        else
            x.send_key_press(window, XK_Pause, ControlMask);
        int status = 0;
        waitpid(pid, &status, 0);
        const auto ended = steady::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("brantivo did not end with status 0");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(ended - sent).count());
    }
}

double slowest(const std::vector<double>& times)
{
    return *std::max_element(times.begin(), times.end());
}

} // namespace

// Each end is one run of the program, timed by hand; twenty of them give the
// median and the slowest.
void twenty_timed_runs(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Iterations(1)
        ->Repetitions(20)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("max", slowest)
        ->ReportAggregatesOnly();
}

BENCHMARK_CAPTURE(end_latency, close_request, end_request::close)->Apply(twenty_timed_runs);
BENCHMARK_CAPTURE(end_latency, break_key, end_request::break_key)->Apply(twenty_timed_runs);

BENCHMARK_MAIN();
