#pragma once

// A headless sway for the Wayland benchmarks, the desktop that most users of
// Brantivo's Wayland window have: started on a runtime folder of its own,
// with Xwayland started on demand or not at all, and stopped with the object.
// As root it runs as the user brantivo-test, which it creates, as the Wayland
// tests do: sway refuses root, and Xwayland admits only clients of its own
// user; the programs run in the session run as that user too.

#include <cstdint>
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

    // Starts `argv` (its program named by its path) in the session, as its
    // user, with the session's environment and `extra`, its output going to
    // /dev/null: the way `command` does it, but with no program in between,
    // whose own start would count in a timing. -1 when it cannot be started.
    pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {}) const;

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
    uid_t user_ = 0; // as root, the session's user and group
    gid_t group_ = 0;
    pid_t sway_ = -1;
};

// Sway's reports of windows as they come and go, from a subscription to its
// IPC socket's window events made when the object is made.
class sway_window_events {
public:
    explicit sway_window_events(const std::string& ipc_socket);
    ~sway_window_events();
    sway_window_events(const sway_window_events&) = delete;
    sway_window_events& operator=(const sway_window_events&) = delete;

    bool subscribed() const { return subscribed_; }

    // Waits up to timeout_ms for the report of a new window, one that sway
    // has taken on and shows; false when none came.
    bool wait_for_new_window(int timeout_ms);

private:
    bool receive(std::uint32_t& type, std::string& payload, int timeout_ms);

    int socket_ = -1;
    bool subscribed_ = false;
};
