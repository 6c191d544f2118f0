#pragma once

#include <string>
#include <string_view>

// The clipboard as each system reaches it, behind the calls of clipboard.hpp,
// which clipboard.cpp makes of these: the same contracts, without keeping the
// user's text for putting it back. Windows has its own (system_win32.cpp).
// On Unix desktops (system_unix.cpp) the clipboard is X11's or the
// compositor's, each with a reader and a keeper: the process, forked at the
// start, that keeps a written text pasteable after Brantivo has exited and is
// handed each text over the keeper's channel (keeper_channel.hpp).

std::string read_system_clipboard();
bool write_system_clipboard(std::string_view text);

// The clipboard's text through X11, or the empty text (read_x11.cpp). On a
// Wayland session's Xwayland a read that finds no text asks again once the
// window is up and has the focus.
std::string read_x11_clipboard(bool on_xwayland);
// The keeper's life on X11 (keeper_x11.cpp).
[[noreturn]] void keep_x11_clipboard(int channel);

// The clipboard through the compositor's data-control protocol
// (data_control_wayland.cpp, read_wayland.cpp, keeper_wayland.cpp). The
// reads use the connection on which compositor_offers_data_control()
// (start_and_end.hpp) found the protocol.
std::string read_wayland_clipboard();
[[noreturn]] void keep_wayland_clipboard(int channel);
