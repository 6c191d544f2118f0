// What the supervisor does on Windows: nothing to prepare, since Windows has
// no display connection to guard, and one window system, the toolkit's.

#include "supervisor_system.hpp"

#include "window_service.hpp"

void prepare_display_connections()
{
}

void choose_window_system(const char*)
{
}

void run_chosen_window(int argc, char** argv)
{
    run_window(argc, argv);
}
