#pragma once

#include "child_process.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// One run of runtime_probe with a script (see runtime_probe.cpp), its standard
// streams on pipes. The probe gets the null audio output, so its standard
// error carries only what the runtime and the toolkit write. A probe still
// running when the object goes is killed.
class probe_process {
public:
    struct options {
        std::vector<std::string> arguments{};
        bool with_display = true;
        // NAME=value settings added to the probe's environment.
        std::vector<std::string> environment{};
    };

    probe_process(const std::string& script, const options& how);
    explicit probe_process(const std::string& script) : probe_process(script, options{}) {}
    probe_process(const probe_process&) = delete;
    probe_process& operator=(const probe_process&) = delete;

    // Waits until the probe has printed `line`; false when it did not within
    // `timeout` or ended first.
    bool wait_for_line(const std::string& line, std::chrono::milliseconds timeout);

    // Lets a `read` step go on.
    void send_line();

    // The exit status (128 + signal for a killed probe), or nothing when it is
    // still running after `timeout`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

    // Everything printed so far.
    const std::string& output() const { return output_; }
    const std::string& error_output() const { return error_output_; }

private:
    void read_available();

    child_process probe_;
    std::string output_;
    std::string error_output_;
};
