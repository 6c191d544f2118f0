#pragma once

#include <string>
#include <string_view>

// The system's clipboard as each system reaches it (system_unix.cpp,
// system_win32.cpp), behind the calls of clipboard.hpp, which
// clipboard.cpp makes of them: the same contracts, without keeping the
// user's text for putting it back.
std::string read_system_clipboard();
bool write_system_clipboard(std::string_view text);
