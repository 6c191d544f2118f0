// Brantivo's own command line: --help and --version, answered before the
// runtime starts; every other argument belongs to the window toolkit.

#include "command_line.hpp"

#include <cstdio>
#include <cstring>

namespace {

const char help_text[] = R"(Usage: brantivo [TOOLKIT OPTION]...
       brantivo --help | --version

Turns a video advertisement's copied debug data into the link of the video on
YouTube. Copy the advertisement's debug data, then start Brantivo:

- when the copied text holds "addocid": "ID", the clipboard becomes
  https://www.youtube.com/watch?v=ID, a short high beep (1000 Hz) sounds and
  Brantivo ends after two seconds;
- otherwise, or when the link cannot be put on the clipboard, the clipboard
  stays as it was, a short low hum (44 Hz) sounds and Brantivo ends after one
  second.

A small window captioned "Brantivo" shows meanwhile. Closing it, Alt+F4, Break
or Ctrl+Scroll Lock end Brantivo at once; Pause or Ctrl+Num Lock hold it until
another key is pressed.

Options of the window toolkit (freeglut):
  -display NAME    the X display for the window and the clipboard
  -geometry +X+Y   where to place the window
  -iconic          start with the window minimised
  -direct          insist on direct OpenGL rendering
  -indirect        use indirect OpenGL rendering
  -gldebug         report OpenGL errors on standard error
  -sync            talk to the X server synchronously
Brantivo's own, which print and exit at once:
  --help           this help
  --version        the version

Exit status:
  0  the run ended, found or not, also when the window was closed early
  1  the window could not be set up, or a toolkit option was malformed;
     nothing has changed
  3  the display went away during the run: the X server ended, or the
     window was killed
  5  "Illegal function call": the runtime refused an argument (never in
     normal use)
)";

// The toolkit's options whose value is the next argument, whatever it reads.
bool takes_value(const char* argument)
{
    return std::strcmp(argument, "-display") == 0 || std::strcmp(argument, "-geometry") == 0;
}

} // namespace

bool answer_information_request(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (takes_value(argv[i])) {
            ++i;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(help_text, stdout);
            return true;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("brantivo %s\n", BRANTIVO_VERSION);
            return true;
        }
    }
    return false;
}
