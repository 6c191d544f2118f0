// A clipboard owner whose text never ends: it sets the selection through the
// compositor's data-control protocol with a text type, and writes to every
// reader's pipe as fast as the pipe takes it, for as long as the reader
// reads. Brantivo's read must give up on it, at the text's limit or when
// memory runs out, as on an X11 owner whose INCR pieces never end.
//
// Usage: endless_owner. Prints "owner" once its source is the selection, and
// "cancelled" when another program takes the selection, then exits; runs
// until then.
#include "data_control_wayland.hpp"

#include <wayland-client.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<int> readers; // their pipes, non-blocking
bool cancelled = false;

void on_send(void*, wl_proxy*, const char*, int32_t fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    readers.push_back(fd);
}

void on_cancelled(void*, wl_proxy*)
{
    cancelled = true;
}

const data_source_listener listener{on_send, on_cancelled};

} // namespace

int main()
{
    // A reader that has gone shows as a failed write, not as the end of us.
    signal(SIGPIPE, SIG_IGN);
    data_control_connection connection;
    if (!connect_data_control(connection, steady::now() + std::chrono::seconds(5))) {
        std::fprintf(stderr, "endless_owner: no data-control protocol\n");
        return 1;
    }
    wl_display* display = connection.display;
    wl_proxy* device = get_data_device(connection);
    wl_proxy* source = create_data_source(connection);
    listen_to_source(source, &listener, nullptr);
    offer_type(source, "text/plain;charset=utf-8");
    set_selection(device, source);
    if (!roundtrip_before(display, steady::now() + std::chrono::seconds(5)) || cancelled)
        return 1;
    std::printf("owner\n");
    std::fflush(stdout);

    const std::vector<char> text(1 << 16, 'e');
    while (!cancelled) {
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0)
                return 1;
        }
        wl_display_flush(display);
        std::vector<pollfd> ready{{wl_display_get_fd(display), POLLIN, 0}};
        for (const int fd : readers)
            ready.push_back({fd, POLLOUT, 0});
        if (poll(ready.data(), ready.size(), -1) < 0 && errno != EINTR) {
            wl_display_cancel_read(display);
            return 1;
        }
        if ((ready[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            if (wl_display_read_events(display) < 0)
                return 1;
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0)
            return 1;
        // A reader that has gone (EPIPE) or fails is let go.
        for (std::size_t i = 1; i < ready.size(); ++i) {
            if (ready[i].revents == 0)
                continue;
            if (write(ready[i].fd, text.data(), text.size()) < 0 && errno != EAGAIN) {
                close(ready[i].fd);
                std::erase(readers, ready[i].fd);
            }
        }
    }
    std::printf("cancelled\n");
    std::fflush(stdout);
    return 0;
}
