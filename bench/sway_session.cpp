// A headless sway for the Wayland benchmarks (see sway_session.hpp).
#include "sway_session.hpp"

#include "command.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const session_user = "brantivo-test";

std::string variable_of(const std::string& environment, const std::string& name)
{
    std::istringstream lines(environment);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + "=", 0) == 0)
            return line.substr(name.size() + 1);
    }
    return {};
}

} // namespace

sway_session::sway_session(const fs::path& directory, bool xwayland)
    : directory_(directory), runtime_(directory / "run")
{
    fs::create_directories(runtime_);
    fs::permissions(directory_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(runtime_, fs::perms::owner_all);
    if (getuid() == 0) {
        if (!getpwnam(session_user))
            run_command({"useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                         "/usr/sbin/nologin", session_user});
        const passwd* user = getpwnam(session_user);
        if (!user) {
            why_not_ = std::string("cannot create the user ") + session_user;
            return;
        }
        if (chown(runtime_.c_str(), user->pw_uid, user->pw_gid) != 0) {
            why_not_ = "cannot hand " + runtime_.string() + " to " + session_user;
            return;
        }
        as_user_ = {"setpriv", "--reuid=" + std::to_string(user->pw_uid), "--regid=" + std::to_string(user->pw_gid),
                    "--clear-groups"};
    }

    // sway runs this once it is ready: it writes the environment it gives
    // its programs, with the display names.
    const fs::path environment = runtime_ / "env.txt";
    const std::string report = "env > " + (runtime_ / "env.tmp").string() + " && mv " +
                               (runtime_ / "env.tmp").string() + " " + environment.string();
    std::ofstream(directory_ / "sway.config") << "xwayland " << (xwayland ? "enable" : "disable") << "\nexec sh -c '"
                                              << report << "'\n";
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
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // In a process group of its own, which the end stops whole.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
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
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(environment)) {
        int status;
        if (waitpid(sway_, &status, WNOHANG) == sway_ || std::chrono::steady_clock::now() > give_up) {
            why_not_ = "sway did not start; its log is " + (directory_ / "sway.log").string();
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
    if (sway_ > 0) {
        kill(-sway_, SIGTERM);
        const auto give_up = std::chrono::steady_clock::now() + 3s;
        int status;
        while (waitpid(sway_, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(10ms);
        kill(-sway_, SIGKILL);
        waitpid(sway_, &status, 0);
    }
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
}

std::vector<std::string> sway_session::command(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& extra) const
{
    std::vector<std::string> line = as_user_;
    line.insert(line.end(), {"env", "-i", "HOME=" + runtime_.string(), "XDG_RUNTIME_DIR=" + runtime_.string(),
                             "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"});
    if (!wayland_display_.empty())
        line.push_back("WAYLAND_DISPLAY=" + wayland_display_);
    if (!x_display_.empty())
        line.push_back("DISPLAY=" + x_display_);
    line.insert(line.end(), extra.begin(), extra.end());
    line.insert(line.end(), argv.begin(), argv.end());
    return line;
}

bool sway_session::xwayland_running() const
{
    return sway_ > 0 && run_command({"pgrep", "-x", "-P", std::to_string(sway_), "Xwayland"}).status == 0;
}
