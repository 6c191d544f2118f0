// A private PulseAudio daemon with a null sink, its monitor recorded by parec
// and its events followed by `pactl subscribe`, both read without blocking so
// that the caller can date what arrives at a millisecond's precision.
#include "pulse_null_sink.hpp"

#include "command.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The constructor starts a daemon, polls it until it answers, then starts two clients whose output
// comes back through pipes. After that, begin() marks the zero point of a run, repeated look()
// calls drain both pipes, and stream_ms() and first_audible_ms() turn what was gathered into
// milliseconds since the launch. Sound is dated by counting frames, stream events by the moment
// they are read, so the interval between look() calls bounds how exact the events are. Any failure
// during set-up leaves its reason in why_not_.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double frames_per_second = 44100;
constexpr int frame_bytes = 4; // 16-bit stereo
const char* const sink_name = "brantivo_bench";

// Starts `argv` with the environment `environment`; its standard output goes
// into a pipe whose reading end, made non-blocking, is put in `output` (or to
// /dev/null when `output` is null), its standard error to /dev/null. Returns
// the process, or -1 when it could not be started.
pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int* output)
{
    // The arrays only point into the caller's strings, which therefore have to outlive the spawn
    // call. Each needs a closing null pointer, as exec expects.
    std::vector<char*> args, envp;
    for (const std::string& word : argv)
        args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    int pipe_ends[2] = {-1, -1};
    // Close-on-exec keeps both ends out of this child and any later one; the dup2 below yields a
    // standard output without that flag, so the child keeps just that copy.
    if (output && pipe2(pipe_ends, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        // The parent must drop its writing end, or the reader would never see end of file once the
        // child has gone.
        close(pipe_ends[1]);
        if (spawned != 0) {
            close(pipe_ends[0]);
            return -1;
        }
        // The two ends of a pipe have separate status flags, so the child's writes still block
        // when the pipe is full.
        fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
        *output = pipe_ends[0];
    }
    return spawned == 0 ? pid : -1;
}

// This process's environment with `added` set.
std::vector<std::string> environment_with(const std::vector<std::string>& added)
{
    std::vector<std::string> environment = added;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        // The name keeps its '=', so that an added "HOME=/x" replaces "HOME=/root" but leaves
        // "HOMEPAGE=y" alone.
        const std::string name = variable.substr(0, variable.find('=') + 1);
        if (std::none_of(added.begin(), added.end(), [&](const std::string& a) { return a.starts_with(name); }))
            environment.push_back(variable);
    }
    return environment;
}

// Polls without waiting. A true result also reaps the child, so the caller has to forget the pid
// afterwards: the system may give the number to another process.
bool has_ended(pid_t pid)
{
    int status;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void end(pid_t& pid)
{
    // This makes a second call harmless, and it matters for kill() too, where 0 means the whole
    // process group and -1 every process that may be signalled.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Waiting blocks until the child has exited and leaves no zombie; a signal arriving meanwhile
    // merely restarts the wait.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

double milliseconds(std::chrono::steady_clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

} // namespace

pulse_null_sink::pulse_null_sink(const fs::path& directory)
{
    const fs::path home = directory / "home";
    const fs::path runtime = directory / "run";
    fs::create_directories(home);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path socket = runtime / "native";
    server_address_ = "unix:" + socket.string();
    cookie_file_ = (directory / "cookie").string();

    // A per-user daemon in its own directories, also for root: system mode
    // would drop to the `pulse` user and keep its state in /var/run/pulse.
    // Anonymous clients spare the cookie handshake's set-up.
    const char* path = std::getenv("PATH");
    // With -n the default start-up script is skipped, so just the two modules named here are
    // loaded. The negative idle time keeps the daemon up while no client is connected. It gets
    // four variables and nothing else, whereas the clients inherit this process's environment.
    daemon_ = start({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                     "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket.string(),
                     std::string("--load=module-null-sink rate=44100 channels=2 format=s16le sink_name=") + sink_name},
                    {"PATH=" + std::string(path ? path : "/usr/bin:/bin"), "HOME=" + home.string(),
                     "XDG_RUNTIME_DIR=" + runtime.string(), "XDG_CONFIG_HOME=" + (home / ".config").string()},
                    nullptr);
    if (daemon_ < 0) {
        why_not_ = "pulseaudio is not installed (Debian: pulseaudio)";
        return;
    }
    const std::vector<std::string> client = environment_with({"PULSE_SERVER=" + server_address_,
                                                              "PULSE_COOKIE=" + cookie_file_});
    const std::vector<std::string> client_settings = {"env", "PULSE_SERVER=" + server_address_,
                                                      "PULSE_COOKIE=" + cookie_file_};
    // The deadline is checked between attempts, and an attempt may itself take 2 seconds, so
    // giving up can come somewhat after 10.
    const auto give_up = clock_type::now() + std::chrono::seconds(10);
    for (;;) {
        std::vector<std::string> info = client_settings;
        info.insert(info.end(), {"pactl", "info"});
        if (run_command(info, {}, false, std::chrono::seconds(2)).status == 0)
            break;
        const bool ended = has_ended(daemon_);
        if (ended || clock_type::now() > give_up) {
            // has_ended() has already reaped the daemon, so stop() must not signal or wait for
            // that pid.
            if (ended)
                daemon_ = -1;
            why_not_ = "pulseaudio did not come up";
            stop();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Chunks of 5 ms: the recorder asks for that latency, and the sink then
    // runs at it too.
    recorder_ = start({"parec", "-d", std::string(sink_name) + ".monitor", "--raw", "--format=s16le",
                       "--rate=44100", "--channels=2", "--latency-msec=5"},
                      client, &monitor_);
    watcher_ = start({"pactl", "subscribe"}, client, &events_);
    if (recorder_ < 0 || watcher_ < 0) {
        why_not_ = "parec or pactl is missing (Debian: pulseaudio-utils)";
        stop();
        return;
    }
    // The monitor's stream takes a while to get going; the first run must not
    // fall into that.
    const auto flowing_by = clock_type::now() + std::chrono::seconds(5);
    // Half a second of sound, 22050 frames, has to arrive within 5 seconds.
    while (frames_read_ < static_cast<long long>(frames_per_second / 2) && clock_type::now() < flowing_by) {
        read_monitor(clock_type::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (frames_read_ < static_cast<long long>(frames_per_second / 2)) {
        why_not_ = "the null sink's monitor does not deliver";
        stop();
    }
}

pulse_null_sink::~pulse_null_sink()
{
    stop();
}

// Safe to repeat, since pids and descriptors are set to -1 once dealt with; the destructor may
// follow a failed set-up that already came here. The clients end before the daemon they are
// connected to.
void pulse_null_sink::stop()
{
    end(recorder_);
    end(watcher_);
    end(daemon_);
    for (int* descriptor : {&monitor_, &events_}) {
        if (*descriptor >= 0)
            close(*descriptor);
        *descriptor = -1;
    }
}

void pulse_null_sink::begin(clock_type::time_point launch)
{
    // What arrived before the launch is not the program's.
    look();
    // The draining look() has to come first: it moves frames_read_ past the old sound, and the
    // events it dates against the previous launch are cleared below. The frame counter itself runs
    // on across launches, so first_frame_ holds the offset.
    launch_ = launch;
    first_frame_ = frames_read_;
    // Larger than any real estimate, so the first read replaces it.
    timeline_start_ms_ = 1e18;
    first_audible_frame_ = -1;
    first_audible_arrival_ms_ = -1;
    new_stream_ms_.clear();
}

void pulse_null_sink::look()
{
    if (!running())
        return;
    const auto now = clock_type::now();
    read_monitor(now);
    read_events(now);
}

// Counts frames, notes the first one that is not silent, and refines the estimate of when frame
// first_frame_ was due. All data drained in one call shares the arrival time taken by the caller.
void pulse_null_sink::read_monitor(clock_type::time_point now)
{
    char buffer[65536];
    const double arrival_ms = milliseconds(now - launch_);
    for (;;) {
        const ssize_t got = read(monitor_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        monitor_rest_.append(buffer, static_cast<std::size_t>(got));
        // A read may stop inside a frame. Of 10 bytes, 8 are handled now and 2 wait for the next
        // read.
        const std::size_t whole = monitor_rest_.size() / frame_bytes * frame_bytes;
        for (std::size_t at = 0; at < whole; at += frame_bytes, ++frames_read_) {
            std::int16_t left, right;
            std::memcpy(&left, monitor_rest_.data() + at, 2);
            std::memcpy(&right, monitor_rest_.data() + at + 2, 2);
            if (first_audible_frame_ < 0 && frames_read_ >= first_frame_ && (left != 0 || right != 0)) {
                first_audible_frame_ = frames_read_;
                first_audible_arrival_ms_ = arrival_ms;
            }
        }
        monitor_rest_.erase(0, whole);
        // Delivery can only be late, so the smallest estimate is the best one. If 4410 frames (100
        // ms) are in by 112 ms, the start is put at 12; if 8820 (200 ms) are in by 205 ms, it
        // drops to 5.
        timeline_start_ms_ = std::min(timeline_start_ms_,
                                      arrival_ms - static_cast<double>(frames_read_ - first_frame_) * 1000 / frames_per_second);
    }
}

void pulse_null_sink::read_events(clock_type::time_point now)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(events_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        events_rest_.append(buffer, static_cast<std::size_t>(got));
    }
    // Only complete lines are taken; an unfinished one stays in events_rest_ until its newline
    // arrives.
    for (std::size_t end_of_line; (end_of_line = events_rest_.find('\n')) != std::string::npos;) {
        if (events_rest_.substr(0, end_of_line).starts_with("Event 'new' on sink-input"))
            new_stream_ms_.push_back(milliseconds(now - launch_));
        events_rest_.erase(0, end_of_line + 1);
    }
}

// Gives the latest new stream that was reported no later than the first sound arrived, or -1 if
// there is none. With streams at 40, 90 and 300 and sound arriving at 120, the result is 90. While
// nothing has been heard, the latest stream counts. Arrival times are compared here because events
// have no frame position.
double pulse_null_sink::stream_ms() const
{
    double last = -1;
    for (const double arrival : new_stream_ms_) {
        if (first_audible_arrival_ms_ < 0 || arrival <= first_audible_arrival_ms_)
            last = arrival;
    }
    return last;
}

// Places the first audible frame by its position in the recording, which removes the delay of the
// read that brought it. With a timeline start of 5 ms and a frame 2205 after first_frame_, the
// result is 55 ms. It may still fall slightly as later reads lower the start.
double pulse_null_sink::first_audible_ms() const
{
    if (first_audible_frame_ < 0)
        return -1;
    return timeline_start_ms_ + static_cast<double>(first_audible_frame_ - first_frame_) * 1000 / frames_per_second;
}
