// Readers that ask for the clipboard's text and never take it: through the
// compositor's data-control protocol this program asks for the selection's
// text COUNT times, each time with a pipe it has filled already, and never
// reads one. The selection's owner finds every pipe full from the start. A
// paste that comes meanwhile must still get its text.
//
// Usage: stalling_reader COUNT. Prints "asked COUNT" once the compositor has
// passed every request on; then runs, holding the pipes, until killed.
#include "data_control_wayland.hpp"

#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// A pipe whose buffer is full: small writes top up the last page that large
// ones leave part-filled, until the pipe takes no byte more.
bool fill(int fd)
{
    static const std::vector<char> bytes(1 << 16, 'f');
    for (const std::size_t size : {bytes.size(), std::size_t{1}}) {
        while (write(fd, bytes.data(), size) > 0) {
        }
        if (errno != EAGAIN)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc == 2 ? std::atoi(argv[1]) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: stalling_reader COUNT\n");
        return 2;
    }
    data_control_connection connection;
    if (!connect_data_control(connection, steady::now() + std::chrono::seconds(5))) {
        std::fprintf(stderr, "stalling_reader: no data-control protocol\n");
        return 1;
    }
    selection_watch watch;
    const bool announced = watch_selection(connection, watch) &&
                           dispatch_until(connection.display, steady::now() + std::chrono::seconds(5),
                                          [&watch] { return watch.announced; });
    const data_offer* offer = announced ? selected_offer(watch) : nullptr;
    if (!offer) {
        std::fprintf(stderr, "stalling_reader: no selection\n");
        return 1;
    }

    std::vector<int> held; // the read ends, never read
    for (int asked = 0; asked < count; ++asked) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0 || !fill(ends[1])) {
            std::fprintf(stderr, "stalling_reader: cannot make a full pipe\n");
            return 1;
        }
        // The request has taken a copy of the write end of its own.
        receive_offer(offer->proxy, "text/plain;charset=utf-8", ends[1]);
        close(ends[1]);
        held.push_back(ends[0]);
    }
    if (!roundtrip_before(connection.display, steady::now() + std::chrono::seconds(5))) {
        std::fprintf(stderr, "stalling_reader: the compositor did not take the requests\n");
        return 1;
    }
    std::printf("asked %d\n", count);
    std::fflush(stdout);
    for (;;)
        pause();
}
