#pragma once

// A private PulseAudio daemon with one null sink: the sound server of a
// desktop, without its speakers, for dating what a program plays through it.
// What is dated is the server's side: when a client's playback stream is
// announced, and when the sink mixes a frame, on the timeline of its monitor
// as a recorder receives it in chunks of 5 ms. The sink mixes up to its
// latency (the recorder's 5 ms) ahead of that timeline, and a sound card
// behind it would add its own buffer.

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

class pulse_null_sink {
public:
    using clock_type = std::chrono::steady_clock;

    // Starts `pulseaudio` with its runtime directory, home and socket in
    // `directory`, a null sink at 44100 Hz, 16-bit stereo, and nothing else
    // (no network, no idle exit); then a recorder of the sink's monitor and a
    // watcher of the server's events. When pulseaudio is not installed or does
    // not come up, running() is false and why_not() says why.
    explicit pulse_null_sink(const std::filesystem::path& directory);
    ~pulse_null_sink();
    pulse_null_sink(const pulse_null_sink&) = delete;
    pulse_null_sink& operator=(const pulse_null_sink&) = delete;

    bool running() const { return recorder_ > 0; }
    const std::string& why_not() const { return why_not_; }

    // The clients' settings: PULSE_SERVER and PULSE_COOKIE.
    const std::string& server_address() const { return server_address_; }
    const std::string& cookie_file() const { return cookie_file_; }

    // Dates what a program started at `launch` plays: begin() just before
    // the launch, look() every millisecond or so while it runs, so that what
    // the server sends is read when it arrives, then the dates.
    void begin(clock_type::time_point launch);
    void look();

    // Milliseconds from launch until the server announced the last new
    // playback stream (sink input) before the first audible frame; -1 without
    // one.
    double stream_ms() const;

    // Milliseconds from launch until the sink played the first frame that is
    // not silent, on the monitor's timeline: the earliest arrival of a chunk
    // less the frames recorded since begin(); -1 when all was silent.
    double first_audible_ms() const;

private:
    void stop();
    void read_monitor(clock_type::time_point now);
    void read_events(clock_type::time_point now);

    std::string why_not_;
    std::string server_address_;
    std::string cookie_file_;
    pid_t daemon_ = -1;
    pid_t recorder_ = -1;
    pid_t watcher_ = -1;
    int monitor_ = -1; // the recorder's raw 16-bit stereo output
    int events_ = -1;  // the watcher's lines

    std::string monitor_rest_; // part of a frame
    std::string events_rest_;  // part of a line
    long long frames_read_ = 0;

    clock_type::time_point launch_;
    long long first_frame_ = 0;           // frames_read_ at begin()
    double timeline_start_ms_ = 1e18;     // from launch, where first_frame_ played
    long long first_audible_frame_ = -1;
    double first_audible_arrival_ms_ = -1;
    std::vector<double> new_stream_ms_;   // arrivals of new sink inputs
};
