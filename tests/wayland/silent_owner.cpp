// A clipboard owner that never answers: it sets the selection through the
// compositor's data-control protocol with an advertisement's text type, and
// keeps every reader's pipe open without writing a byte. Brantivo's read must
// give up on it in bounded time, as on a silent X11 owner.
//
// Usage: silent_owner. Prints "owner" once its source is the selection, and
// "cancelled" when another program takes the selection; runs until killed.
#include "data_control_wayland.hpp"

#include <wayland-client.h>

#include <cstdio>
#include <vector>

namespace {

std::vector<int> held; // the readers' pipes, never written to
bool cancelled = false;

void on_send(void*, wl_proxy*, const char*, int32_t fd)
{
    held.push_back(fd);
}

void on_cancelled(void*, wl_proxy*)
{
    cancelled = true;
}

const data_source_listener listener{on_send, on_cancelled};

} // namespace

int main()
{
    data_control_connection connection;
    if (!connect_data_control(connection, steady::now() + std::chrono::seconds(5))) {
        std::fprintf(stderr, "silent_owner: no data-control protocol\n");
        return 1;
    }
    wl_proxy* device = get_data_device(connection);
    wl_proxy* source = create_data_source(connection);
    listen_to_source(source, &listener, nullptr);
    offer_type(source, "text/plain;charset=utf-8");
    set_selection(device, source);
    if (!roundtrip_before(connection.display, steady::now() + std::chrono::seconds(5)) || cancelled)
        return 1;
    std::printf("owner\n");
    std::fflush(stdout);
    while (!cancelled && dispatch_until(connection.display, steady::now() + std::chrono::hours(1),
                                        [] { return cancelled; })) {
    }
    std::printf("cancelled\n");
    std::fflush(stdout);
    return 0;
}
