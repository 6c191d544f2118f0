// Brantivo's clipboard in a program of its own, started the way Brantivo
// starts it, so that a test can watch what stays behind once it has exited.
//
// Usage: clipboard_writer [--display NAME] [--read-first] TEXT
// Writes TEXT to the clipboard. Prints the process id of its one child (the
// keeper) on the first line, then, with --read-first, the text it read
// before writing. Exits with status 0 when the write reports the text on the
// clipboard, 1 when it does not.
#include "clipboard.hpp"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

pid_t only_child()
{
    DIR* processes = opendir("/proc");
    pid_t child = 0;
    while (dirent* entry = readdir(processes)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        // The fields after the name: state, then the parent's id.
        char state;
        int parent;
        if (std::sscanf(line.c_str() + line.rfind(')') + 1, " %c %d", &state, &parent) == 2 && parent == getpid())
            child = std::atoi(entry->d_name);
    }
    closedir(processes);
    return child;
}

} // namespace

int main(int argc, char** argv)
{
    bool read_first = false;
    const char* display = nullptr;
    int next = 1;
    for (; next < argc - 1; ++next) {
        const std::string option = argv[next];
        if (option == "--read-first")
            read_first = true;
        else if (option == "--display" && next + 1 < argc - 1)
            display = argv[++next];
        else
            break;
    }
    if (next != argc - 1) {
        std::fprintf(stderr, "usage: clipboard_writer [--display NAME] [--read-first] TEXT\n");
        return 2;
    }

    start_clipboard_service(display);
    const std::string before = read_first ? read_clipboard_text() : std::string();
    const bool written = write_clipboard_text(argv[next]);
    std::printf("%d\n%s", static_cast<int>(only_child()), before.c_str());
    return written ? 0 : 1;
}
