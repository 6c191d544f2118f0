#pragma once

// The loop both windows run on the main thread (window_loop.cpp), and what it
// takes from the other threads: the frames the supervising thread renders
// (surfaces.cpp) and the caption the run sets (title.cpp).

#include <cstdint>
#include <string>
#include <vector>

// The window opens with the default screen's size.
inline constexpr int default_screen_width = 640;
inline constexpr int default_screen_height = 400;

// The visible screen as RGB bytes, bottom row first as glDrawPixels takes them.
struct frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    bool operator==(const frame&) const = default;
};

// Moves the latest frame into `into` when one came since the last call.
bool take_fresh_frame(frame& into);

// The caption to create the window with: the last title set, or "Untitled".
std::string title_for_new_window();

// Copies the caption into `into` when it changed since the last call (or
// since title_for_new_window).
bool take_title_change(std::string& into);

// The loop's longest sleep: a new frame or caption waits at most this long to
// be shown.
inline constexpr int window_loop_timeout_ms = 16;

// What a window shows of the frames: the frame shown, and the client size it
// holds the window at.
struct window_view {
    frame shown;
    int held_width = 0;
    int held_height = 0;
};

// How a window shows what the other threads hand over.
struct window_calls {
    // Waits up to timeout_ms for the window system's events and handles them;
    // false once the window is gone, which then shows nothing more.
    bool (*handle_events)(int timeout_ms);
    void (*set_title)(const char* title);
    // Holds the client area at width x height from now on.
    void (*hold_size)(int width, int height);
    // Every frame that came, once its size is held; may be nullptr.
    void (*take_frame)(const frame& next);
    // The view's frame has changed.
    void (*show)();
};

// The window's loop, on the main thread for the rest of the process's life:
// the window system's events, then the latest caption and frame.
[[noreturn]] void run_window_loop(window_view& view, const window_calls& calls);
