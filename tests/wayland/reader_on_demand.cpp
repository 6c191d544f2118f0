// Brantivo's clipboard reader in a program of its own, on the compositor
// WAYLAND_DISPLAY names: it connects as Brantivo does, then reads the
// clipboard each time a line comes on its standard input, so that a test can
// change the compositor's state between reads (stop it for a while, say).
//
// Usage: reader_on_demand. For each line read, prints "read: TEXT" (TEXT may
// be empty) and the milliseconds the read took; ends at the end of its input.
#include "clipboard.hpp"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

int main()
{
    start_clipboard_service(nullptr, window_system::wayland);
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        const auto began = std::chrono::steady_clock::now();
        const std::string text = read_clipboard_text();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        std::printf("read: %s (%lld ms)\n", text.c_str(), static_cast<long long>(took.count()));
        std::fflush(stdout);
    }
    return 0;
}
