// What the supervisor prepares on X11 before any thread starts: Xlib's locks,
// since the run's thread and the window's thread each use a connection of
// their own; the process-wide handlers of X errors and lost connections, which
// decide how a lost display ends the program; and the display, opened once and
// checked for what the window needs, then passed on to the clipboard's reader
// as its connection.

#include "supervisor_system.hpp"

#include "runtime_state.hpp"
#include "window_display_x11.hpp"
#include "window_options.hpp"
#include "x11_display.hpp"
#include "x11_errors.hpp"

#include <cstdio>
#include <string>

namespace {

[[noreturn]] void refuse(const std::string& why)
{
    std::fprintf(stderr, "brantivo: %s\n", why.c_str());
    exit_process(failed_window_status);
}

} // namespace

void prepare_display(const window_options& options)
{
    XInitThreads();
    install_x_error_handlers();
    std::string why;
    Display* display = open_x_display(options.display_name, why);
    if (!display)
        refuse(why);
    if (const std::string shortcoming = window_display_shortcoming(display); !shortcoming.empty())
        refuse(shortcoming);
    offer_start_up_display(display);
}
