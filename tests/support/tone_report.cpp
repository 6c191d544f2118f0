// Prints what a capture of the audio output holds, for `make run`.
#include "heard_tone.hpp"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tone_report CAPTURE.wav\n");
        return 2;
    }
    try {
        std::printf("%s\n", describe(find_tone(read_wav(argv[1]))).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tone_report: %s\n", error.what());
        return 1;
    }
}
