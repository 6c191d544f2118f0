// What the supervisor prepares on X11 before the first connection opens:
// Xlib's locks, since the run's thread and the window's thread each use a
// connection of their own, and the process-wide handlers of X errors and lost
// connections, which decide how a lost display ends the program.

#include "supervisor_system.hpp"

#include "x11_errors.hpp"

#include <X11/Xlib.h>

void prepare_display_connections()
{
    XInitThreads();
    install_x_error_handlers();
}
