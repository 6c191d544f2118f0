// Tones through OpenAL: one tone stream cut into blocks of 4096 stereo frames,
// played by one source that four buffers feed in rotation. play_tone appends
// to the stream on the run's thread; the sound thread opens the device once the
// run's clipboard work is over and hands finished blocks to it.
//
// A sound system can be slow or stuck: a server that accepts a connection and
// never answers, an output file that nobody reads. Every OpenAL call is made
// on the sound thread alone, never under the lock that play_tone takes, and
// the end waits for the device's closing only a short while; a stuck sound
// system leaves the run silent, with its timing.
#include "tone.hpp"

#include "clock.hpp"
#include "openal.hpp"
#include "runtime/run_events.hpp"
#include "runtime/start_up_order.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t frames_per_second = 44100;
constexpr std::size_t block_frames = 4096;
constexpr std::size_t block_samples = 2 * block_frames; // left and right
constexpr int buffer_count = 4;

// Queued audio shorter than this does not lengthen a long tone's wait.
constexpr std::int64_t least_counted_queue_ms = 375;

// How long the last frame must have been in the stream before a partly
// filled block is padded with silence and sent off.
constexpr std::int64_t completion_delay_ms = 20;

// How often the sound thread looks at the device's progress.
constexpr auto feeding_cycle = std::chrono::milliseconds(16);

// How long the end waits for an open device to close: long enough for a
// working device to finish what it writes on a busy machine, short enough
// that a stuck one does not hold up the end for long. A device still opening,
// or one that was never given sound, has nothing to finish and is not waited
// for.
constexpr auto closing_limit = std::chrono::milliseconds(500);

// Blocks kept for a device that is still opening; beyond them the oldest go,
// so that a device that never opens costs no more than this.
constexpr std::size_t most_blocks_waiting_for_the_device = 64;

using block = std::vector<std::int16_t>; // interleaved left, right

enum class device_state {
    unopened, // open_audio_device not called yet
    opening,  // the sound thread is opening it, or waits in a stuck library
    open,     // the sound thread feeds it
    gone,     // did not open, or closed: tones are silent
};

struct tone_stream {
    device_state device = device_state::unopened;
    bool closing = false;   // the end asks the sound thread to close the device
    bool fresh_block = false; // a block finished since the sound thread last looked
    bool sent_blocks = false; // the device has been given sound, which its closing finishes

    std::deque<block> finished_blocks; // full, waiting for the device
    block partial_block;               // fewer than block_frames frames
    bool is_new = true;                // the next tone gets leading silence
    bool tone_since_completion = false;
    std::int64_t last_frame_added_ms = 0;

    // The finished blocks as they would play, had each started the moment it
    // was finished or the one before it ended: `queue_blocks` blocks, back to
    // back from `queue_start_ms` on. A long tone's wait counts the queue from
    // this and not from the device, so that it is the same with a device,
    // without one, and with one that is stuck.
    std::int64_t queue_start_ms = 0;
    std::int64_t queue_blocks = 0;
};

// The stream and its lock are never destroyed: the sound thread may still use
// them while the process ends, also through exit().
struct shared_stream {
    std::mutex lock;
    std::condition_variable changed;
    tone_stream stream;
};
shared_stream& shared = *new shared_stream;
tone_stream& stream = shared.stream; // guarded by shared.lock

// The blocks of the queue that have not played out at `now`, one begun
// counting whole. Reckoned in whole numbers (thousandths of a frame): a sum of
// block lengths in floating point lands a hair above its whole number of
// blocks, which then counted as one block more.
std::int64_t blocks_ahead(std::int64_t now)
{
    constexpr std::int64_t block_length = static_cast<std::int64_t>(block_frames) * 1000;
    const std::int64_t ahead =
        stream.queue_blocks * block_length - (now - stream.queue_start_ms) * frames_per_second;
    return ahead > 0 ? (ahead + block_length - 1) / block_length : 0;
}

void finish_block(block&& samples)
{
    const std::int64_t now = runtime_milliseconds();
    if (blocks_ahead(now) == 0) {
        stream.queue_start_ms = now;
        stream.queue_blocks = 0;
    }
    ++stream.queue_blocks;
    if (stream.device == device_state::gone)
        return;
    stream.finished_blocks.push_back(std::move(samples));
    if (stream.finished_blocks.size() > most_blocks_waiting_for_the_device && stream.device != device_state::open)
        stream.finished_blocks.pop_front();
    stream.fresh_block = true;
    shared.changed.notify_all();
}

void append_frame(std::int16_t sample)
{
    stream.partial_block.push_back(sample);
    stream.partial_block.push_back(sample);
    if (stream.partial_block.size() == block_samples) {
        finish_block(std::move(stream.partial_block));
        stream.partial_block.clear();
    }
}

bool partial_block_is_due()
{
    return stream.finished_blocks.empty() && !stream.partial_block.empty() && stream.tone_since_completion
        && runtime_milliseconds() - stream.last_frame_added_ms > completion_delay_ms;
}

void complete_partial_block()
{
    stream.partial_block.resize(block_samples, 0);
    finish_block(std::move(stream.partial_block));
    stream.partial_block.clear();
    stream.is_new = true;
    stream.tone_since_completion = false;
}

// A new stream's tone starts after enough silence to end it on a block
// boundary, so a short tone fills exactly one block and goes out at once.
void append_tone(const std::vector<std::int16_t>& tone)
{
    // The sound thread completes a due block within its cycle; without a
    // device the next tone does it, so that the stream, and with it the
    // waits, take the same course either way.
    if (partial_block_is_due())
        complete_partial_block();
    if (stream.is_new) {
        for (std::size_t frame = tone.size(); frame < block_frames; ++frame)
            append_frame(0);
    }
    for (std::int16_t sample : tone)
        append_frame(sample);
    stream.is_new = false;
    stream.tone_since_completion = true;
    stream.last_frame_added_ms = runtime_milliseconds();
}

// Finished blocks that would still be playing, in whole milliseconds.
std::int64_t queued_milliseconds()
{
    return blocks_ahead(runtime_milliseconds()) * static_cast<std::int64_t>(block_frames) * 1000 / frames_per_second;
}

// The device's side, on the sound thread only.
class device_feeder {
public:
    explicit device_feeder(const openal_calls& al) : al_(al) {}

    bool open()
    {
        device_ = al_.alcOpenDevice(nullptr);
        if (device_ == nullptr)
            return false;
        // OpenAL Soft zeroes all of its voices when the context is made, and
        // their auxiliary sends (for effects, which Brantivo has none of) are
        // a tenth of them: without sends the device opens that much sooner.
        const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
        context_ = al_.alcCreateContext(device_, attributes);
        if (context_ == nullptr || !al_.alcMakeContextCurrent(context_))
            return false;
        al_.alGetError();
        al_.alGenSources(1, &source_);
        al_.alGenBuffers(buffer_count, buffers_);
        if (al_.alGetError() != AL_NO_ERROR)
            return false;
        free_buffers_.assign(buffers_, buffers_ + buffer_count);
        return true;
    }

    void close()
    {
        if (context_) {
            al_.alDeleteSources(1, &source_);
            al_.alDeleteBuffers(buffer_count, buffers_);
            al_.alcMakeContextCurrent(nullptr);
            al_.alcDestroyContext(context_);
        }
        if (device_)
            al_.alcCloseDevice(device_);
    }

    // Takes back the buffers the device has played, hands it the finished
    // blocks that fit, and restarts a source that has run dry.
    void feed()
    {
        unqueue_buffers(source_value(AL_BUFFERS_PROCESSED));
        std::vector<block> sending;
        {
            std::lock_guard lock(shared.lock);
            stream.fresh_block = false;
            if (partial_block_is_due())
                complete_partial_block();
            stream.sent_blocks = stream.sent_blocks || !stream.finished_blocks.empty();
            while (sending.size() < free_buffers_.size() && !stream.finished_blocks.empty()) {
                sending.push_back(std::move(stream.finished_blocks.front()));
                stream.finished_blocks.pop_front();
            }
        }
        for (const block& samples : sending) {
            const ALuint buffer = free_buffers_.front();
            al_.alBufferData(buffer, AL_FORMAT_STEREO16, samples.data(),
                             static_cast<ALsizei>(samples.size() * sizeof(std::int16_t)),
                             static_cast<ALsizei>(frames_per_second));
            al_.alSourceQueueBuffers(source_, 1, &buffer);
            free_buffers_.pop_front();
        }
        const auto queued_now = static_cast<ALint>(sending.size());
        if (source_value(AL_SOURCE_STATE) != AL_PLAYING) {
            // The source may have run dry between the count of processed
            // buffers and the queueing above. A stopped source restarts from
            // the head of its queue, so the buffers it already played must
            // leave first.
            unqueue_buffers(source_value(AL_BUFFERS_QUEUED) - queued_now);
            if (queued_now > 0)
                al_.alSourcePlay(source_);
        }
    }

private:
    void unqueue_buffers(ALint count)
    {
        ALuint ids[buffer_count];
        if (count <= 0)
            return;
        al_.alSourceUnqueueBuffers(source_, count, ids);
        free_buffers_.insert(free_buffers_.end(), ids, ids + count);
    }

    ALint source_value(ALenum parameter)
    {
        ALint value = 0;
        al_.alGetSourcei(source_, parameter, &value);
        return value;
    }

    const openal_calls& al_;
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    ALuint source_ = 0;
    ALuint buffers_[buffer_count] = {};
    std::deque<ALuint> free_buffers_; // the others are queued on the source
};

void mark_device_gone()
{
    std::lock_guard lock(shared.lock);
    stream.device = device_state::gone;
    stream.finished_blocks.clear();
    shared.changed.notify_all();
}

bool closing_requested()
{
    std::lock_guard lock(shared.lock);
    return stream.closing;
}

// The sound thread: loads the library and opens the device as soon as the
// run's clipboard work is over (runtime/start_up_order.hpp), so that the first
// tone waits for little more than queueing. That costs OpenAL Soft tens of
// milliseconds (a stuck sound server forever), which the window's start-up
// waits for. Then it feeds the device until the end asks it to close.
void play_through_device()
{
    wait_until_sound_may_start();
    // A run that ended meanwhile has nothing left to play.
    const openal_calls* al = closing_requested() ? nullptr : load_openal();
    if (al == nullptr) {
        note_sound_start_up_done();
        mark_device_gone();
        return;
    }
    device_feeder feeder(*al);
    const bool opened = feeder.open();
    note_sound_start_up_done();
    if (!opened) {
        feeder.close();
        mark_device_gone();
        return;
    }
    {
        std::lock_guard lock(shared.lock);
        if (!stream.closing)
            stream.device = device_state::open;
    }
    for (;;) {
        {
            std::unique_lock lock(shared.lock);
            if (stream.closing)
                break;
        }
        feeder.feed();
        std::unique_lock lock(shared.lock);
        shared.changed.wait_for(lock, feeding_cycle, [] { return stream.closing || stream.fresh_block; });
    }
    feeder.close();
    mark_device_gone();
}

} // namespace

void open_audio_device()
{
    {
        std::lock_guard lock(shared.lock);
        if (stream.device != device_state::unopened)
            return;
        stream.device = device_state::opening;
    }
    std::thread(play_through_device).detach();
}

void close_audio_device()
{
    std::unique_lock lock(shared.lock);
    if (stream.device == device_state::unopened)
        stream.device = device_state::gone;
    stream.closing = true;
    shared.changed.notify_all();
    if (stream.device == device_state::open && stream.sent_blocks)
        shared.changed.wait_for(lock, closing_limit, [] { return stream.device == device_state::gone; });
}

void play_tone(int frequency_hz, int duration_ticks)
{
    release_start_ups();
    const std::vector<std::int16_t> tone = tone_samples(frequency_hz, duration_ticks);
    if (tone.empty())
        return;

    std::int64_t queued_ms = 0;
    {
        std::lock_guard lock(shared.lock);
        queued_ms = queued_milliseconds();
        append_tone(tone);
    }

    // A long tone holds the caller until most of it has played; the queue
    // ahead of it counts only from 0.375 s on. The wait depends on lengths
    // alone, so a run without a device, or with a stuck one, keeps the same
    // timing.
    const auto tone_ms = static_cast<std::int64_t>(tone.size()) * 1000 / frames_per_second;
    std::int64_t wait_ms = tone_ms * 95 / 100 - 250;
    if (wait_ms <= 0)
        return;
    if (queued_ms >= least_counted_queue_ms)
        wait_ms += std::max<std::int64_t>(0, queued_ms * 95 / 100 - 250);
    wait_processing_events(wait_ms);
}
