// A headless sway for the Wayland benchmarks (see sway_session.hpp).
#include "sway_session.hpp"

#include "command.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Needed only when this process is root; otherwise as_user_ stays empty and the session runs as
// the calling user.
const char* const session_user = "brantivo-test";

// The sessions still running. A benchmark that gives up ends with exit(),
// which runs no destructor of a local session but does run this, so that no
// sway is left behind.
std::vector<pid_t>& running_sessions()
{
    static std::vector<pid_t> sessions;
    return sessions;
}

void stop_running_sessions()
{
    for (const pid_t group : running_sessions())
        kill(-group, SIGTERM);
}

// Returns the value of the first line that starts with NAME=. The test is tied to position 0, so
// asking for DISPLAY does not match the line WAYLAND_DISPLAY=wayland-1.
std::string variable_of(const std::string& environment, const std::string& name)
{
    std::istringstream lines(environment);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + "=", 0) == 0)
            return line.substr(name.size() + 1);
    }
    // An absent variable gives an empty string, which command() takes as "leave it out".
    return {};
}

} // namespace

// Every failure sets why_not_ and returns with sway_ at -1, so running() is false. The object
// still counts as constructed, so its destructor runs and removes the directory.
sway_session::sway_session(const fs::path& directory, bool xwayland)
    : directory_(directory), runtime_(directory / "run")
{
    fs::create_directories(runtime_);
    // Others may enter and read this folder, since the session's user has to reach sway.config and
    // programs put here, while the runtime folder below is closed to all but its owner.
    fs::permissions(directory_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(runtime_, fs::perms::owner_all);
    if (getuid() == 0) {
        if (!getpwnam(session_user))
            run_command({"useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                         "/usr/sbin/nologin", session_user});
        // The account is looked up again instead of trusting useradd's exit status: this lookup
        // alone decides whether the session can go on.
        const passwd* user = getpwnam(session_user);
        if (!user) {
            why_not_ = std::string("cannot create the user ") + session_user;
            return;
        }
        // Without this, sway under the other user could not create its sockets or env.txt in a
        // folder that root owns with mode 0700.
        if (chown(runtime_.c_str(), user->pw_uid, user->pw_gid) != 0) {
            why_not_ = "cannot hand " + runtime_.string() + " to " + session_user;
            return;
        }
        // The same identity is kept twice: as a command prefix for command(), and as numbers for
        // start(), which switches user by system calls.
        as_user_ = {"setpriv", "--reuid=" + std::to_string(user->pw_uid), "--regid=" + std::to_string(user->pw_gid),
                    "--clear-groups"};
        user_ = user->pw_uid;
        group_ = user->pw_gid;
    }

    // sway runs this once it is ready: it writes the environment it gives
    // its programs, with the display names.
    const fs::path environment = runtime_ / "env.txt";
    // The list is written under another name and then renamed, so the wait below never finds an
    // env.txt that is only half written.
    const std::string report = "env > " + (runtime_ / "env.tmp").string() + " && mv " +
                               (runtime_ / "env.tmp").string() + " " + environment.string();
    std::ofstream(directory_ / "sway.config") << "xwayland " << (xwayland ? "enable" : "disable") << "\nexec sh -c '"
                                              << report << "'\n";
    // The display names are still empty here, so command() passes none to sway itself. The
    // headless backend needs no screen, and pixman renders in software.
    std::vector<std::string> argv = command({"sway", "--config", (directory_ / "sway.config").string()},
                                            {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                                             "WLR_RENDERER=pixman"});
    std::vector<char*> args;
    for (std::string& word : argv)
        args.push_back(word.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (directory_ / "sway.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Has to follow the opening of standard output, so that both streams end up in sway.log.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // In a process group of its own, which the end stops whole.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered after the child's own pid, which is why kill(-sway_, ...)
    // reaches sway and what it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    char* no_environment[] = {nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), no_environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        why_not_ = "cannot start sway (is it installed?)";
        return;
    }
    sway_ = pid;
    static const bool stopped_at_exit = std::atexit(stop_running_sessions) == 0;
    (void)stopped_at_exit;
    running_sessions().push_back(sway_);
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(environment)) {
        int status;
        // waitpid gives 0 while the process lives, so an early exit, such as env not finding sway,
        // ends the wait at once instead of after 30 s.
        if (waitpid(sway_, &status, WNOHANG) == sway_ || std::chrono::steady_clock::now() > give_up) {
            why_not_ = "sway did not start; its log is " + (directory_ / "sway.log").string();
            kill(-sway_, SIGKILL);
            std::erase(running_sessions(), sway_);
            // Makes running() false and keeps the destructor from signalling a group that is
            // already gone.
            sway_ = -1;
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    std::stringstream written;
    written << std::ifstream(environment).rdbuf();
    wayland_display_ = variable_of(written.str(), "WAYLAND_DISPLAY");
    x_display_ = variable_of(written.str(), "DISPLAY");
    ipc_socket_ = variable_of(written.str(), "SWAYSOCK");
}

sway_session::~sway_session()
{
    std::erase(running_sessions(), sway_);
    if (sway_ > 0) {
        kill(-sway_, SIGTERM);
        const auto give_up = std::chrono::steady_clock::now() + 3s;
        int status;
        // Sway gets up to 3 s to end by itself, looked at every 10 ms; the loop also stops once
        // waitpid has collected it.
        while (waitpid(sway_, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(10ms);
        // Sent even when sway has ended, for members of its group that outlived SIGTERM. The
        // waitpid after it collects sway if the loop did not, and otherwise returns at once with
        // an error.
        kill(-sway_, SIGKILL);
        waitpid(sway_, &status, 0);
    }
    std::error_code ignored;
    // Comes after the processes are stopped, as they write in here. The error_code form reports a
    // failure without throwing out of the destructor.
    fs::remove_all(directory_, ignored);
}

std::vector<std::string> sway_session::command(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& extra) const
{
    // The order is fixed: the user switch if there is one, env -i, the assignments, then the
    // program. Not as root, the line simply starts with env.
    std::vector<std::string> line = as_user_;
    line.insert(line.end(), {"env", "-i", "HOME=" + runtime_.string(), "XDG_RUNTIME_DIR=" + runtime_.string(),
                             "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"});
    if (!wayland_display_.empty())
        line.push_back("WAYLAND_DISPLAY=" + wayland_display_);
    if (!x_display_.empty())
        line.push_back("DISPLAY=" + x_display_);
    // env takes the first word without "=" as the program, so extra must come before argv. It
    // applies assignments in order, so an extra HOME=/x replaces the one above.
    line.insert(line.end(), extra.begin(), extra.end());
    line.insert(line.end(), argv.begin(), argv.end());
    return line;
}

pid_t sway_session::start(const std::vector<std::string>& argv, const std::vector<std::string>& extra) const
{
    // The session's environment, as `command` gives it to env -i.
    const std::vector<std::string> line = command({}, extra);
    // With an empty argv, all that follows "-i" is assignments: from {"env", "-i", "HOME=/d/run",
    // ..., "A=1"} this keeps HOME=/d/run up to A=1, without any setpriv words before them.
    std::vector<std::string> environment(std::find(line.begin(), line.end(), "-i") + 1, line.end());
    std::vector<char*> envp, args;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    // The copies and pointer arrays are made before the fork, because the child must not allocate
    // memory.
    std::vector<std::string> words = argv;
    for (std::string& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);
    const bool as_other_user = !as_user_.empty();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
        dup2(nothing, STDERR_FILENO);
        // The groups go first, as changing them needs root's rights, which setresuid gives up.
        // Setting the real, effective and saved ids leaves no way back to root.
        if (as_other_user && (setgroups(0, nullptr) != 0 || setresgid(group_, group_, group_) != 0 ||
                              setresuid(user_, user_, user_) != 0))
            _exit(127);
        // execve does not search PATH, hence the need for a path in argv[0]; it returns only on
        // failure.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    // The caller has to wait for this pid. A failed user switch or exec shows there as exit status
    // 127; -1 comes back only when the fork itself fails.
    return pid;
}

bool sway_session::xwayland_running() const
{
    // wlroots starts Xwayland through a second fork: it is not sway's child,
    // but it stays in sway's process group.
    return sway_ > 0 && run_command({"pgrep", "-x", "-g", std::to_string(sway_), "Xwayland"}).status == 0;
}

// Sway's IPC speaks i3's protocol: a magic string, the payload's length and
// the message's type, then the JSON payload. Events have the type's high bit
// set.
namespace {

// An array without a terminating zero, so that sizeof gives the 6 bytes that go over the socket.
constexpr char ipc_magic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::uint32_t subscribe_message = 2;
constexpr std::uint32_t window_event = 0x80000003;

// A stream socket may deliver a message in pieces, so this reads until count bytes are in, with
// one deadline for them all. False means time ran out, the peer closed or the read failed; some
// bytes may have been taken by then.
bool read_exactly(int socket, char* into, std::size_t count, std::chrono::steady_clock::time_point deadline)
{
    while (count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{socket, POLLIN, 0};
        // The time left is checked before poll, which would take a negative timeout as "wait for
        // ever".
        if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0)
            return false;
        const ssize_t got = read(socket, into, count);
        if (got <= 0)
            return false;
        into += got;
        count -= std::size_t(got);
    }
    return true;
}

} // namespace

sway_window_events::sway_window_events(const std::string& ipc_socket)
{
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so one exactly as long as sun_path is refused
    // too.
    if (socket_ < 0 || ipc_socket.size() >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, ipc_socket.c_str(), ipc_socket.size() + 1);
    if (connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return;
    const std::string payload = "[\"window\"]";
    std::string message(ipc_magic, sizeof ipc_magic);
    // Both numbers go in the machine's byte order. The payload ["window"] has 10 bytes, so the
    // message is 6 + 8 + 10 = 24 bytes long.
    const std::uint32_t header[2] = {std::uint32_t(payload.size()), subscribe_message};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message += payload;
    if (write(socket_, message.data(), message.size()) != ssize_t(message.size()))
        return;
    std::uint32_t type = 0;
    std::string reply;
    // The reply bears the request's type. Waiting for it means that a program started after the
    // constructor cannot open its window before the subscription holds.
    subscribed_ = receive(type, reply, 5000) && type == subscribe_message &&
                  reply.find("true") != std::string::npos;
}

sway_window_events::~sway_window_events()
{
    if (socket_ >= 0)
        close(socket_);
}

bool sway_window_events::receive(std::uint32_t& type, std::string& payload, int timeout_ms)
{
    // One deadline covers header and payload together. The header is 14 bytes: 6 of magic, 4 of
    // length, 4 of type.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char header[sizeof ipc_magic + 8];
    if (!read_exactly(socket_, header, sizeof header, deadline) ||
        std::memcmp(header, ipc_magic, sizeof ipc_magic) != 0)
        return false;
    std::uint32_t length = 0;
    std::memcpy(&length, header + sizeof ipc_magic, 4);
    std::memcpy(&type, header + sizeof ipc_magic + 4, 4);
    payload.assign(length, '\0');
    return read_exactly(socket_, payload.data(), length, deadline);
}

bool sway_window_events::wait_for_new_window(int timeout_ms)
{
    // Each receive() gets only the time left, so a run of other window events cannot stretch the
    // wait beyond timeout_ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        std::uint32_t type = 0;
        std::string payload;
        if (left.count() <= 0 || !receive(type, payload, int(left.count())))
            return false;
        // {"change": "new", "container": {...}}: the change comes first.
        const std::size_t change = payload.find("\"change\"");
        // In {"change": "new", the key is at 1, the colon at 9 and the value's opening quote at
        // 11; the five characters from there include both quotes, so a longer word starting with
        // new does not match.
        if (type == window_event && change != std::string::npos &&
            payload.compare(payload.find('"', payload.find(':', change)), 5, "\"new\"") == 0)
            return true;
    }
}
