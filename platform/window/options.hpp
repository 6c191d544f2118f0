#pragma once

#include <string>
#include <vector>

// The window toolkit's command-line options, read once, up front, with the
// toolkit's own rules: the window is started with them as read here, and the
// clipboard uses the display they name, so that the two can never disagree.

struct window_options {
    std::string program_name; // the command line's first word
    const char* display_name = nullptr; // -display's value; nullptr: the default display
    const char* geometry = nullptr;
    bool iconic = false;
    bool direct = false;
    bool indirect = false;
    bool gldebug = false;
    bool sync = false;
    // When an option is malformed: the toolkit's complaint, one line without
    // its line end, in the toolkit's own words.
    std::string complaint;
};

// Reads the options as the toolkit does: -display and -geometry take the next
// argument as their value whatever it reads, the last one given counts, and
// arguments the toolkit does not know are passed over.
window_options read_window_options(int argc, char** argv);

// The command line to start the toolkit with: the program's name and the
// options as read, and nothing else. Its words point into `options` and the
// process's own command line.
std::vector<char*> toolkit_command_line(const window_options& options);
