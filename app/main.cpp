// The program's entry: Brantivo's own options, then the runtime with the run.

#include "command_line.hpp"
#include "run.hpp"
#include "runtime.hpp"

int main(int argc, char** argv)
{
    // Answered before the runtime starts anything: no clipboard keeper, no
    // sound device, no window.
    if (answer_information_request(argc, argv))
        return 0;
    run_program(argc, argv, run);
}
