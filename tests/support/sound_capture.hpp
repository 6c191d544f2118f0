#pragma once

// The tests' sound device: OpenAL Soft's wave backend, which writes what a
// sound card would play into a WAV file (heard_tone.hpp reads it). Its
// settings are sound_capture.conf beside this file, which the shell scripts
// read too; a capture only names the file the sound goes to.

#include <string>
#include <vector>

// The settings file, sound_capture.conf in the source tree.
std::string sound_capture_settings();

// The environment, as NAME=value entries, that sends a program's sound to the
// WAV file `capture`, with OpenAL Soft's settings read from `settings`: the
// source tree's own, or a copy of it where the program runs as a user who may
// not read the source tree.
std::vector<std::string> sound_capture_environment(const std::string& capture,
                                                   const std::string& settings = sound_capture_settings());

// Sets that environment in this process, for every program it starts.
void capture_sound_to(const std::string& capture);
