#pragma once

#include "child_process.hpp"

#include <optional>
#include <string>
#include <vector>

// A private X display for the tests: an Xvfb server on a display number it
// picks itself, so a test never touches the caller's display. The default
// one is a 24-bit screen, and the constructor sets DISPLAY to it; a display
// with other server options (an 8-bit screen, no GLX, -auth) is one more
// beside it. The destructor stops the server.
class test_display {
public:
    test_display();
    explicit test_display(const std::vector<std::string>& server_options);
    ~test_display();
    test_display(const test_display&) = delete;
    test_display& operator=(const test_display&) = delete;

    const std::string& name() const { return name_; }

private:
    std::optional<child_process> server_;
    std::string name_;
};

// A GoogleTest environment that keeps one test_display for the whole binary.
void use_test_display_for_all_tests();
