// The tone's waveform: a pure function of frequency and duration, apart from
// the device code, so that what the device plays can be held against it
// sample for sample.
#include "tone.hpp"

#include "events.hpp"

#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t frames_per_second = 44100;
constexpr std::int64_t full_scale = 32767;

// The phase is kept as an exact fraction of full scale: after n frames the wave
// has travelled n * 4f / 44100 of full scale, and one period (up to +1, down to
// -1, back to 0) is 4 full scales. Working in units of 1/44100 of full scale
// keeps every position an integer, so the period is exactly 44100 / f frames
// and a step that would pass a peak folds back by the excess, however large.
constexpr std::int64_t period_units = 4 * frames_per_second;

// The sample at `units` along the wave (0 <= units < period_units), rounded to
// the nearest integer, halves away from zero.
std::int16_t triangle_sample(std::int64_t units)
{
    std::int64_t level; // in 1/44100 of full scale, -44100 to 44100
    if (units <= frames_per_second)
        level = units;
    else if (units <= 3 * frames_per_second)
        level = 2 * frames_per_second - units;
    else
        level = units - period_units;

    const std::int64_t scaled = level * full_scale;
    const std::int64_t half = frames_per_second / 2;
    const std::int64_t rounded =
        scaled >= 0 ? (scaled + half) / frames_per_second : -((-scaled + half) / frames_per_second);
    return static_cast<std::int16_t>(rounded);
}

} // namespace

std::vector<std::int16_t> tone_samples(int frequency_hz, int duration_ticks)
{
    const bool frequency_ok = frequency_hz == 0 || (frequency_hz >= 37 && frequency_hz <= 32767);
    if (!frequency_ok || duration_ticks < 0 || duration_ticks > 65535)
        raise_error(illegal_function_call);
    if (duration_ticks == 0)
        return {};

    // A tick is 1/18.2 s, so a tick lasts 44100 * 10 / 182 frames; integer
    // arithmetic keeps whole-frame lengths (every 13th tick) exact.
    const std::int64_t frames = std::int64_t{duration_ticks} * frames_per_second * 10 / 182;

    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames));
    const std::int64_t units_per_frame = 4 * std::int64_t{frequency_hz};
    std::int64_t units = 0;
    for (std::int16_t& sample : samples) {
        sample = triangle_sample(units);
        units = (units + units_per_frame) % period_units;
    }

    // End just before the last rise from zero or below to above zero, so the
    // tone stops near a zero crossing instead of clicking off mid-swing.
    for (std::size_t i = samples.size() - 1; i >= 1; --i) {
        if (samples[i - 1] <= 0 && samples[i] > 0) {
            samples.resize(i);
            break;
        }
    }
    return samples;
}
