#pragma once

// The clipboard service as the supervisor chooses its place and ends it;
// clipboard.hpp's start_clipboard_service starts it.

// Unix desktops (read_wayland.cpp): whether the compositor WAYLAND_DISPLAY
// names offers its data-control protocol, which tells the supervisor where
// the window and the clipboard are. It connects, in bounded time, and the
// connection stays for the clipboard's reads; asked once, before the
// clipboard starts, or by start_clipboard_service when the clipboard chooses.
bool wayland_data_control_available();

// Puts back the text the clipboard held before this program's first write, as
// a run that failed must leave the clipboard as it was. Does nothing when
// nothing was written.
void put_back_user_text();
