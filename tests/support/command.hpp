#pragma once

// Runs another program to its end, as the tests' peers (xclip, xsel,
// xdotool) are run.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

struct command_result {
    bool finished = false; // exited and closed its output within the limit
    int status = -1;       // the exit status, 128 + the signal's number for a program a signal ended
    std::string output;
};

// Runs a program with `input` on its standard input. Its standard output is
// collected when `capture` is set and goes to /dev/null otherwise; standard
// error always goes to /dev/null. A program that has not exited and closed
// its output within `limit` is killed and reported unfinished.
command_result run_command(const std::vector<std::string>& command, std::string_view input = {},
                           bool capture = true, std::chrono::milliseconds limit = std::chrono::seconds(30));
