#pragma once

// A headless sway for the Wayland benchmarks, the desktop that most users of
// Brantivo's Wayland window have: started on a runtime folder of its own,
// with Xwayland started on demand or not at all, and stopped with the object.
// As root it runs as the user brantivo-test, which it creates, as the Wayland
// tests do: sway refuses root, and Xwayland admits only clients of its own
// user; the programs run in the session run as that user too.

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

class sway_session {
public:
    // With `xwayland`, sway starts Xwayland at the first X11 client's
    // connection (its default); without, never. When sway does not come up,
    // running() is false and why_not() says why.
    sway_session(const std::filesystem::path& directory, bool xwayland);
    ~sway_session();
    sway_session(const sway_session&) = delete;
    sway_session& operator=(const sway_session&) = delete;

    bool running() const { return sway_ > 0; }
    const std::string& why_not() const { return why_not_; }

    // The command line that runs `argv` in the session, as its user, with
    // nothing of this process's environment but the session's and `extra`
    // (NAME=VALUE).
    std::vector<std::string> command(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& extra = {}) const;

    // A folder the session's programs may write to.
    const std::filesystem::path& runtime_folder() const { return runtime_; }

    // For this process's own clients: the compositor's socket, as
    // WAYLAND_DISPLAY takes it, and sway's IPC socket.
    std::string wayland_socket() const { return (runtime_ / wayland_display_).string(); }
    const std::string& ipc_socket() const { return ipc_socket_; }

    // Whether Xwayland runs, started by sway.
    bool xwayland_running() const;

private:
    std::filesystem::path directory_;
    std::filesystem::path runtime_;
    std::string why_not_;
    std::string wayland_display_;
    std::string x_display_;
    std::string ipc_socket_;
    std::vector<std::string> as_user_;
    pid_t sway_ = -1;
};
