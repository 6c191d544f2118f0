#pragma once

// The clipboard on Linux and other Unix desktops, behind the calls of
// clipboard.hpp. system_unix.cpp forks the keeper, the process that keeps
// a written text pasteable after Brantivo has exited, and hands it each text
// over the keeper's channel (keeper_channel.hpp); each window system's
// backend reads the clipboard and runs the keeper's side.

#include <string>

// The clipboard's text through X11, or the empty text (read_x11.cpp).
std::string read_x11_clipboard();

// The keeper's life on X11 (keeper_x11.cpp).
[[noreturn]] void keep_x11_clipboard(int channel);

// The clipboard through the compositor's data-control protocol, on Wayland
// desktops that offer it (data_control_wayland.cpp, read_wayland.cpp,
// keeper_wayland.cpp). The reads use the connection on which
// wayland_data_control_available() (service.hpp) found the protocol.
std::string read_wayland_clipboard();
[[noreturn]] void keep_wayland_clipboard(int channel);
