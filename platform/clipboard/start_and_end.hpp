#pragma once

// The clipboard as the runtime's supervisor starts and ends it, beside
// clipboard.hpp's start_clipboard_service.

#include <string>

struct _XDisplay; // Xlib's Display

// Unix desktops (read_wayland.cpp): whether the compositor WAYLAND_DISPLAY
// names offers its data-control protocol. It connects, in bounded time, and
// the connection stays for the clipboard's reads. When it does not, `why`,
// where given, says what stood in the way, in a few words (nothing when no
// compositor is named at all).
bool compositor_offers_data_control(std::string* why = nullptr);

// Unix desktops (read_x11.cpp): the X connection the supervisor opened and
// checked at its start, which the clipboard's reads take over, so that the
// start costs one connection and not two. Given once, after
// start_clipboard_service and before any thread starts.
void use_x_display_for_reads(_XDisplay* display);

// Puts back the text the clipboard held before this program's first write, as
// a run that failed must leave the clipboard as it was. Does nothing when
// nothing was written.
void put_back_user_text();
