// What the supervisor does on Windows: one window system, the toolkit's; and
// before any thread starts no display connection to open or check (a window
// the system cannot make is found when it is made), only the environment the
// toolkit reads: a DISPLAY variable, set for an X server, names no display
// device of Windows.

#include "supervisor_system.hpp"

#include "window/start_and_render.hpp"

window_system choose_window_system(const window_options&)
{
    return window_system::any;
}

void prepare_display(const window_options&, window_system)
{
    forget_x_display_name();
}

void run_window_on(window_system, const window_options& options)
{
    run_window(options);
}
