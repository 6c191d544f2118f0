#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a capture of the audio output holds: a 16-bit stereo WAV file as
// OpenAL Soft's wave backend writes it.
struct wav_capture {
    int frames_per_second = 0;
    std::vector<std::int16_t> left;
    std::vector<std::int16_t> right;
};

// Reads a 16-bit stereo PCM WAV file; throws std::runtime_error when it is not
// one, or when its writer did not finish it.
wav_capture read_wav(const std::string& path);

// The sound in a capture: where it starts and ends, and its pitch.
struct heard_tone {
    bool heard = false;
    std::size_t first_frame = 0;  // first frame that is not silent
    std::size_t end_frame = 0;    // one past the last frame that is not silent
    double frequency_hz = 0;      // from the rising zero crossings
    double duration_ms() const;
    int frames_per_second = 0;
};

heard_tone find_tone(const wav_capture& capture);

// One line for a person: "1000 Hz for 54 ms, from 0.046 s" or "silence".
std::string describe(const heard_tone& tone);
