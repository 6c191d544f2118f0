#pragma once

// What the supervisor prepares on each system before the process opens any
// display connection or starts a thread (supervisor_x11.cpp,
// supervisor_win32.cpp).
void prepare_display_connections();
