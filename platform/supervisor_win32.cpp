// What the supervisor does on Windows: one window system, the toolkit's; and
// before any thread starts no display connection to open or check (a window
// the system cannot make is found when it is made), only the environment the
// toolkit reads: a DISPLAY variable, set for an X server, names no display
// device of Windows.

#include "supervisor_system.hpp"

#include "window/service.hpp"

clipboard_system choose_window_system(const window_options&)
{
    return clipboard_system::any;
}

void prepare_display(const window_options&)
{
    forget_x_display_name();
}

void run_chosen_window(const window_options& options)
{
    run_window(options);
}
