// The process's handlers of X errors and lost X connections (see
// errors_x11.hpp): they tell the clipboard reader's connection from the
// window's.

#include "errors_x11.hpp"

#include "runtime/errors.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::atomic<Display*> reader_connection{nullptr};
std::atomic<bool> reader_failed{false};

int on_error(Display* display, XErrorEvent* error)
{
    if (display == reader_connection.load()) {
        reader_failed = true;
        return 0;
    }
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "brantivo: X error: %s (request %d.%d)\n", text, error->request_code,
                 error->minor_code);
    return 0;
}

int on_connection_lost(Display* display)
{
    if (display == reader_connection.load()) {
        // Xlib goes on to the connection's exit handler, which lets the read
        // return with nothing.
        reader_failed = true;
        return 0;
    }
    end_for_lost_display();
}

void go_on(Display*, void*)
{
}

} // namespace

void install_x_error_handlers()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        XSetErrorHandler(on_error);
        XSetIOErrorHandler(on_connection_lost);
    });
}

void set_reader_connection(Display* display)
{
    reader_connection = display;
    reader_failed = false;
    if (display)
        XSetIOErrorExitHandler(display, go_on, nullptr);
}

bool reader_connection_failed()
{
    return reader_failed.exchange(false);
}
