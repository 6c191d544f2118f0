// What the supervisor prepares on Windows before the window opens: nothing,
// since Windows has no display connection to guard.

#include "supervisor_system.hpp"

void prepare_display_connections()
{
}
