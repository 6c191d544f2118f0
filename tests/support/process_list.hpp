#pragma once

// Other processes as /proc lists them: the tests find a program's background
// child there (the clipboard's keeper, which nobody waits for), and see when
// it has gone.

#include <sys/types.h>
#include <vector>

// The processes whose parent is `parent` now.
std::vector<pid_t> children_of(pid_t parent);

// No such process, or only its exit status waiting to be collected.
bool process_gone(pid_t pid);
