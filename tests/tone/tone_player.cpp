// Plays tones the way the runtime does: the device opens first, on the sound
// thread, and closes after the playing thread is done.
//
// Usage: tone_player STEP...
//   FREQUENCY:TICKS  play_tone; prints "played <elapsed ms>"
//   sleep:MS         sleeps that many milliseconds
//   close            closes the device early (the end closes it again)
#include "clock.hpp"
#include "tone.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    quiet_sound_libraries();
    open_audio_device();

    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "close") {
            close_audio_device();
            continue;
        }
        const std::size_t colon = step.find(':');
        if (colon == std::string::npos) {
            std::fprintf(stderr, "tone_player: bad step %s\n", step.c_str());
            return 2;
        }
        const std::string left = step.substr(0, colon);
        const int right = std::atoi(step.c_str() + colon + 1);
        if (left == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(right));
        } else {
            const std::int64_t start = runtime_milliseconds();
            play_tone(std::atoi(left.c_str()), right);
            std::printf("played %lld\n", static_cast<long long>(runtime_milliseconds() - start));
        }
    }

    close_audio_device();
    return 0;
}
