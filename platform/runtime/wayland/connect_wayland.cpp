// Connecting to the compositor WAYLAND_DISPLAY names (see connect_wayland.hpp).

#include "connect_wayland.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Never destroyed: an exit() from one thread must not tear them down under
// the others, which libwayland may be writing from.
std::mutex& message_lock = *new std::mutex;
std::string& last_message = *new std::string;

// libwayland writes its messages to standard error; the reason for a failure
// comes out in the caller's one line instead.
void keep_message(const char* format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = text;
    line = line.substr(0, line.find_first_of("\r\n"));
    std::lock_guard lock(message_lock);
    last_message = line;
}

} // namespace

std::string compositor_name()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name ? name : "";
}

wl_display* connect_to_named_compositor(std::string& why)
{
    wl_log_set_handler_client(keep_message);
    // Only a compositor named in WAYLAND_DISPLAY: libwayland's default name,
    // "wayland-0", may belong to another session.
    const std::string name = compositor_name();
    if (name.empty()) {
        // libwayland would take a launcher's socket and leave it used up, the
        // only way to the compositor, after one connection: the window, the
        // clipboard's reads and its keeper each need their own.
        why = std::getenv("WAYLAND_SOCKET")
            ? "WAYLAND_SOCKET hands over one connection to the compositor, and without WAYLAND_DISPLAY Brantivo "
              "cannot make the others it needs (its window, its clipboard's reads and keeper)"
            : "";
        return nullptr;
    }
    wl_display* display = wl_display_connect(name.c_str());
    if (!display)
        why = "cannot connect to the Wayland display '" + name + "' (" + std::strerror(errno) + ")";
    return display;
}

std::string why_compositor_failed(wl_display* display)
{
    const std::string named = "the Wayland display '" + compositor_name() + "'";
    if (wl_display_get_error(display) == 0)
        return named + " did not answer";
    const std::string message = compositor_message();
    return named + " closed the connection" + (message.empty() ? "" : ": " + message);
}

std::string compositor_message()
{
    std::lock_guard lock(message_lock);
    return last_message;
}

bool fits_one_message(std::size_t fixed_size, std::size_t length)
{
    // A message of at most 4096 bytes: its 8-byte header, the fixed part,
    // and the string's length, its bytes and a zero, padded to 4 bytes.
    constexpr std::size_t largest_message = 4096;
    return length < largest_message && 8 + fixed_size + 4 + ((length + 1 + 3) & ~std::size_t(3)) <= largest_message;
}
