#pragma once

#include <string>
#include <string_view>

// The system clipboard as text. A text is a byte string in the system's text
// encoding; it ends at its first zero byte, like the clipboard's text format.
// No call raises an error: a failure reads as the empty text, or leaves the
// clipboard as it was and is reported by the write's result.

// Prepares the clipboard backend. Call it once, before the process starts any
// thread: on X11 the process that keeps a written text pasteable after
// Brantivo has exited is forked here, while forking is still safe.
// display_name is the X display whose clipboard is used, as the window
// toolkit's -display option names it; nullptr means the default display.
// Systems without display names ignore it.
void start_clipboard_service(const char* display_name);

// The clipboard's text, or the empty text when there is none, when another
// program holds the clipboard, when its owner offers no text or does not answer
// in time.
std::string read_clipboard_text();

// Replaces the clipboard's text, and tells whether the clipboard now holds it.
// The new text is made ready before the old one is given up, so a failure
// leaves the clipboard as it was.
bool write_clipboard_text(std::string_view text);
