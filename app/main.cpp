#include "events.hpp"
#include "run.hpp"

int main(int argc, char** argv)
{
    run_program(argc, argv, run);
}
