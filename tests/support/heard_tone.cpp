/*
 * read_wav walks the chunks of a WAV file and splits its samples into two channels of equal
 * length. find_tone trims the silence at both ends and measures the pitch of what remains, and
 * describe words the result. Positions are counted in frames, one sample for each channel, and
 * become time only through the capture's frame rate.
 */
#include "heard_tone.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Starts at the last byte, the most significant: 44 AC 00 00 gives 0xAC44, 44100. The cast to
// unsigned char keeps bytes from 0x80 up from being sign-extended over the higher ones.
std::uint32_t little_endian(const char* bytes, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

} // namespace

wav_capture read_wav(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        throw std::runtime_error(path + ": not a WAV file");

    wav_capture capture;
    bool format_seen = false;
    // A chunk is a four-byte id, a four-byte length and its body. Those with other ids are
    // skipped, and fewer than eight bytes left over end the walk.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = little_endian(&bytes[at + 4], 4);
        const std::size_t body = at + 8;
        // The writer fills in the lengths when the device closes; a file
        // whose device never closed claims more than it holds.
        if (size > bytes.size() - body)
            throw std::runtime_error(path + ": incomplete, chunk '" + id + "' runs past the end");
        if (id == "fmt " && size >= 16) {
            const auto format = little_endian(&bytes[body], 2);
            const auto channels = little_endian(&bytes[body + 2], 2);
            const auto bits = little_endian(&bytes[body + 14], 2);
            // 0xFFFE is WAVE_FORMAT_EXTENSIBLE, which OpenAL Soft writes; its
            // sub-format is checked through the bit depth here.
            if ((format != 1 && format != 0xFFFE) || channels != 2 || bits != 16)
                throw std::runtime_error(path + ": not 16-bit stereo PCM");
            capture.frames_per_second = static_cast<int>(little_endian(&bytes[body + 4], 4));
            format_seen = true;
        } else if (id == "data") {
            if (!format_seen)
                throw std::runtime_error(path + ": data before format");
            // A frame is two 16-bit samples, four bytes, so a trailing part of a frame is dropped:
            // 10 bytes hold 2 frames.
            const std::size_t available = size / 4;
            capture.left.resize(available);
            capture.right.resize(available);
            for (std::size_t frame = 0; frame < available; ++frame) {
                // The cast restores the sign: bytes FF FF read as 65535 and become -1.
                capture.left[frame] = static_cast<std::int16_t>(little_endian(&bytes[body + frame * 4], 2));
                capture.right[frame] = static_cast<std::int16_t>(little_endian(&bytes[body + frame * 4 + 2], 2));
            }
            return capture;
        }
        // Chunks start at even offsets, so an odd length is followed by a padding byte: a body of
        // 5 bytes at 44 puts the next chunk at 50.
        at = body + size + (size & 1);
    }
    throw std::runtime_error(path + ": no audio data");
}

double heard_tone::duration_ms() const
{
    return frames_per_second ? (end_frame - first_frame) * 1000.0 / frames_per_second : 0;
}

heard_tone find_tone(const wav_capture& capture)
{
    heard_tone tone;
    tone.frames_per_second = capture.frames_per_second;
    const auto& samples = capture.left;
    std::size_t first = 0;
    // A frame is silent only when both channels are exactly zero, though the pitch below is taken
    // from the left one alone.
    while (first < samples.size() && samples[first] == 0 && capture.right[first] == 0)
        ++first;
    if (first == samples.size())
        return tone;
    std::size_t end = samples.size();
    // Frame `first` is known to be sounding, so this stops at first + 1 at the latest and the span
    // is never empty.
    while (end > first && samples[end - 1] == 0 && capture.right[end - 1] == 0)
        --end;

    // The pitch from the rising zero crossings: their count over the span
    // between the first and the last gives whole periods.
    std::size_t first_rise = 0, last_rise = 0, rises = 0;
    // Starts at 1 or later because each step looks at the frame before.
    for (std::size_t frame = std::max<std::size_t>(first, 1); frame < end; ++frame) {
        if (samples[frame - 1] <= 0 && samples[frame] > 0) {
            if (rises++ == 0)
                first_rise = frame;
            last_rise = frame;
        }
    }
    tone.heard = true;
    tone.first_frame = first;
    tone.end_frame = end;
    // 11 rises over 480 frames at 48000 frames per second are 10 periods, 1000 Hz. With fewer than
    // two rises the whole sound counts as half a period: 24 frames also give 1000 Hz.
    if (rises >= 2)
        tone.frequency_hz = (rises - 1) * double(capture.frames_per_second) / (last_rise - first_rise);
    else
        tone.frequency_hz = capture.frames_per_second / (2.0 * (end - first));
    return tone;
}

std::string describe(const heard_tone& tone)
{
    if (!tone.heard)
        return "silence";
    char line[96];
    std::snprintf(line, sizeof line, "%.0f Hz for %.0f ms, from %.3f s", tone.frequency_hz, tone.duration_ms(),
                  double(tone.first_frame) / tone.frames_per_second);
    return line;
}
