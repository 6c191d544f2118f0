// How long the orderly end takes: the real program on a private Xvfb, ended
// during its wait by a window manager's close request or by Break (Ctrl+Pause),
// timed from the moment the request is sent until the process has exited.
#include "test_display.hpp"

#include <X11/Xlib.h>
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

bool has_caption(Display* x, Window window, const char* wanted)
{
    char* name = nullptr;
    if (!XFetchName(x, window, &name) || name == nullptr)
        return false;
    const bool same = std::strcmp(name, wanted) == 0;
    XFree(name);
    return same;
}

// The program's window once the run has set its caption and it is on screen.
Window wait_for_window(Display* x)
{
    const auto deadline = steady::now() + 30s;
    while (steady::now() < deadline) {
        Window root, parent;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = None;
        if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && found == None; ++i) {
                XWindowAttributes attributes;
                if (has_caption(x, children[i], "Brantivo") && XGetWindowAttributes(x, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    found = children[i];
            }
            if (children)
                XFree(children);
        }
        if (found != None)
            return found;
        std::this_thread::sleep_for(5ms);
    }
    return None;
}

void send(Display* x, Window window, end_request request)
{
    XEvent event{};
    if (request == end_request::close) {
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x, window, False, NoEventMask, &event);
    } else {
        event.xkey.type = KeyPress;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(x);
        event.xkey.time = CurrentTime;
        event.xkey.state = ControlMask;
        event.xkey.keycode = XKeysymToKeycode(x, XK_Pause);
        event.xkey.same_screen = True;
        XSendEvent(x, window, True, KeyPressMask, &event);
    }
    XFlush(x);
}

// A window that goes away while it is looked at is no error here.
int ignore_error(Display*, XErrorEvent*)
{
    return 0;
}

void end_latency(benchmark::State& state, end_request request)
{
    static test_display display;
    Display* x = XOpenDisplay(display.name().c_str());
    if (x == nullptr) {
        state.SkipWithError("cannot open the private display");
        return;
    }
    XSetErrorHandler(ignore_error);
    for (auto _ : state) {
        const pid_t pid = start_brantivo();
        const Window window = wait_for_window(x);
        if (window == None) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            state.SkipWithError("the window did not come up");
            break;
        }
        // Well inside the run's one-second wait.
        std::this_thread::sleep_for(300ms);

        const auto sent = steady::now();
        send(x, window, request);
        int status = 0;
        waitpid(pid, &status, 0);
        const auto ended = steady::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("brantivo did not end with status 0");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(ended - sent).count());
    }
    XCloseDisplay(x);
}

double slowest(const std::vector<double>& times)
{
    return *std::max_element(times.begin(), times.end());
}

} // namespace

BENCHMARK_CAPTURE(end_latency, close_request, end_request::close)
    ->Iterations(1)
    ->Repetitions(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("max", slowest)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(end_latency, break_key, end_request::break_key)
    ->Iterations(1)
    ->Repetitions(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("max", slowest)
    ->ReportAggregatesOnly();

BENCHMARK_MAIN();
