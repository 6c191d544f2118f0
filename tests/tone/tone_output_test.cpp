// What the device really plays. tone_player runs in a child process with
// OpenAL Soft's wave-file backend, which writes every mixed frame to a WAV
// file; with dithering and the limiter off, 16-bit stereo at the device's own
// rate passes through sample for sample, so the file must hold tone_samples
// exactly, at the places the block stream puts them.
#include "child_process.hpp"
#include "heard_tone.hpp"
#include "sound_capture.hpp"
#include "tone.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using samples = std::vector<std::int16_t>;

constexpr std::size_t block_frames = 4096;

// A fresh directory for one child's configuration, output and WAV file.
class scratch_directory {
public:
    scratch_directory()
    {
        char name[] = "/tmp/brantivo-tone-XXXXXX";
        if (mkdtemp(name))
            path_ = name;
    }
    ~scratch_directory()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct player_result {
    int exit_status = -1;
    std::vector<long> played_ms; // how long each play_tone call took
    samples left;
    samples right;
    bool wav_complete = false;
};

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads the capture; wav_complete stays false when it is not 16-bit stereo at
// 44100 Hz, or when the data chunk's length was never filled in.
void read_wav(const std::string& path, player_result& result)
{
    try {
        wav_capture capture = ::read_wav(path);
        ASSERT_EQ(capture.frames_per_second, 44100);
        result.left = std::move(capture.left);
        result.right = std::move(capture.right);
        result.wav_complete = true;
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
}

// Runs tone_player with these steps on the OpenAL Soft drivers named. The
// child sees only its own configuration: HOME and XDG_CONFIG_HOME point into
// the scratch directory, so no user's settings change the mix.
player_result run_player(const std::string& drivers, const std::vector<std::string>& steps)
{
    player_result result;
    scratch_directory scratch;
    if (scratch.path().empty()) {
        ADD_FAILURE() << "cannot make a scratch directory";
        return result;
    }
    const std::string wav = scratch.path() + "/output.wav";
    const std::string output = scratch.path() + "/stdout";

    child_options how{.output = child_stream::in_file(output),
                      .environment = {"ALSOFT_*", "HOME=" + scratch.path(), "XDG_CONFIG_HOME=" + scratch.path()}};
    for (const std::string& setting : sound_capture_environment(wav))
        how.environment.push_back(setting);
    how.environment.push_back("ALSOFT_DRIVERS=" + drivers);
    std::vector<std::string> command{TONE_PLAYER};
    command.insert(command.end(), steps.begin(), steps.end());
    try {
        child_process player(command, how);
        // A few times the longest script's length: this only catches a hang.
        const std::optional<int> status = player.wait_for_exit(std::chrono::seconds(30));
        if (!status)
            ADD_FAILURE() << "tone_player still ran after 30 s";
        result.exit_status = status.value_or(-1);
    } catch (const std::runtime_error& error) {
        ADD_FAILURE() << error.what();
        return result;
    }

    std::istringstream lines(read_file(output));
    std::string word;
    long milliseconds = 0;
    while (lines >> word >> milliseconds)
        result.played_ms.push_back(milliseconds);

    if (std::filesystem::exists(wav))
        read_wav(wav, result);
    return result;
}

// The output holds these bursts in order, each exactly, on both channels, with
// silence of any length around them and nothing else. Every tone starts with a
// zero frame, so a burst starts one frame before the first sound after the
// previous burst.
void expect_bursts(const player_result& out, const std::vector<samples>& bursts)
{
    ASSERT_TRUE(out.wav_complete);
    const std::size_t frames = out.left.size();
    const auto silent = [&out](std::size_t frame) { return out.left[frame] == 0 && out.right[frame] == 0; };

    std::size_t frame = 0;
    for (std::size_t index = 0; index < bursts.size(); ++index) {
        SCOPED_TRACE(testing::Message() << "burst " << index);
        const samples& burst = bursts[index];
        const std::size_t previous_end = frame;
        while (frame < frames && silent(frame))
            ++frame;
        ASSERT_LT(frame, frames) << "the output has no sound here";
        ASSERT_GT(frame, previous_end) << "no silence before this burst";
        const std::size_t start = frame - 1;
        ASSERT_LE(start + burst.size(), frames) << "the output ends inside the burst";

        std::size_t mismatches = 0;
        std::size_t first_mismatch = 0;
        for (std::size_t i = 0; i < burst.size(); ++i) {
            const bool same = out.left[start + i] == burst[i] && out.right[start + i] == burst[i];
            if (!same && mismatches++ == 0)
                first_mismatch = i;
        }
        EXPECT_EQ(mismatches, 0u) << "first difference " << first_mismatch << " frames in: played "
                                  << out.left[start + first_mismatch] << "/" << out.right[start + first_mismatch]
                                  << ", expected " << burst[first_mismatch];
        frame = start + burst.size();
    }

    std::size_t sounding_after = 0;
    for (; frame < frames; ++frame)
        sounding_after += !silent(frame);
    EXPECT_EQ(sounding_after, 0u) << "sound after the last burst";
}

samples concatenate(std::initializer_list<samples> parts)
{
    samples whole;
    for (const samples& part : parts)
        whole.insert(whole.end(), part.begin(), part.end());
    return whole;
}

samples silence(std::size_t frames)
{
    return samples(frames, 0);
}

std::string step(int frequency_hz, int duration_ticks)
{
    return std::to_string(frequency_hz) + ":" + std::to_string(duration_ticks);
}

// A short tone returns at once; this bound only catches a wait that should
// not be there.
constexpr long at_once_ms = 100;
// Slack above an exact wait for a loaded machine's late wake-ups; under the
// 102 ms that a 371 ms queue would add if it were counted.
constexpr long wait_slack_ms = 80;

struct run_tone {
    int frequency_hz;
    int duration_ticks;
};
const run_tone run_tones[] = {{1000, 1}, {44, 2}};

// The player closes the device once more at its end: closing is idempotent
// and the WAV file is complete after the first close.
TEST(ToneOutput, RunTonePlaysSampleForSampleAndReturnsAtOnce)
{
    for (const run_tone& t : run_tones) {
        SCOPED_TRACE(testing::Message() << t.frequency_hz << " Hz, " << t.duration_ticks << " ticks");
        const player_result out = run_player("wave", {step(t.frequency_hz, t.duration_ticks), "sleep:300", "close"});
        EXPECT_EQ(out.exit_status, 0);
        ASSERT_EQ(out.played_ms.size(), 1u);
        EXPECT_LT(out.played_ms[0], at_once_ms);
        expect_bursts(out, {tone_samples(t.frequency_hz, t.duration_ticks)});
    }
}

// Leading silence cannot be told from the device's own silence, so the tone
// follows a long one that keeps the source playing. That lead tone (24211
// frames, longer than a block) starts a block; its last block is padded with
// silence while it still plays, and the tone after it starts with silence up
// to its own length short of a block, so it ends on a block boundary.
TEST(ToneOutput, ToneAfterACompletedBlockEndsOnABlockBoundary)
{
    const samples lead = tone_samples(1000, 10);
    const std::size_t lead_blocks = (lead.size() + block_frames - 1) / block_frames;
    for (const run_tone& t : run_tones) {
        SCOPED_TRACE(testing::Message() << t.frequency_hz << " Hz, " << t.duration_ticks << " ticks");
        const samples tone = tone_samples(t.frequency_hz, t.duration_ticks);
        const samples expected = concatenate({lead, silence(lead_blocks * block_frames - lead.size()),
                                              silence(block_frames - tone.size()), tone});
        ASSERT_EQ(expected.size() % block_frames, 0u);

        // play_tone(1000, 10) holds the caller about 271 ms, long after the
        // padding and long before the lead tone ends.
        const player_result out =
            run_player("wave", {step(1000, 10), step(t.frequency_hz, t.duration_ticks), "sleep:700"});
        EXPECT_EQ(out.exit_status, 0);
        expect_bursts(out, {expected});
    }
}

// Without a completed block in between, a tone joins the stream right where
// the one before it ended: no leading silence.
TEST(ToneOutput, TonesQueuedTogetherFollowEachOtherWithoutSilence)
{
    const player_result out = run_player("wave", {step(1000, 1), step(44, 2), "sleep:400"});
    EXPECT_EQ(out.exit_status, 0);
    expect_bursts(out, {concatenate({tone_samples(1000, 1), tone_samples(44, 2)})});
}

// After the source has run dry and stopped, the next tone restarts it; the
// blocks it already played must not sound a second time.
TEST(ToneOutput, ToneAfterThePlaybackStoppedPlaysOnce)
{
    const player_result out = run_player("wave", {step(44, 2), "sleep:300", step(1000, 1), "sleep:300"});
    EXPECT_EQ(out.exit_status, 0);
    expect_bursts(out, {tone_samples(44, 2), tone_samples(1000, 1)});
}

// A long tone holds the caller trunc(0.95 L) - 250 ms, L its length in whole
// ms; audio already queued adds trunc(0.95 Q) - 250 ms once Q is 375 ms or
// more. Three 219 ms tones leave seven whole blocks queued: Q = 650 ms; two
// leave four: Q = 371 ms, which counts as nothing. Without a device (a driver
// that OpenAL Soft does not know) nothing plays and nothing fails, and the
// long tone waits exactly as it does with one, queue included: the waits
// never depend on the device.
TEST(ToneOutput, LongToneWaitsForMostOfItselfAndOfALongQueueWithOrWithoutADevice)
{
    const samples long_tone = tone_samples(1000, 10); // L = 549 ms
    const samples short_tone = tone_samples(1000, 4); // L = 219 ms: no wait
    const struct {
        const char* what;
        const char* drivers;
        std::size_t short_tones; // queued before the long one
        const char* then;        // a sleep while the device plays, or nothing
        long long_tone_ms;       // how long the long tone holds the caller
    } cases[] = {
        {"alone", "wave", 0, "sleep:500", 271},
        {"behind three 219 ms tones", "wave", 3, "sleep:1000", 271 + 367},
        {"behind two 219 ms tones", "wave", 2, "sleep:900", 271},
        {"without a device, behind three 219 ms tones", "null-nonexistent", 3, nullptr, 271 + 367},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> steps(c.short_tones, step(1000, 4));
        steps.push_back(step(1000, 10));
        if (c.then)
            steps.push_back(c.then);
        const player_result out = run_player(c.drivers, steps);
        EXPECT_EQ(out.exit_status, 0);
        ASSERT_EQ(out.played_ms.size(), c.short_tones + 1);
        for (std::size_t i = 0; i < c.short_tones; ++i)
            EXPECT_LT(out.played_ms[i], at_once_ms);
        EXPECT_GE(out.played_ms.back(), c.long_tone_ms);
        EXPECT_LT(out.played_ms.back(), c.long_tone_ms + wait_slack_ms);
        if (std::string(c.drivers) != "wave") {
            EXPECT_FALSE(out.wav_complete) << "a device opened";
            continue;
        }
        samples played;
        for (std::size_t i = 0; i < c.short_tones; ++i)
            played.insert(played.end(), short_tone.begin(), short_tone.end());
        played.insert(played.end(), long_tone.begin(), long_tone.end());
        expect_bursts(out, {played});
    }
}

} // namespace
