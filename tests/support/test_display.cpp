#include "test_display.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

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
    std::vector<std::string> command{"Xvfb", "-displayfd", fd, "-noreset", "-nolisten", "tcp"};
    command.insert(command.end(), server_options.begin(), server_options.end());
    try {
        server_.emplace(command, child_options{.output = child_stream::discarded(),
                                               .errors = child_stream::discarded(),
                                               .closed = {ready[0]}});
    } catch (const std::runtime_error&) {
        close(ready[0]);
        close(ready[1]);
        throw std::runtime_error("cannot start Xvfb (is the xvfb package installed?)");
    }
    close(ready[1]);

    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (number.empty()) {
        server_.reset();
        throw std::runtime_error("Xvfb did not start");
    }
    name_ = ":" + number;
}

test_display::~test_display()
{
    server_->stop(SIGTERM);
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
