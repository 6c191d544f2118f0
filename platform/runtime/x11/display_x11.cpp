// Opening the X display (see display_x11.hpp).

#include "display_x11.hpp"
#include "errors_x11.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What Xlib wrote to standard error while it connected: the server's reason
// for a refusal, which may run over several lines; the first is kept.
std::string first_line(const std::string& written)
{
    const std::size_t start = written.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return {};
    const std::size_t end = written.find_first_of("\r\n", start);
    return written.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Runs `connect` with standard error going into a pipe, and returns what came
// through it. The pipe's writing end does not block: a refusal longer than
// the pipe holds is cut, never waited on.
template <class Connect>
std::string catch_standard_error(Connect connect)
{
    int ends[2];
    const int saved = dup(STDERR_FILENO);
    if (saved < 0 || pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (saved >= 0)
            close(saved);
        connect();
        return {};
    }
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    connect();
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string written;
    char buffer[512];
    ssize_t got;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0)
            written.append(buffer, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    return written;
}

} // namespace

Display* connect_x_display(const char* name)
{
    install_x_error_handlers();
    return XOpenDisplay(name && *name ? name : nullptr);
}

const char* named_x_display(const char* name)
{
    // An empty name means the default display, to Xlib as here.
    const char* named = name && *name ? name : std::getenv("DISPLAY");
    return named && *named ? named : nullptr;
}

Display* open_x_display(const char* name, std::string& why)
{
    const char* named = named_x_display(name);
    if (!named) {
        why = "no X display is named (DISPLAY is not set, and no -display option was given)";
        return nullptr;
    }
    Display* display = nullptr;
    const std::string written = catch_standard_error([&] { display = connect_x_display(named); });
    if (display) {
        // Whatever else was written goes where it was meant to.
        for (std::size_t sent = 0; sent < written.size();) {
            const ssize_t part = write(STDERR_FILENO, written.data() + sent, written.size() - sent);
            if (part <= 0)
                break;
            sent += static_cast<std::size_t>(part);
        }
        return display;
    }
    why = "cannot open the X display '" + std::string(named) + "'";
    if (const std::string refusal = first_line(written); !refusal.empty())
        why += ": " + refusal;
    return nullptr;
}
