// What the supervisor prepares on Windows before any thread starts: nothing,
// since Windows has no display connection to open or check; a window the
// system cannot make is found when it is made.

#include "supervisor_system.hpp"

void prepare_display(const window_options&)
{
}
