// What the supervisor does on Windows: one window system, the toolkit's, and
// nothing to prepare before any thread starts, since Windows has no display
// connection to open or check; a window the system cannot make is found when
// it is made.

#include "supervisor_system.hpp"

#include "window_service.hpp"

void choose_window_system(const window_options&)
{
}

void prepare_display(const window_options&)
{
}

void run_chosen_window(const window_options& options)
{
    run_window(options);
}
