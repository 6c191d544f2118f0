// The waveform and the argument limits. Expected values were worked out by
// hand or with exact fractions outside this code: the triangle moves
// 4f/44100 of full scale (32767) per frame.
#include "tone.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using samples = std::vector<std::int16_t>;

samples head(const samples& tone, std::size_t count)
{
    return samples(tone.begin(), tone.begin() + static_cast<std::ptrdiff_t>(std::min(count, tone.size())));
}

samples tail(const samples& tone, std::size_t count)
{
    return samples(tone.end() - static_cast<std::ptrdiff_t>(std::min(count, tone.size())), tone.end());
}

struct shape_case {
    int frequency_hz;
    int duration_ticks;
    std::size_t length; // after the cut
    samples first;
    samples last;
};

TEST(ToneSamples, LengthAndShape)
{
    // One tick is 2423 frames before the cut, two ticks 4846.
    const shape_case cases[] = {
        // The run's two tones: cut just before the rise at frame 2382 (the
        // 55th period starts at 54 x 44.1 = 2381.4) and at frame 4010.
        {1000, 1, 2382, {0, 2972, 5944, 8916, 11888}, {-7133, -4161, -1189}},
        {44, 2, 4010, {0, 131, 262, 392, 523}, {-273, -143, -12}},
        // A step of exactly full scale: 0, +1, 0, -1; the last rise that fits
        // is at frame 2421.
        {11025, 1, 2421, {0, 32767, 0, -32767, 0, 32767}, {32767, 0, -32767, 0}},
        // A step of 0.4 turns at the peaks by reflection: 0.8 + 0.4 -> 0.8.
        {4410, 1, 2421, {0, 13107, 26214, 26214, 13107, 0, -13107, -26214, -26214, -13107, 0}, {-26214, -13107, 0}},
        // Steps near three full scales fold more than once.
        {32767, 1, 2419, {0, -31852, 1831, 30021, -3662, -28190}, {16560, -17122, -14730}},
        {37, 1, 2384, {0, 110, 220, 330}, {-196, -86}},
        // 0 Hz stays at zero: never rises above it, so nothing is cut.
        {0, 1, 2423, {0, 0, 0}, {0, 0, 0}},
        {0, 2, 4846, {0, 0, 0}, {0, 0, 0}},
    };
    for (const shape_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency_hz << " Hz, " << c.duration_ticks << " ticks");
        const samples tone = tone_samples(c.frequency_hz, c.duration_ticks);
        EXPECT_EQ(tone.size(), c.length);
        EXPECT_EQ(head(tone, c.first.size()), c.first);
        EXPECT_EQ(tail(tone, c.last.size()), c.last);
    }
}

TEST(ToneSamples, DurationZeroIsEmpty)
{
    EXPECT_TRUE(tone_samples(1000, 0).empty());
    EXPECT_TRUE(tone_samples(0, 0).empty());
}

// The cut keeps everything up to the last rise: the tone is the start of the
// same wave played longer, it ends at or below zero, the wave's next frame
// rises above zero, and less than a period of the 2423 frames was dropped.
TEST(ToneSamples, EndsJustBeforeTheLastRise)
{
    for (int frequency_hz : {37, 44, 440, 1000, 4410, 11025}) {
        SCOPED_TRACE(testing::Message() << frequency_hz << " Hz");
        const samples tone = tone_samples(frequency_hz, 1);
        const samples longer = tone_samples(frequency_hz, 2);
        ASSERT_FALSE(tone.empty());
        ASSERT_GT(longer.size(), tone.size());
        EXPECT_EQ(head(longer, tone.size()), tone);
        EXPECT_LE(tone.back(), 0);
        EXPECT_GT(longer[tone.size()], 0);
        EXPECT_LT(2423 - static_cast<double>(tone.size()), 44100.0 / frequency_hz);
    }
}

// The period is exactly 44100 / f frames, which only holds when the wave
// reflects at the peaks: clamping at full scale would stretch every period
// (1000 Hz would come out near 958 Hz).
TEST(ToneSamples, RepeatsExactlyEvery44100OverFFrames)
{
    struct period_case {
        int frequency_hz;
        int duration_ticks;
        std::size_t repeat_frames; // a whole number of periods
    };
    const period_case cases[] = {
        {1000, 1, 441},    // 10 periods of 44.1 frames
        {4410, 1, 10},     // 1 period
        {44, 10, 11025},   // 11 periods of 1002.27 frames
        {32767, 3, 6300},  // 44100 / gcd(44100, 32767) frames
    };
    for (const period_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency_hz << " Hz");
        const samples tone = tone_samples(c.frequency_hz, c.duration_ticks);
        ASSERT_GT(tone.size(), c.repeat_frames);
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i + c.repeat_frames < tone.size(); ++i)
            mismatches += tone[i] != tone[i + c.repeat_frames];
        EXPECT_EQ(mismatches, 0u);
    }

    // Over 441 frames the 1000 Hz wave rises through zero exactly 10 times.
    const samples tone = tone_samples(1000, 1);
    int rises = 0;
    for (std::size_t i = 1; i <= 441; ++i)
        rises += tone[i - 1] <= 0 && tone[i] > 0;
    EXPECT_EQ(rises, 10);
}

// Arguments out of range end the process with error 5; the limits themselves
// are accepted. No device is open here, so accepted tones neither play nor wait.
TEST(ToneArgumentsDeathTest, OutOfRangeIsError5)
{
    struct argument_case {
        int frequency_hz;
        int duration_ticks;
        int exit_status;
    };
    const argument_case cases[] = {
        {0, 1, 0},        {37, 1, 0},      {32767, 1, 0},     {1000, 0, 0},
        {36, 1, 5},       {1, 1, 5},       {-1, 1, 5},        {32768, 1, 5},
        {1000, -1, 5},    {1000, 65536, 5}, {36, 0, 5},
    };
    for (const argument_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency_hz << " Hz, " << c.duration_ticks << " ticks");
        EXPECT_EXIT(
            {
                play_tone(c.frequency_hz, c.duration_ticks);
                std::exit(0);
            },
            testing::ExitedWithCode(c.exit_status), "");
    }
    EXPECT_EXIT(tone_samples(1000, 65536), testing::ExitedWithCode(5), "");
}

} // namespace
