// Interim: placeholder until the service is written.
#include "window.hpp"
void set_window_title(std::string_view) {}
int new_surface(int, int, int) { return 1; }
void use_surface(int) {}
