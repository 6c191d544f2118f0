#pragma once

// What the window's main thread takes from the other threads: the frames the
// supervising thread renders (surfaces.cpp) and the caption the run
// sets (title.cpp).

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
