/*
 * Answers clipboard reads from a scripted list and counts calls in globals the tests reset.
 */
#include "runtime_stub.hpp"

#include "clipboard.hpp"
#include "events.hpp"

#include <algorithm>

std::string read_clipboard_text()
{
    const std::size_t read = stub_clipboard_reads++;
    // With no texts, size() - 1 below would wrap around.
    if (stub_clipboard_texts.empty())
        return {};
    return stub_clipboard_texts[std::min(read, stub_clipboard_texts.size() - 1)];
}

void check_events()
{
    ++stub_event_checks;
}
