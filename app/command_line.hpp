#pragma once

// The two requests Brantivo answers itself: --help and --version. Every other
// argument belongs to the window toolkit.

// When the command line asks for the help or the version, prints it on
// standard output and returns true; the caller then ends without starting the
// runtime. Otherwise prints nothing and returns false. Only an argument that
// reads exactly --help or --version counts, and not as the value of the
// toolkit's -display or -geometry; the first one given wins.
bool answer_information_request(int argc, char** argv);
