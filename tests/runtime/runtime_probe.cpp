// A program on the runtime whose run is a script (BRANTIVO_PROBE_SCRIPT,
// described above main), so that the tests can drive the runtime as the real
// program does.
#include "clock.hpp"
#include "events.hpp"
#include "runtime.hpp"
#include "wait.hpp"
#include "window.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace {

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void run_step(const std::string& step)
{
    const std::size_t colon = step.find(':');
    const std::string name = step.substr(0, colon);
    const std::string argument = colon == std::string::npos ? "" : step.substr(colon + 1);
    int width = 0;
    int height = 0;
    int mode = 0;
    char comma;
    std::istringstream(argument) >> width >> comma >> height >> comma >> mode;

    if (name == "title") {
        set_window_title(argument);
    } else if (name == "surface") {
        use_surface(new_surface(width, height, mode));
    } else if (name == "new") {
        say("handle " + std::to_string(new_surface(width, height, mode)));
    } else if (name == "use") {
        use_surface(std::atoi(argument.c_str()));
    } else if (name == "switch") {
        for (long i = std::atol(argument.c_str()); i > 0; --i) {
            use_surface(2);
            check_events();
            use_surface(1);
            check_events();
        }
    } else if (name == "wait") {
        const std::int64_t start = runtime_milliseconds();
        wait_seconds(std::strtod(argument.c_str(), nullptr));
        say("waited " + std::to_string(runtime_milliseconds() - start) + " ms");
    } else if (name == "say") {
        say(argument);
    } else if (name == "read") {
        std::string line;
        std::getline(std::cin, line);
    } else if (name == "end") {
        end_program();
    } else {
        say("unknown step " + step);
    }
}

void run_script()
{
    const char* script = std::getenv("BRANTIVO_PROBE_SCRIPT");
    std::istringstream steps(script ? script : "");
    for (std::string step; std::getline(steps, step, ';');) {
        run_step(step);
        check_events();
    }
}

} // namespace

// BRANTIVO_PROBE_SCRIPT holds steps separated by ';', each followed by an
// event check like every step of the real run:
//   title:TEXT       set_window_title(TEXT)
//   surface:W,H,M    use_surface(new_surface(W, H, M))
//   new:W,H,M        new_surface(W, H, M), printing "handle N"
//   use:N            use_surface(N)
//   switch:N         use_surface(2) then use_surface(1), N times over, with an
//                    event check after each
//   wait:S           wait_seconds(S), printing "waited N ms"
//   say:TEXT         prints TEXT, so a test knows how far the run got
//   read             waits for a line on standard input, so a test can look
//                    at the window before the run goes on
//   end              end_program()
// Every printed line is flushed at once.
int main(int argc, char** argv)
{
    run_program(argc, argv, run_script);
}
