// Brantivo's clipboard in a program of its own, started the way Brantivo
// starts it, so that a test can watch what stays behind once it has exited.
//
// Usage: clipboard_writer [--display NAME] [--read-first] TEXT
// Writes TEXT to the clipboard. Prints the process id of its one child (the
// keeper) on the first line, then, with --read-first, the text it read
// before writing. Exits with status 0 when the write reports the text on the
// clipboard, 1 when it does not.
#include "clipboard.hpp"
#include "process_list.hpp"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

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
    const std::vector<pid_t> children = children_of(getpid());
    std::printf("%d\n%s", children.empty() ? 0 : static_cast<int>(children.front()), before.c_str());
    return written ? 0 : 1;
}
