// What a clipboard read costs in time and memory on a private Xvfb: a large
// text from xclip, read whole by INCR, and an owner whose INCR pieces never
// end, read until the text's limit. Each read runs in a process of its own,
// so that its peaks of address space and resident memory are its own: the
// address space is what a limit such as `ulimit -v` holds a read to.
//
// Usage: clipboard_read_bench [RUNS]   (5 reads of each text by default)
#include "clipboard.hpp"
#include "test_display.hpp"
#include "x_peers.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

struct read_figures {
    double seconds = 0;
    std::size_t size = 0;
    long address_space_mib = 0; // the peak above what the process had mapped before the read
    long resident_mib = 0;      // the same for resident memory
};

// A field of /proc/self/status, in KiB.
long status_kib(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string wanted = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(wanted, 0) == 0)
            return std::atol(line.c_str() + wanted.size());
    }
    return 0;
}

// One read in a child process of this single-threaded one, measured there.
read_figures read_in_child()
{
    int report[2];
    if (pipe(report) != 0)
        std::exit(1);
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        // The resident peak starts afresh here; the address space's cannot,
        // but nothing of the parent's was ever larger than what it maps now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long size_before = status_kib("VmSize");
        const long resident_before = status_kib("VmRSS");
        const auto start = clock_type::now();
        const std::string text = read_clipboard_text();
        read_figures figures;
        figures.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
        figures.size = text.size();
        figures.address_space_mib = (status_kib("VmPeak") - size_before) / 1024;
        figures.resident_mib = (status_kib("VmHWM") - resident_before) / 1024;
        if (write(report[1], &figures, sizeof figures) != sizeof figures)
            _exit(1);
        _exit(0);
    }
    close(report[1]);
    read_figures figures;
    const bool reported = read(report[0], &figures, sizeof figures) == sizeof figures;
    close(report[0]);
    waitpid(child, nullptr, 0);
    if (!reported) {
        std::fprintf(stderr, "a read's process reported nothing\n");
        std::exit(1);
    }
    return figures;
}

void print_reads(const char* what, std::vector<read_figures> reads)
{
    std::sort(reads.begin(), reads.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    const read_figures& median = reads[reads.size() / 2];
    long address_space = 0, resident = 0;
    for (const auto& r : reads) {
        address_space = std::max(address_space, r.address_space_mib);
        resident = std::max(resident, r.resident_mib);
    }
    std::printf("%-44s %9zu bytes  median %7.1f ms (%.1f-%.1f)  peak above the start: address space %5ld MiB, "
                "resident %5ld MiB\n",
                what, median.size, median.seconds * 1000, reads.front().seconds * 1000, reads.back().seconds * 1000,
                address_space, resident);
}

std::string large_text(std::size_t size)
{
    std::string text(size, ' ');
    std::mt19937 random(20);
    for (char& c : text)
        c = static_cast<char>('!' + random() % 94);
    return text;
}

// An owner in a process of its own, so that this one stays single-threaded
// and may fork its readers. It owns the clipboard once this returns, and
// until stop_owner.
pid_t start_owner(fake_owner::behaviour how)
{
    int ready[2];
    if (pipe(ready) != 0)
        std::exit(1);
    const pid_t owner = fork();
    if (owner == 0) {
        close(ready[0]);
        const fake_owner serving({{"UTF8_STRING", "endless"}}, how);
        if (write(ready[1], "r", 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char byte;
    if (read(ready[0], &byte, 1) != 1) {
        std::fprintf(stderr, "the owner did not start\n");
        std::exit(1);
    }
    close(ready[0]);
    return owner;
}

void stop_owner(pid_t owner)
{
    kill(owner, SIGKILL);
    waitpid(owner, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const test_display display;
    start_clipboard_service(nullptr, window_system::x11);

    for (const std::size_t mib : {20, 100}) {
        if (!put_with_peer({"xclip", "-selection", "clipboard", "-i"}, large_text(std::size_t{mib} << 20))) {
            std::fprintf(stderr, "xclip did not take the text\n");
            return 1;
        }
        std::vector<read_figures> reads;
        for (int run = 0; run < runs; ++run)
            reads.push_back(read_in_child());
        print_reads(("a " + std::to_string(mib) + " MiB text from xclip").c_str(), reads);
    }

    // Such an owner serves one transfer: each read has an owner of its own.
    std::vector<read_figures> reads;
    for (int run = 0; run < std::min(runs, 3); ++run) {
        const pid_t owner = start_owner(fake_owner::behaviour::sends_endless_pieces);
        reads.push_back(read_in_child());
        stop_owner(owner);
    }
    print_reads("endless 1 MiB INCR pieces, up to the limit", reads);
    return 0;
}
