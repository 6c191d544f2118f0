#include "test_display.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

test_display::test_display()
    : test_display({"-screen", "0", "1280x1024x24"})
{
    setenv("DISPLAY", name_.c_str(), 1);
    // Brantivo would use a Wayland compositor's clipboard instead, the
    // caller's own desktop's.
    unsetenv("WAYLAND_DISPLAY");
}

test_display::test_display(const std::vector<std::string>& server_options)
{
    // Xvfb writes the display number it chose to the descriptor given with
    // -displayfd once it accepts connections, so no number is guessed and no
    // sleep is needed.
    int ready[2];
    if (pipe(ready) != 0)
        throw std::runtime_error("pipe failed");
    const std::string fd = std::to_string(ready[1]);
    std::vector<const char*> argv{"Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp"};
    for (const std::string& option : server_options)
        argv.push_back(option.c_str());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&server_, "Xvfb", &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (spawned != 0) {
        close(ready[0]);
        throw std::runtime_error("cannot start Xvfb (is the xvfb package installed?)");
    }

    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (number.empty()) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
        throw std::runtime_error("Xvfb did not start");
    }
    name_ = ":" + number;
}

test_display::~test_display()
{
    kill(server_, SIGTERM);
    while (waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

namespace {

class display_environment : public testing::Environment {
public:
    void SetUp() override { display_ = std::make_unique<test_display>(); }
    void TearDown() override { display_.reset(); }

private:
    std::unique_ptr<test_display> display_;
};

} // namespace

void use_test_display_for_all_tests()
{
    testing::AddGlobalTestEnvironment(new display_environment);
}
