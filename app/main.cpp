#include "command_line.hpp"
#include "events.hpp"
#include "run.hpp"

int main(int argc, char** argv)
{
    // Answered before the runtime starts anything: no clipboard keeper, no
    // sound device, no window.
    if (answer_information_request(argc, argv))
        return 0;
    run_program(argc, argv, run);
}
