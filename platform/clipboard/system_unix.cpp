// The clipboard on Unix desktops: reads go to the window system's backend,
// writes to the keeper process, which is forked here at start-up.

#include "backends_unix.hpp"
#include "clipboard.hpp"
#include "keeper_channel.hpp"
#include "selection_x11.hpp"
#include "service.hpp"
#include "system.hpp"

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
bool on_wayland = false;

[[noreturn]] void run_keeper(int channel)
{
    // Whatever happens, the forked copy of Brantivo must never return into
    // the program's code, nor run its exit handlers.
    try {
        if (on_wayland)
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

} // namespace

// The compositor's clipboard, through its data-control protocol, where it
// offers one (sway, KWin: they pass the clipboard between Wayland and X11
// only while an X11 window has the focus), else the X server's. A display
// named with -display is an X display and always X11.
clipboard_system choose_clipboard_system(const char* display, std::string* why_not_wayland)
{
    return !display && wayland_data_control_available(why_not_wayland) ? clipboard_system::wayland
                                                                       : clipboard_system::x11;
}

void start_clipboard_service(const char* display, clipboard_system system)
{
    set_clipboard_display_name(display);
    if (system == clipboard_system::any)
        system = choose_clipboard_system(display);
    on_wayland = system == clipboard_system::wayland;
    start_keeper();
}

bool clipboard_on_wayland()
{
    return on_wayland;
}

std::string read_system_clipboard()
{
    return on_wayland ? read_wayland_clipboard() : read_x11_clipboard();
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
