#pragma once

#include <string>
#include <string_view>

// The system clipboard as text. A text is a byte string in the system's text
// encoding; it ends at its first zero byte, like the clipboard's text format.
// No call raises an error: a failure reads as the empty text, or leaves the
// clipboard as it was and is reported by the write's result.

// The window system whose clipboard is used: on Unix desktops the one the
// runtime's supervisor chooses for its window too. Windows has one.
enum class window_system {
    // The clipboard chooses, for a program without the runtime's supervisor:
    // X11 for a display named with display_name, else the compositor's where
    // it offers data-control, else X11, on Xwayland where a compositor is
    // named.
    any,
    x11,
    // X11 on a Wayland session's Xwayland, where the compositor hands the
    // session's clipboard to X11 only while an X11 window has the focus.
    xwayland,
    // The compositor's own, through its data-control protocol.
    wayland,
};

// Starts the clipboard: the one way in, before any read or write. On Unix it
// forks the process that keeps a written text pasteable after Brantivo has
// exited, which connects at once: so call it once, before the process starts
// any thread, while forking is still safe.
// display_name is the X display whose clipboard is used, as the window
// toolkit's -display option names it; nullptr means the default display.
// Systems without display names ignore it.
void start_clipboard_service(const char* display_name, window_system system = window_system::any);

// The clipboard's text, or the empty text when there is none, when another
// program holds the clipboard, when its owner offers no text or does not answer
// in time.
std::string read_clipboard_text();

// Replaces the clipboard's text, and tells whether the clipboard now holds it.
// The new text is made ready before the old one is given up, so a failure
// leaves the clipboard as it was.
bool write_clipboard_text(std::string_view text);
