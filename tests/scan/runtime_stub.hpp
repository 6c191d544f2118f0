#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The two runtime calls the scan makes, replaced so that it runs without a
// display or a runtime around it.

// What successive clipboard reads return: the first text for the first read,
// and so on; the last text for every read after that. No texts read as empty.
inline std::vector<std::string> stub_clipboard_texts;
inline std::size_t stub_clipboard_reads = 0;

// How often the scan has checked for pending events.
inline std::size_t stub_event_checks = 0;
