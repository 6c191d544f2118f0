// The process's exit on Unix systems: standard output flushed, nothing else
// run (see exit_process).

#include "ending.hpp"

#include <cstdio>
#include <cstdlib>

void exit_process(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}
