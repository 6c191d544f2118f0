#pragma once

#include <string>
#include <string_view>

// The system clipboard as text. A text is a byte string in the system's text
// encoding; it ends at its first zero byte, like the clipboard's text format.
// No call raises an error: a failure reads as the empty text, or leaves the
// clipboard as it was and is reported by the write's result.

// Where the clipboard is on Unix desktops: the X server's, or the Wayland
// compositor's through its data-control protocol. Windows has one clipboard.
enum class clipboard_system {
    // The clipboard chooses: X11 for a display named with display_name, else
    // the compositor's where it offers data-control, else X11.
    any,
    x11,
    wayland,
};

// Starts the clipboard: the one way in, before any read or write. It settles
// where the clipboard is (`system`, as the runtime's supervisor chose it for
// the window and the clipboard alike; a program on the clipboard alone lets
// the clipboard choose), and on Unix forks the process that keeps a written
// text pasteable after Brantivo has exited, which connects there at once: so
// call it once, before the process starts any thread, while forking is still
// safe.
// display_name is the X display whose clipboard is used, as the window
// toolkit's -display option names it; nullptr means the default display.
// Systems without display names ignore it.
void start_clipboard_service(const char* display_name, clipboard_system system = clipboard_system::any);

// The clipboard's text, or the empty text when there is none, when another
// program holds the clipboard, when its owner offers no text or does not answer
// in time.
std::string read_clipboard_text();

// Replaces the clipboard's text, and tells whether the clipboard now holds it.
// The new text is made ready before the old one is given up, so a failure
// leaves the clipboard as it was.
bool write_clipboard_text(std::string_view text);
