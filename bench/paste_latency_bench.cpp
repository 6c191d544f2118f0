// How soon after launch the watch URL can be pasted, beside the bare job in C
// (bare_paste_x11.c, bare_paste_wayland.c), the yardstick of Brantivo's start,
// and the shell one-liner that does the same job; how soon the tone's block
// starts and its first audible sample plays; and Brantivo's peak memory. On
// Xvfb, and on a headless sway where sway is installed. Other builds of
// Brantivo are timed beside this one, run for run in turns.
//
// Usage: paste_latency_bench [RUNS [OTHER_BRANTIVO...]]
#include "clipboard.hpp"
#include "command.hpp"
#include "data_control_wayland.hpp"
#include "heard_tone.hpp"
#include "pulse_null_sink.hpp"
#include "sound_capture.hpp"
#include "sway_session.hpp"
#include "test_display.hpp"
#include "tone.hpp"

#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

const std::string ad_data = "{\r\n  \"adFormat\": \"15_0_1\",\r\n  \"addocid\": \"dQw4w9WgXcQ\",\r\n"
                            "  \"cpn\": \"J8pX2c4Hq1mZ0aLk\"\r\n}";
const std::string url = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
const char* const one_liner =
    "xclip -selection clipboard -o | grep -o '\"addocid\": \"[^\"]\\{0,11\\}' | head -n 1"
    " | sed 's|^\"addocid\": \"|https://www.youtube.com/watch?v=|' | xclip -selection clipboard -i";

// The found-URL tone fills one block of the tone stream (tone.hpp): silence
// first, so that the tone ends on the block's end. Its first sample is 0, so
// the first audible one follows the block's start by the silence and one
// frame.
constexpr std::size_t block_frames = 4096;
constexpr double frames_per_second = 44100;

double silence_before_first_audible_ms()
{
    const std::vector<std::int16_t> tone = tone_samples(1000, 1);
    const auto audible = std::find_if(tone.begin(), tone.end(), [](std::int16_t sample) { return sample != 0; });
    const auto frames = block_frames - tone.size() + static_cast<std::size_t>(audible - tone.begin());
    return static_cast<double>(frames) * 1000 / frames_per_second;
}

double milliseconds(clock_type::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

// Starts `words`; its output goes to /dev/null unless `visible`.
pid_t spawn(const std::vector<std::string>& words, bool visible = false)
{
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    argv.push_back(nullptr);
    // Quiet: a clipboard peer still serving when the display goes away says so.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    if (!visible) {
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    return pid;
}

// Puts the ad data on the clipboard with `copy` (xclip, wl-copy), which
// returns before the process it leaves serving the text owns the clipboard:
// until then the last run's URL is still there.
void put_ad_data(const std::vector<std::string>& copy)
{
    run_command(copy, ad_data, false);
    while (read_clipboard_text() != ad_data)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void put_ad_data_with_xclip()
{
    put_ad_data({"xclip", "-selection", "clipboard", "-i"});
}

// Where the samples start in the wave backend's capture, once its header is
// written; 0 before.
std::size_t data_offset(const fs::path& capture)
{
    std::ifstream file(capture, std::ios::binary);
    std::string header(256, '\0');
    file.read(header.data(), static_cast<std::streamsize>(header.size()));
    header.resize(static_cast<std::size_t>(file.gcount()));
    const std::size_t data = header.find("data");
    return data == std::string::npos || data + 8 > header.size() ? 0 : data + 8;
}

// When the device started playing, in milliseconds after the launch. OpenAL
// Soft's wave backend writes the mix at the pace of a real device, so at any
// moment the capture's length says how long the device has been playing: the
// earliest moment less that length is the start, up to the delay between a
// write and its sighting here. A frame is dated by its place in the capture
// from there on. The backend mixes an update of 1024 frames (23 ms) once that
// update's time has passed, so a block handed over during an update is dated
// at the update's start: up to 23 ms before it was handed over, where a sound
// card would play it a buffer's length after.
class playing_start {
public:
    explicit playing_start(fs::path capture) : capture_(std::move(capture)) {}

    void look(clock_type::time_point launch)
    {
        struct stat file{};
        if (stat(capture_.c_str(), &file) != 0)
            return;
        if (offset_ == 0)
            offset_ = data_offset(capture_);
        if (offset_ == 0 || static_cast<std::size_t>(file.st_size) <= offset_)
            return;
        const double played_ms = static_cast<double>((static_cast<std::size_t>(file.st_size) - offset_) / 4) * 1000.0 / frames_per_second;
        earliest_ms_ = std::min(earliest_ms_, milliseconds(clock_type::now() - launch) - played_ms);
    }

    bool seen() const { return earliest_ms_ < 1e9; }
    double milliseconds_after_launch() const { return earliest_ms_; }

private:
    fs::path capture_;
    std::size_t offset_ = 0;
    double earliest_ms_ = 1e18;
};

struct timed_run {
    double pasteable_ms = 0;
    long peak_kib = 0;
};

// What dates the sound of a run: told the launch's moment just before it,
// then given a look about every millisecond.
struct sound_watch {
    std::function<void(clock_type::time_point launch)> at_launch = [](clock_type::time_point) {};
    std::function<void(clock_type::time_point launch)> look = [](clock_type::time_point) {};
};

pid_t start_here(const std::vector<std::string>& argv)
{
    return spawn(argv);
}

// Whether a read of the clipboard gives the URL; sed ends its line with a
// newline, which the shell's paste keeps. On X11 the peer that waits for the
// URL asks every millisecond through Brantivo's own clipboard reader, a cheap
// request that leaves the machine's cores to the programs being timed; on
// sway, where a read costs the owner a fork, url_watch reads each new
// selection once instead.
bool url_is_read()
{
    const std::string text = read_clipboard_text();
    return text == url || text == url + "\n";
}

// Milliseconds from the start of `argv` until the clipboard holds the URL
// (is_pasteable, asked every millisecond or so), the ad data having been put
// there by `put`. The watch looks from the
// launch until the URL is there, and with `until_end` on until the program
// has ended.
timed_run time_run(const std::vector<std::string>& argv, bool until_end, const sound_watch& watch,
                   const std::function<void()>& put = put_ad_data_with_xclip,
                   const std::function<bool()>& is_pasteable = url_is_read,
                   const std::function<pid_t(const std::vector<std::string>&)>& start = start_here)
{
    put();
    const auto launch = clock_type::now();
    watch.at_launch(launch);
    const pid_t pid = start(argv);
    if (pid < 0) {
        std::fprintf(stderr, "cannot start %s\n", argv.back().c_str());
        std::exit(1);
    }
    const auto give_up = launch + std::chrono::seconds(5);
    while (!is_pasteable()) {
        if (clock_type::now() > give_up) {
            std::fprintf(stderr, "%s never put the URL on the clipboard\n", argv.back().c_str());
            std::exit(1);
        }
        watch.look(launch);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    timed_run timed;
    timed.pasteable_ms = milliseconds(clock_type::now() - launch);
    // Watching until the program has ended; it is reaped below.
    const auto has_ended = [pid] {
        siginfo_t ended{};
        return waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0;
    };
    while (until_end && !has_ended() && clock_type::now() < give_up) {
        watch.look(launch);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", argv.back().c_str(), status);
        std::exit(1);
    }
    watch.look(launch);
    timed.peak_kib = usage.ru_maxrss;
    return timed;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The spread of the figures, fastest to slowest, as "min-max".
std::string range(const std::vector<double>& values)
{
    if (values.empty())
        return "-";
    const auto [fastest, slowest] = std::minmax_element(values.begin(), values.end());
    char text[32];
    std::snprintf(text, sizeof text, "%.1f-%.1f", *fastest, *slowest);
    return text;
}

// One build's figures over the runs.
struct brantivo_build {
    brantivo_build(std::string name, std::string path) : label(std::move(name)), program(std::move(path)) {}

    std::string label;
    std::string program;
    std::vector<double> url_ms, block_ms, audible_ms;
    long peak_kib = 0;
    std::vector<double> pulse_stream_ms, pulse_block_ms, pulse_audible_ms;
};

// A run through the wave backend, whose capture dates the device: the ad
// data put by `put`, the build's program started by `start`.
void time_wave_run(brantivo_build& build, const fs::path& capture, double silence_ms,
                   const std::function<void()>& put = put_ad_data_with_xclip,
                   const std::function<bool()>& is_pasteable = url_is_read,
                   const std::function<pid_t(const std::vector<std::string>&)>& start = start_here)
{
    fs::remove(capture);
    playing_start device_start(capture);
    const timed_run timed = time_run({build.program}, true,
                                     {.look = [&](clock_type::time_point launch) { device_start.look(launch); }}, put,
                                     is_pasteable, start);
    build.url_ms.push_back(timed.pasteable_ms);
    build.peak_kib = std::max(build.peak_kib, timed.peak_kib);
    const heard_tone tone = find_tone(read_wav(capture.string()));
    if (tone.heard && device_start.seen()) {
        const double audible = device_start.milliseconds_after_launch() + tone.first_frame * 1000.0 / tone.frames_per_second;
        build.audible_ms.push_back(audible);
        build.block_ms.push_back(audible - silence_ms);
    }
}

// A run through the PulseAudio server, dated on the server's side.
void time_pulse_run(brantivo_build& build, pulse_null_sink& server, double silence_ms)
{
    time_run({build.program}, true,
             {.at_launch = [&](clock_type::time_point launch) { server.begin(launch); },
              .look = [&](clock_type::time_point) { server.look(); }});
    if (server.stream_ms() >= 0)
        build.pulse_stream_ms.push_back(server.stream_ms());
    if (server.first_audible_ms() >= 0) {
        build.pulse_audible_ms.push_back(server.first_audible_ms());
        build.pulse_block_ms.push_back(server.first_audible_ms() - silence_ms);
    }
}

// The bare job's figures over the runs: it plays no tone, and its run ends
// with the fork of its owner.
struct bare_program {
    explicit bare_program(std::string path) : program(std::move(path)) {}

    std::string program;
    std::vector<double> url_ms;
    long peak_kib = 0;
};

void time_bare_run(bare_program& bare, const std::function<void()>& put = put_ad_data_with_xclip,
                   const std::function<bool()>& is_pasteable = url_is_read,
                   const std::function<pid_t(const std::vector<std::string>&)>& start = start_here)
{
    const timed_run timed = time_run({bare.program}, false, {}, put, is_pasteable, start);
    bare.url_ms.push_back(timed.pasteable_ms);
    bare.peak_kib = std::max(bare.peak_kib, timed.peak_kib);
}

// Each round runs every build once, in an order that turns round every other
// round, and the bare job after them or, when turned round, before them.
void in_turns(int round, std::vector<brantivo_build>& builds, const std::function<void(brantivo_build&)>& time,
              const std::function<void()>& time_bare = {})
{
    const bool turned = round % 2 != 0;
    if (time_bare && turned)
        time_bare();
    for (std::size_t i = 0; i < builds.size(); ++i)
        time(builds[turned ? builds.size() - 1 - i : i]);
    if (time_bare && !turned)
        time_bare();
}

// The URL's figures of every build against the bare job's.
void print_bare_ratios(const std::vector<brantivo_build>& builds, const bare_program& bare)
{
    for (const brantivo_build& build : builds)
        std::printf("  URL ratio to the bare job, %s: %.2f\n", build.label.c_str(),
                    median(build.url_ms) / median(bare.url_ms));
}

void print_count_note(const brantivo_build& build, std::size_t heard, int runs)
{
    if (heard != static_cast<std::size_t>(runs))
        std::printf("    (%s: the tone was dated in %zu of %d runs)\n", build.label.c_str(), heard, runs);
}

// --- On Wayland -------------------------------------------------------------

// A read of the clipboard through data-control makes its owner write the
// text into a pipe, and wl-copy forks a process for every read: asked every
// millisecond, it would take the cores from the program being timed. So the
// clipboard is watched instead, on a data device of the runtime's
// (watch_selection): the compositor announces every new selection, and each
// is read once, as a paste reads it, through Brantivo's own data-control
// reader; the URL is pasteable once a selection reads as the URL. Each run's
// text is read once more after its end. The watch keeps every offer it was
// announced until it ends, so a proxy's address names one selection: the one
// last read is told from a new one by it.
class url_watch {
public:
    url_watch()
    {
        if (!connect_data_control(connection_, steady::now() + std::chrono::seconds(5)) ||
            !(device_ = watch_selection(connection_, watch_))) {
            std::fprintf(stderr, "paste_latency_bench: no data-control device\n");
            std::exit(1);
        }
    }
    ~url_watch()
    {
        end_selection_watch(device_, watch_);
        disconnect_data_control(connection_);
    }
    url_watch(const url_watch&) = delete;
    url_watch& operator=(const url_watch&) = delete;

    // Whether the selection reads as the URL, from what the compositor has
    // said by the deadline (a new selection's read may take longer).
    bool url_held_by(steady::time_point deadline)
    {
        for (;;) {
            if (!dispatch_until(connection_.display, deadline, [this] { return unread() || url_held(); }) &&
                wl_display_get_error(connection_.display) != 0) {
                std::fprintf(stderr, "paste_latency_bench: the compositor went away\n");
                std::exit(1);
            }
            if (!unread())
                return url_held();
            last_read_ = watch_.selection;
            last_read_url_ = read_clipboard_text() == url;
        }
    }

    // The selection announced by now is another program's, with the ad data
    // just put (which put_ad_data has read): it need not be read again.
    void pass_over_current_selection()
    {
        roundtrip_before(connection_.display, steady::now() + std::chrono::seconds(5));
        last_read_ = watch_.selection;
        last_read_url_ = false;
    }

private:
    bool unread() const { return watch_.selection && watch_.selection != last_read_; }
    bool url_held() const { return watch_.selection && watch_.selection == last_read_ && last_read_url_; }

    data_control_connection connection_;
    selection_watch watch_;
    wl_proxy* device_ = nullptr;
    wl_proxy* last_read_ = nullptr;
    bool last_read_url_ = false;
};

// Brantivo on a headless sway, its desktop without Xwayland until an X11
// client comes: this process reads the clipboard through sway's data-control
// protocol, as Brantivo does there, and wl-copy puts the ad data. A build with
// Brantivo's own Wayland window needs no Xwayland; an older one shows its
// window through Xwayland, which sway starts for it. Runs in a process of its
// own (paste_latency_bench --wayland), whose clipboard is Wayland's.
void expect_url_read(const std::string& program)
{
    if (read_clipboard_text() != url) {
        std::fprintf(stderr, "%s did not leave the URL on the clipboard\n", program.c_str());
        std::exit(1);
    }
}

int time_on_wayland(int runs, std::vector<brantivo_build> builds)
{
    const double silence_ms = silence_before_first_audible_ms();
    const fs::path scratch = fs::temp_directory_path() / ("brantivo-paste-bench-wayland-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    unsetenv("DISPLAY");
    // Brantivo as the session's user starts it, its sound going to a file in
    // the session's folder, with a copy of the sound settings there, where
    // that user may read them.
    const auto start_in = [](const sway_session& session) {
        const fs::path folder = session.runtime_folder();
        fs::copy_file(sound_capture_settings(), folder / "alsoft.conf", fs::copy_options::overwrite_existing);
        return [&session, folder](const std::vector<std::string>& argv) {
            return session.start(argv, sound_capture_environment((folder / "sound.wav").string(),
                                                                 (folder / "alsoft.conf").string()));
        };
    };
    // With its type given: left to guess it, wl-copy asks xdg-mime, which
    // asks the X server, and so starts sway's Xwayland for every run.
    const auto wayland_copy = [](const sway_session& session) {
        return session.command({"wl-copy", "--type", "text/plain;charset=utf-8"});
    };

    {
        const sway_session session(scratch / "sway", true);
        if (!session.running()) {
            std::printf("On Wayland (sway): skipped, %s\n", session.why_not().c_str());
            return 0;
        }
        setenv("WAYLAND_DISPLAY", session.wayland_socket().c_str(), 1);
        const fs::path capture = session.runtime_folder() / "sound.wav";
        url_watch watch;
        const auto put = [&] {
            put_ad_data(wayland_copy(session));
            watch.pass_over_current_selection();
        };
        const auto url_pasteable = [&watch] {
            return watch.url_held_by(steady::now() + std::chrono::milliseconds(1));
        };
        const auto time_in_session = [&](brantivo_build& build) {
            time_wave_run(build, capture, silence_ms, put, url_pasteable, start_in(session));
            expect_url_read(build.program);
        };
        bare_program bare(BARE_PASTE_WAYLAND);
        const auto time_bare_in_session = [&] {
            time_bare_run(bare, put, url_pasteable, start_in(session));
            expect_url_read(bare.program);
        };
        // A first run of each build, not counted: one whose window needs
        // Xwayland starts it, and it stays, as on a desktop where it runs.
        for (brantivo_build& build : builds)
            time_in_session(build);
        for (brantivo_build& build : builds)
            build = brantivo_build(build.label, build.program);
        for (int round = 0; round < runs; ++round)
            in_turns(round, builds, time_in_session, time_bare_in_session);
        std::printf("On Wayland: a headless sway, the clipboard through its data-control protocol, %s, median of %d\n"
                    "runs each (launch until the URL can be pasted, the tone's block starts, its first audible sample):\n",
                    session.xwayland_running() ? "Xwayland running (started by a build's X11 window)"
                                               : "Xwayland never started",
                    runs);
        std::printf("  %-28s %9s %11s %9s %9s %12s\n", "", "URL", "URL range", "block", "audible", "peak memory");
        for (const brantivo_build& build : builds) {
            std::printf("  %-28s %6.1f ms %11s %6.1f ms %6.1f ms %8.1f MiB\n", build.label.c_str(),
                        median(build.url_ms), range(build.url_ms).c_str(), median(build.block_ms),
                        median(build.audible_ms), build.peak_kib / 1024.0);
            print_count_note(build, build.audible_ms.size(), runs);
        }
        std::printf("  %-28s %6.1f ms %11s %9s %9s %8.1f MiB\n", "bare job (C, data-control)", median(bare.url_ms),
                    range(bare.url_ms).c_str(), "", "", bare.peak_kib / 1024.0);
        print_bare_ratios(builds, bare);
    }

    // A session of its own for every run, with Xwayland not yet started: the
    // first run after logging in, until the window is shown (sway reports it
    // taken on) and until the URL can be pasted.
    std::vector<std::vector<double>> shown_ms(builds.size()), url_ms(builds.size());
    std::vector<int> xwayland_started(builds.size());
    for (int round = 0; round < runs; ++round) {
        for (std::size_t i = 0; i < builds.size(); ++i) {
            const std::size_t which = round % 2 ? builds.size() - 1 - i : i;
            const sway_session session(scratch / ("sway-" + std::to_string(round) + "-" + std::to_string(which)), true);
            if (!session.running()) {
                std::printf("On Wayland, first runs: skipped, %s\n", session.why_not().c_str());
                return 0;
            }
            setenv("WAYLAND_DISPLAY", session.wayland_socket().c_str(), 1);
            put_ad_data(wayland_copy(session));
            url_watch pasteable;
            pasteable.pass_over_current_selection();
            sway_window_events events(session.ipc_socket());
            double shown = -1;
            const auto launch = clock_type::now();
            const pid_t pid = start_in(session)({builds[which].program});
            std::thread window([&] {
                if (events.wait_for_new_window(5000))
                    shown = milliseconds(clock_type::now() - launch);
            });
            if (pasteable.url_held_by(steady::now() + std::chrono::seconds(5)))
                url_ms[which].push_back(milliseconds(clock_type::now() - launch));
            window.join();
            int status = 0;
            while (waitpid(pid, &status, 0) < 0) {
            }
            expect_url_read(builds[which].program);
            if (shown >= 0)
                shown_ms[which].push_back(shown);
            xwayland_started[which] += session.xwayland_running() ? 1 : 0;
        }
    }
    std::printf("On Wayland, the first run in a new sway session (Xwayland started on demand, not yet started),\n"
                "median of %d runs each: launch until sway shows the window, until the URL can be pasted\n", runs);
    std::printf("  %-28s %9s %9s   %s\n", "", "window", "URL", "Xwayland");
    for (std::size_t i = 0; i < builds.size(); ++i)
        std::printf("  %-28s %6.1f ms %6.1f ms   started in %d of %d runs\n", builds[i].label.c_str(),
                    median(shown_ms[i]), median(url_ms[i]), xwayland_started[i], runs);
    fs::remove_all(scratch);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool on_wayland = argc > 1 && std::strcmp(argv[1], "--wayland") == 0;
    const int first = on_wayland ? 2 : 1;
    const int runs = argc > first ? std::atoi(argv[first]) : 15;
    std::vector<brantivo_build> builds{brantivo_build("this build", BRANTIVO_EXE)};
    for (int i = first + 1; i < argc; ++i)
        builds.emplace_back(argc == first + 2 ? "other build" : "other build " + std::to_string(i - first), argv[i]);
    if (on_wayland) {
        // Its reads go to the sway sessions it starts, whose compositor
        // WAYLAND_DISPLAY names only once a session is up: the clipboard is
        // told where it is rather than left to choose now.
        start_clipboard_service(nullptr, window_system::wayland);
        return time_on_wayland(runs, builds);
    }
    const double silence_ms = silence_before_first_audible_ms();

    test_display display;
    start_clipboard_service(nullptr, window_system::x11);
    const fs::path scratch = fs::temp_directory_path() / ("brantivo-paste-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    // The wave backend stands in for a sound card: the device opens as it
    // would on a desktop, and what it plays goes to a file. The same settings
    // keep the samples as they are through PulseAudio.
    capture_sound_to((scratch / "sound.wav").string());

    // Each round runs the builds and the bare job in turns, then the
    // one-liner.
    std::vector<double> one_liner_ms;
    bare_program bare(BARE_PASTE_X11);
    for (int round = 0; round < runs; ++round) {
        in_turns(
            round, builds, [&](brantivo_build& build) { time_wave_run(build, scratch / "sound.wav", silence_ms); },
            [&] { time_bare_run(bare); });
        one_liner_ms.push_back(time_run({"sh", "-c", one_liner}, false, {}).pasteable_ms);
    }

    std::printf("Launch until the URL can be pasted, until the tone's block starts on the device, and until\n"
                "its first audible sample (%.1f ms of the block's silence later), median of %d runs each,\n"
                "OpenAL Soft's wave backend as the device:\n", silence_ms, runs);
    for (const brantivo_build& build : builds)
        std::printf("  %s: %s\n", build.label.c_str(), build.program.c_str());
    std::printf("  %-28s %9s %11s %9s %9s %9s %12s\n", "", "URL", "URL range", "block", "audible", "block/URL",
                "peak memory");
    for (const brantivo_build& build : builds) {
        std::printf("  %-28s %6.1f ms %11s %6.1f ms %6.1f ms %9.2f %8.1f MiB\n", build.label.c_str(),
                    median(build.url_ms), range(build.url_ms).c_str(), median(build.block_ms),
                    median(build.audible_ms), median(build.block_ms) / median(build.url_ms), build.peak_kib / 1024.0);
        print_count_note(build, build.audible_ms.size(), runs);
    }
    std::printf("  %-28s %6.1f ms %11s %9s %9s %9s %8.1f MiB\n", "bare job (C, X11)", median(bare.url_ms),
                range(bare.url_ms).c_str(), "", "", "", bare.peak_kib / 1024.0);
    std::printf("  %-28s %6.1f ms %11s\n", "xclip | grep | sed | xclip", median(one_liner_ms),
                range(one_liner_ms).c_str());
    print_bare_ratios(builds, bare);
    for (const brantivo_build& build : builds)
        std::printf("  URL ratio to the one-liner, %s: %.2f\n", build.label.c_str(),
                    median(build.url_ms) / median(one_liner_ms));
    for (std::size_t i = 1; i < builds.size(); ++i)
        std::printf("  URL of this build against %s: %+.1f %%\n", builds[i].label.c_str(),
                    100 * (median(builds[0].url_ms) / median(builds[i].url_ms) - 1));

    // The same through a real sound server, as desktops play.
    {
        pulse_null_sink server(scratch / "pulse");
        if (!server.running()) {
            std::printf("Through PulseAudio: skipped, %s\n", server.why_not().c_str());
        } else {
            setenv("ALSOFT_DRIVERS", "pulse", 1);
            setenv("PULSE_SERVER", server.server_address().c_str(), 1);
            setenv("PULSE_COOKIE", server.cookie_file().c_str(), 1);
            for (int round = 0; round < runs; ++round)
                in_turns(round, builds, [&](brantivo_build& build) { time_pulse_run(build, server, silence_ms); });
            std::printf("Through PulseAudio (a private pulseaudio with a null sink), median of %d runs each: launch\n"
                        "until OpenAL Soft's playing stream appears on the server (the device is open), until the\n"
                        "tone's block starts and its first audible sample plays, both on the sink's monitor:\n", runs);
            std::printf("  %-28s %9s %9s %9s\n", "", "stream", "block", "audible");
            for (const brantivo_build& build : builds) {
                std::printf("  %-28s %6.1f ms %6.1f ms %6.1f ms\n", build.label.c_str(), median(build.pulse_stream_ms),
                            median(build.pulse_block_ms), median(build.pulse_audible_ms));
                print_count_note(build, build.pulse_audible_ms.size(), runs);
            }
        }
    }
    fs::remove_all(scratch);

    // On Wayland, in a process of its own, whose clipboard is Wayland's.
    std::fflush(stdout);
    std::vector<std::string> wayland{"/proc/self/exe", "--wayland", std::to_string(runs)};
    for (std::size_t i = 1; i < builds.size(); ++i)
        wayland.push_back(builds[i].program);
    const pid_t pid = spawn(wayland, true);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
