// Tones through OpenAL: one tone stream cut into blocks of 4096 stereo frames,
// played by one source that four buffers feed in rotation. play_tone appends
// to the stream on the run's thread; feed_audio_device hands finished blocks to
// the device on the supervising thread.
#include "tone.hpp"

#include "clock.hpp"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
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

// How long the last frame must have been in the stream before the supervising
// thread pads a partly filled block with silence and sends it off.
constexpr std::int64_t completion_delay_ms = 20;

using block = std::vector<std::int16_t>; // interleaved left, right

struct tone_stream {
    ALCdevice* device = nullptr; // null: no device, every audio call does nothing
    ALCcontext* context = nullptr;
    ALuint source = 0;
    ALuint buffers[buffer_count] = {};
    std::deque<ALuint> free_buffers; // the others are queued on the source

    std::deque<block> finished_blocks; // full, waiting for a free buffer
    block partial_block;               // fewer than block_frames frames
    bool is_new = true;                // the next tone gets leading silence
    bool tone_since_completion = false;
    std::int64_t last_frame_added_ms = 0;
};

std::mutex stream_mutex;
tone_stream stream; // guarded by stream_mutex

void append_frame(std::int16_t sample)
{
    stream.partial_block.push_back(sample);
    stream.partial_block.push_back(sample);
    if (stream.partial_block.size() == block_samples) {
        stream.finished_blocks.push_back(std::move(stream.partial_block));
        stream.partial_block.clear();
    }
}

// A new stream's tone starts after enough silence to end it on a block
// boundary, so a short tone fills exactly one block and goes out at once.
void append_tone(const std::vector<std::int16_t>& tone)
{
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

// Whole blocks waiting or held by the device, in whole milliseconds.
std::int64_t queued_milliseconds()
{
    // Until its context is made the device holds no buffers.
    const std::size_t held = stream.context ? buffer_count - stream.free_buffers.size() : 0;
    const auto frames = static_cast<std::int64_t>((stream.finished_blocks.size() + held) * block_frames);
    return frames * 1000 / frames_per_second;
}

void unqueue_buffers(ALint count)
{
    ALuint ids[buffer_count];
    if (count <= 0)
        return;
    alSourceUnqueueBuffers(stream.source, count, ids);
    stream.free_buffers.insert(stream.free_buffers.end(), ids, ids + count);
}

ALint source_value(ALenum parameter)
{
    ALint value = 0;
    alGetSourcei(stream.source, parameter, &value);
    return value;
}

// Returns how many blocks went to the device.
ALint queue_finished_blocks()
{
    ALint queued = 0;
    while (!stream.free_buffers.empty() && !stream.finished_blocks.empty()) {
        const ALuint buffer = stream.free_buffers.front();
        const block& samples = stream.finished_blocks.front();
        alBufferData(buffer, AL_FORMAT_STEREO16, samples.data(),
                     static_cast<ALsizei>(samples.size() * sizeof(std::int16_t)),
                     static_cast<ALsizei>(frames_per_second));
        alSourceQueueBuffers(stream.source, 1, &buffer);
        stream.free_buffers.pop_front();
        stream.finished_blocks.pop_front();
        ++queued;
    }
    return queued;
}

bool partial_block_is_due()
{
    return stream.finished_blocks.empty() && !stream.partial_block.empty() && stream.tone_since_completion
        && runtime_milliseconds() - stream.last_frame_added_ms > completion_delay_ms;
}

void complete_partial_block()
{
    stream.partial_block.resize(block_samples, 0);
    stream.finished_blocks.push_back(std::move(stream.partial_block));
    stream.partial_block.clear();
    stream.is_new = true;
    stream.tone_since_completion = false;
}

void release_device()
{
    if (stream.context) {
        alDeleteSources(1, &stream.source);
        alDeleteBuffers(buffer_count, stream.buffers);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(stream.context);
    }
    alcCloseDevice(stream.device);
    stream = tone_stream{};
}

// Making the context costs OpenAL Soft tens of milliseconds of computation.
// It is done on a thread of its own, so that neither the start of the run nor
// the supervising thread's cycles wait for it; a tone queued meanwhile waits in
// the stream.
std::thread context_maker;

void make_context(ALCdevice* device)
{
    ALCcontext* context = alcCreateContext(device, nullptr);
    ALuint source = 0;
    ALuint buffers[buffer_count] = {};
    bool made = context && alcMakeContextCurrent(context);
    if (made) {
        alGetError();
        alGenSources(1, &source);
        alGenBuffers(buffer_count, buffers);
        made = alGetError() == AL_NO_ERROR;
    }

    std::lock_guard lock(stream_mutex);
    stream.context = context;
    stream.source = source;
    std::copy(buffers, buffers + buffer_count, stream.buffers);
    if (made)
        stream.free_buffers.assign(stream.buffers, stream.buffers + buffer_count);
    else
        release_device();
}

} // namespace

void open_audio_device()
{
    std::lock_guard lock(stream_mutex);
    if (stream.device || context_maker.joinable())
        return;
    stream.device = alcOpenDevice(nullptr);
    if (stream.device)
        context_maker = std::thread(make_context, stream.device);
}

void feed_audio_device()
{
    // Nothing to feed until the context is made, nor once the device failed.
    std::lock_guard lock(stream_mutex);
    if (!stream.context)
        return;

    unqueue_buffers(source_value(AL_BUFFERS_PROCESSED));
    ALint queued_now = queue_finished_blocks();
    if (partial_block_is_due()) {
        complete_partial_block();
        queued_now += queue_finished_blocks();
    }

    if (source_value(AL_SOURCE_STATE) != AL_PLAYING) {
        // The source may have run dry between the count of processed buffers
        // and the queueing above. A stopped source restarts from the head of
        // its queue, so the buffers it already played must leave first.
        unqueue_buffers(source_value(AL_BUFFERS_QUEUED) - queued_now);
        if (queued_now > 0)
            alSourcePlay(stream.source);
    }
}

void close_audio_device()
{
    if (context_maker.joinable())
        context_maker.join();
    std::lock_guard lock(stream_mutex);
    if (stream.device)
        release_device();
}

void play_tone(int frequency_hz, int duration_ticks)
{
    const std::vector<std::int16_t> tone = tone_samples(frequency_hz, duration_ticks);
    if (tone.empty())
        return;

    std::int64_t queued_ms = 0;
    {
        std::lock_guard lock(stream_mutex);
        if (stream.device) {
            queued_ms = queued_milliseconds();
            append_tone(tone);
        }
    }

    // A long tone holds the caller until most of it has played; the queue
    // ahead of it counts only from 0.375 s on. The wait depends on lengths
    // alone, so a run without a device keeps the same timing.
    const auto tone_ms = static_cast<std::int64_t>(tone.size()) * 1000 / frames_per_second;
    std::int64_t wait_ms = tone_ms * 95 / 100 - 250;
    if (wait_ms <= 0)
        return;
    if (queued_ms >= least_counted_queue_ms)
        wait_ms += std::max<std::int64_t>(0, queued_ms * 95 / 100 - 250);
    wait_seconds(static_cast<double>(wait_ms) / 1000.0);
}
