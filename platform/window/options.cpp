// The window toolkit's options, read once (see options.hpp). The
// toolkit (freeglut) reads its command line in one pass: an option that takes
// a value takes the next argument, and a malformed one is refused with a line
// of its own, which is given here in its words.

#include "options.hpp"

#include <cstring>

namespace {

// Gives the line the prefix that report_toolkit_error in loop.cpp prints, but without the closing
// newline.
std::string toolkit_complaint(const std::string& program_name, const char* problem)
{
    return "freeglut (" + program_name + "): " + problem;
}

} // namespace

// Stops at the first malformed option, so only that one is complained of; options read before it
// stay set. Words it does not know are passed over without complaint.
window_options read_window_options(int argc, char** argv)
{
    window_options options;
    // A program may be started with argc 0 or a null argv[0].
    options.program_name = argc > 0 && argv[0] ? argv[0] : "brantivo";
    const char* problem = nullptr;
    for (int i = 1; i < argc && !problem; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "-display") == 0) {
            // The next word is the value whatever it looks like: "-display -iconic" names a
            // display "-iconic" and leaves iconic unset.
            if (++i >= argc)
                problem = "-display parameter must be followed by display name";
            else
                options.display_name = argv[i];
        } else if (std::strcmp(argument, "-geometry") == 0) {
            if (++i >= argc)
                problem = "-geometry parameter must be followed by window geometry settings";
            else
                options.geometry = argv[i];
        } else if (std::strcmp(argument, "-direct") == 0 || std::strcmp(argument, "-indirect") == 0) {
            // The second character tells the two apart: 'd' in "-direct", 'i' in "-indirect".
            const bool direct = argument[1] == 'd';
            // Only the opposite flag conflicts; repeating the same option is harmless.
            if (direct ? options.indirect : options.direct)
                problem = "parameters ambiguity, -direct and -indirect cannot be both specified";
            (direct ? options.direct : options.indirect) = true;
        } else if (std::strcmp(argument, "-iconic") == 0) {
            options.iconic = true;
        } else if (std::strcmp(argument, "-gldebug") == 0) {
            options.gldebug = true;
        } else if (std::strcmp(argument, "-sync") == 0) {
            options.sync = true;
        }
    }
    if (problem)
        options.complaint = toolkit_complaint(options.program_name, problem);
    return options;
}

// Rebuilds the line from the parsed options, so unknown words drop out and a repeated -display or
// -geometry keeps its last value.
std::vector<char*> toolkit_command_line(const window_options& options)
{
    // The words are borrowed, not copied: `options` must outlive the result with its program_name
    // unchanged.
    std::vector<char*> words{const_cast<char*>(options.program_name.c_str())};
    auto add = [&words](const char* word) { words.push_back(const_cast<char*>(word)); };
    if (options.display_name) {
        add("-display");
        add(options.display_name);
    }
    if (options.geometry) {
        add("-geometry");
        add(options.geometry);
    }
    if (options.iconic)
        add("-iconic");
    if (options.direct)
        add("-direct");
    if (options.indirect)
        add("-indirect");
    if (options.gldebug)
        add("-gldebug");
    if (options.sync)
        add("-sync");
    // Ends the list as argv ends; run_window leaves it out of argc. "-display :1 -iconic" gives
    // five entries and an argc of 4.
    words.push_back(nullptr);
    return words;
}
