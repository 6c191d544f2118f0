// Interim: the runtime's events; replaced by the runtime work.
#include "events.hpp"

#include <cstdio>
#include <cstdlib>

void check_events() {}
void process_events() {}

void end_program()
{
    std::exit(0);
}

void raise_error(int code)
{
    std::fprintf(stderr, "brantivo: error %d: Illegal function call\n", code);
    std::exit(code);
}

void run_program(int, char**, void (*run)())
{
    run();
    end_program();
}
