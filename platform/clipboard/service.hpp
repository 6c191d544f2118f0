#pragma once

// The clipboard service as the supervisor chooses its place and ends it;
// clipboard.hpp's start_clipboard_service starts it.

#include "clipboard.hpp"

#include <string>

// Unix desktops (read_wayland.cpp): whether the compositor WAYLAND_DISPLAY
// names offers its data-control protocol. It connects, in bounded time, and
// the connection stays for the clipboard's reads. When it does not, `why`,
// where given, says what stood in the way, in a few words (nothing when no
// compositor is named at all).
bool wayland_data_control_available(std::string* why = nullptr);

// Unix desktops (system_unix.cpp): where the clipboard is, which is where the
// window goes too: X11 for an X display named with -display (display_name),
// else the compositor's where it offers data-control, else X11. Chosen once,
// before the clipboard starts, by the supervisor, or by
// start_clipboard_service when the clipboard chooses; `why_not_wayland`
// (where given) says what kept it from a compositor that was named.
clipboard_system choose_clipboard_system(const char* display_name, std::string* why_not_wayland = nullptr);

// Unix desktops: whether start_clipboard_service settled on the compositor's
// clipboard.
bool clipboard_on_wayland();

// Puts back the text the clipboard held before this program's first write, as
// a run that failed must leave the clipboard as it was. Does nothing when
// nothing was written.
void put_back_user_text();
