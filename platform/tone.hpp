#pragma once

#include <cstdint>
#include <vector>

// Tones on the default audio output device: 16-bit stereo at 44100 frames per
// second, queued in blocks of 4096 frames.

// Queues a triangle-wave tone. frequency_hz is 0 or 37 to 32767, duration_ticks
// 0 to 65535 in ticks of 1/18.2 s; anything else raises error 5. Returns at
// once for short tones; a long one makes the call wait until most of it has
// played.
void play_tone(int frequency_hz, int duration_ticks);

// The tone's samples, one per frame (both channels carry the same value);
// empty for a duration of 0. Same argument limits as play_tone.
std::vector<std::int16_t> tone_samples(int frequency_hz, int duration_ticks);

// For the runtime's start-up and end. quiet_sound_libraries settles how the
// sound libraries report their troubles; it sets the environment, which is
// only safe while the process has one thread. open_audio_device then starts
// the sound thread, which opens the default device once the run's clipboard
// work is over and feeds it, and returns at once; other threads may run by
// then. Until the device is open the tones wait in the stream; without a
// usable device, or with one that never answers, nothing plays, while
// play_tone still checks its arguments and a long tone still waits as long,
// so the run keeps its timing.
// close_audio_device lets an open device finish what it plays, waiting for
// that half a second at most. Closing twice, or without an open device, is
// harmless.
void quiet_sound_libraries();
void open_audio_device();
void close_audio_device();
