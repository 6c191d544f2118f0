// How soon after launch the watch URL can be pasted, beside the shell
// one-liner that does the same job, over repeated runs on a private Xvfb; and
// Brantivo's peak memory. The peer that waits for the URL asks the clipboard
// every millisecond through Brantivo's own X11 clipboard reader, a cheap
// request that leaves the machine's cores to the programs being timed.
#include "clipboard.hpp"
#include "command.hpp"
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

// Milliseconds from the start of `argv` until the clipboard holds the URL.
double time_until_pasteable(const std::vector<const char*>& argv, long* peak_kib)
{
    put_ad_data();
    const auto start = clock_type::now();
    const pid_t pid = spawn(argv);
    const auto give_up = start + std::chrono::seconds(5);
    // sed ends its line with a newline, which the shell's paste keeps.
    for (std::string text; (text = read_clipboard_text()) != url && text != url + "\n";) {
        if (clock_type::now() > give_up) {
            std::fprintf(stderr, "%s never put the URL on the clipboard\n", argv[0]);
            std::exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double milliseconds = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    const auto [status, peak] = finish(pid);
    if (status != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", argv[0], status);
        std::exit(1);
    }
    if (peak_kib)
        *peak_kib = std::max(*peak_kib, peak);
    return milliseconds;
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
    test_display display;
    const fs::path scratch = fs::temp_directory_path() / ("brantivo-paste-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    // The wave backend stands in for a sound card: the device opens as it
    // would on a desktop, and what it plays goes to a file.
    std::ofstream(scratch / "alsoft.conf") << "[general]\nsample-type = int16\n[wave]\nfile = "
                                           << (scratch / "sound.wav").string() << "\n";
    setenv("ALSOFT_CONF", (scratch / "alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);

    std::vector<double> brantivo_ms, one_liner_ms;
    long peak_kib = 0;
    for (int run = 0; run < runs; ++run) {
        brantivo_ms.push_back(time_until_pasteable({BRANTIVO_EXE}, &peak_kib));
        one_liner_ms.push_back(time_until_pasteable({"sh", "-c", one_liner}, nullptr));
    }
    fs::remove_all(scratch);

    std::printf("Launch until the URL can be pasted, median of %d runs each:\n", runs);
    std::printf("  brantivo                      %7.1f ms\n", median(brantivo_ms));
    std::printf("  xclip | grep | sed | xclip    %7.1f ms\n", median(one_liner_ms));
    std::printf("  ratio                         %7.2f\n", median(brantivo_ms) / median(one_liner_ms));
    std::printf("Peak resident memory of brantivo: %.1f MiB\n", peak_kib / 1024.0);
}
