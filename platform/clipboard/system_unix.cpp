// The clipboard on Unix desktops: reads go to the chosen window system's
// reader, writes to the keeper process, which is forked here at start-up.

#include "clipboard.hpp"
#include "keeper_channel.hpp"
#include "selection_x11.hpp"
#include "start_and_end.hpp"
#include "systems.hpp"

#include "runtime/wayland/connect_wayland.hpp"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Leaves the parent's session and descriptors behind: a terminal's hangup
// must not end us, and whoever reads Brantivo's output (a `$(brantivo)`, a
// test harness) waits for the end of it, which our copies would hold off.
int detach(int channel)
{
    setsid();
    // Nothing of the file system Brantivo was started in stays busy.
    if (chdir("/") != 0)
        _exit(1);
    signal(SIGPIPE, SIG_IGN);
    const int kept = fcntl(channel, F_DUPFD, 3);
    const int nothing = open("/dev/null", O_RDWR);
    for (int standard = 0; standard <= 2; ++standard)
        dup2(nothing, standard);
    close_range(3, static_cast<unsigned>(kept) - 1, 0);
    close_range(static_cast<unsigned>(kept) + 1, ~0U, 0);
    return kept;
}

// Where the clipboard is, settled once at the start.
window_system chosen_system = window_system::x11;

[[noreturn]] void run_keeper(int channel)
{
    // Whatever happens, the forked copy of Brantivo must never return into
    // the program's code, nor run its exit handlers.
    try {
        if (chosen_system == window_system::wayland)
            keep_wayland_clipboard(detach(channel));
        keep_x11_clipboard(detach(channel));
    } catch (...) {
        _exit(1);
    }
}

int keeper_channel = -1;

void start_keeper()
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        run_keeper(ends[1]);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return;
    }
    keeper_channel = ends[0];
}

// For a program on the clipboard alone, the clipboard chooses as the runtime's
// supervisor does.
window_system choose_for_clipboard_alone(const char* display)
{
    if (!display && compositor_offers_data_control())
        return window_system::wayland;
    return compositor_name().empty() ? window_system::x11 : window_system::xwayland;
}

} // namespace

void start_clipboard_service(const char* display, window_system system)
{
    set_clipboard_display_name(display);
    chosen_system = system == window_system::any ? choose_for_clipboard_alone(display) : system;
    start_keeper();
}

std::string read_system_clipboard()
{
    if (chosen_system == window_system::wayland)
        return read_wayland_clipboard();
    return read_x11_clipboard(chosen_system == window_system::xwayland);
}

bool write_system_clipboard(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    if (text.size() > largest_message || keeper_channel < 0)
        return false;
    const keeper_answer answer = hand_text_to_keeper(keeper_channel, text);
    if (answer != keeper_answer::none)
        return answer == keeper_answer::owned;
    // A keeper that is gone or too slow may be left with half a message, or
    // answer it late; a closed channel is the one thing it cannot misread.
    close(keeper_channel);
    keeper_channel = -1;
    return false;
}
