// Interim: placeholder until the service is written.
#include "tone.hpp"
void play_tone(int, int) {}
std::vector<std::int16_t> tone_samples(int, int) { return {}; }
void open_audio_device() {}
void feed_audio_device() {}
void close_audio_device() {}
