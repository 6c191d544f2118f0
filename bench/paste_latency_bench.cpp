// How soon after launch the watch URL can be pasted, beside the shell
// one-liner that does the same job, over repeated runs on a private Xvfb;
// how soon the device plays the tone's first sample; and Brantivo's peak
// memory. The peer that waits for the URL asks the clipboard
// every millisecond through Brantivo's own X11 clipboard reader, a cheap
// request that leaves the machine's cores to the programs being timed.
#include "clipboard.hpp"
#include "command.hpp"
#include "heard_tone.hpp"
#include "test_display.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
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

pid_t spawn(std::vector<const char*> argv)
{
    argv.push_back(nullptr);
    // Quiet: a clipboard peer still serving when the display goes away says so.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    return pid;
}

// Waits for the process; returns its exit status and its peak resident size.
std::pair<int, long> finish(pid_t pid)
{
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss};
}

void put_ad_data()
{
    run_command({"xclip", "-selection", "clipboard", "-i"}, ad_data, false);
    // xclip returns before the process it leaves serving the text owns the
    // clipboard; until then the last run's URL is still there.
    while (read_clipboard_text() != ad_data)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

// When the device started playing, in milliseconds after `start`. OpenAL
// Soft's wave backend writes the mix at the pace of a real device, so at any
// moment the capture's length says how long the device has been playing: the
// earliest moment less that length is the start, up to the delay between a
// write and its sighting here.
class playing_start {
public:
    explicit playing_start(fs::path capture) : capture_(std::move(capture)) {}

    void look(clock_type::time_point start)
    {
        struct stat file{};
        if (stat(capture_.c_str(), &file) != 0)
            return;
        if (offset_ == 0)
            offset_ = data_offset(capture_);
        if (offset_ == 0 || static_cast<std::size_t>(file.st_size) <= offset_)
            return;
        const double played_ms = static_cast<double>((static_cast<std::size_t>(file.st_size) - offset_) / 4) * 1000.0 / 44100.0;
        const double now_ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
        earliest_ms_ = std::min(earliest_ms_, now_ms - played_ms);
    }

    bool seen() const { return earliest_ms_ < 1e9; }
    double milliseconds() const { return earliest_ms_; }

private:
    fs::path capture_;
    std::size_t offset_ = 0;
    double earliest_ms_ = 1e18;
};

struct timed_run {
    double pasteable_ms = 0;
    double first_sample_ms = -1; // -1: no tone in the capture
};

// Milliseconds from the start of `argv` until the clipboard holds the URL,
// and until the tone's first sample plays when the run is Brantivo's.
timed_run time_run(const std::vector<const char*>& argv, long* peak_kib, const fs::path& capture)
{
    put_ad_data();
    fs::remove(capture);
    playing_start device_start(capture);
    const auto start = clock_type::now();
    const pid_t pid = spawn(argv);
    const auto give_up = start + std::chrono::seconds(5);
    // sed ends its line with a newline, which the shell's paste keeps.
    for (std::string text; (text = read_clipboard_text()) != url && text != url + "\n";) {
        if (clock_type::now() > give_up) {
            std::fprintf(stderr, "%s never put the URL on the clipboard\n", argv[0]);
            std::exit(1);
        }
        device_start.look(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    timed_run timed;
    timed.pasteable_ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    // Watching the capture until Brantivo has ended; it is reaped below.
    const auto has_ended = [pid] {
        siginfo_t ended{};
        return waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0;
    };
    while (peak_kib && !has_ended() && clock_type::now() < give_up) {
        device_start.look(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto [status, peak] = finish(pid);
    if (status != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", argv[0], status);
        std::exit(1);
    }
    if (peak_kib) {
        *peak_kib = std::max(*peak_kib, peak);
        const heard_tone tone = find_tone(read_wav(capture.string()));
        if (tone.heard && device_start.seen())
            timed.first_sample_ms = device_start.milliseconds() + tone.first_frame * 1000.0 / tone.frames_per_second;
    }
    return timed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    // Another build of Brantivo may be timed in its place, for a comparison.
    const char* const brantivo = argc > 2 ? argv[2] : BRANTIVO_EXE;
    test_display display;
    const fs::path scratch = fs::temp_directory_path() / ("brantivo-paste-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    // The wave backend stands in for a sound card: the device opens as it
    // would on a desktop, and what it plays goes to a file.
    std::ofstream(scratch / "alsoft.conf") << "[general]\nsample-type = int16\nchannels = stereo\nfrequency = 44100\n"
                                              "dither = false\noutput-limiter = false\n[wave]\nfile = "
                                           << (scratch / "sound.wav").string() << "\n";
    setenv("ALSOFT_CONF", (scratch / "alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);

    std::vector<double> brantivo_ms, one_liner_ms, first_sample_ms;
    long peak_kib = 0;
    for (int run = 0; run < runs; ++run) {
        const timed_run timed = time_run({brantivo}, &peak_kib, scratch / "sound.wav");
        brantivo_ms.push_back(timed.pasteable_ms);
        if (timed.first_sample_ms >= 0)
            first_sample_ms.push_back(timed.first_sample_ms);
        one_liner_ms.push_back(time_run({"sh", "-c", one_liner}, nullptr, scratch / "none.wav").pasteable_ms);
    }
    fs::remove_all(scratch);

    std::printf("Launch until the URL can be pasted, median of %d runs each:\n", runs);
    std::printf("  brantivo                      %7.1f ms\n", median(brantivo_ms));
    std::printf("  xclip | grep | sed | xclip    %7.1f ms\n", median(one_liner_ms));
    std::printf("  ratio                         %7.2f\n", median(brantivo_ms) / median(one_liner_ms));
    if (first_sample_ms.empty())
        std::printf("Brantivo's tone was never heard\n");
    else
        std::printf("Launch until the device plays the tone's first sample, median of %zu: %.1f ms\n",
                    first_sample_ms.size(), median(first_sample_ms));
    std::printf("Peak resident memory of brantivo: %.1f MiB\n", peak_kib / 1024.0);
}
