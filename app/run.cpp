// Interim: the run sequence comes with its own work.
#include "run.hpp"
#include "events.hpp"
void run() { end_program(); }
