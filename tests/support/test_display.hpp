#pragma once

#include <string>
#include <sys/types.h>

// A private X display for the tests: an Xvfb server on a display number it
// picks itself, so a test never touches the caller's display. The constructor
// sets DISPLAY to it; the destructor stops the server.
class test_display {
public:
    test_display();
    ~test_display();
    test_display(const test_display&) = delete;
    test_display& operator=(const test_display&) = delete;

    const std::string& name() const { return name_; }

private:
    pid_t server_ = -1;
    std::string name_;
};

// A GoogleTest environment that keeps one test_display for the whole binary.
void use_test_display_for_all_tests();
