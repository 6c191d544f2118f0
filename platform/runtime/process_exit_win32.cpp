// The process's exit on Windows, where the C library's own exit is not safe
// while other threads run (see below).

#include "ending.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

void exit_process(int status)
{
    std::fflush(nullptr);
    // Not ExitProcess, which _Exit calls here: it stops the other threads
    // wherever they are and then calls into every loaded DLL to detach it,
    // and a detach (the OpenGL driver's, say) can wait forever for a lock
    // that a stopped thread held; the main thread may be inside the toolkit.
    // Under wine it even had the process killed now and then instead of
    // ending with its status.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    std::_Exit(status);
}
