// Descriptors 0 to 2 that Brantivo was started without (`brantivo 2>&-`, a
// launcher that closes them) are opened on /dev/null before anything else
// runs, the start-up of the libraries included. Otherwise the next file or
// socket opened takes the free number, and a library that writes a log line
// to "standard error" writes it into that: into the channel to the clipboard
// keeper, or into the X connection.

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

void open_missing_standard_descriptors(int, char**, char**)
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        // open() takes the lowest free number, which is this one.
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    }
}

} // namespace

// The executable's pre-initialisers run before those of any shared library.
[[gnu::section(".preinit_array"), gnu::used]] void (*const open_standard_descriptors)(int, char**, char**) =
    open_missing_standard_descriptors;
