// The clipboard's calls as the program makes them (clipboard.hpp): each system
// reads and writes (systems.hpp), and here the text the clipboard held before
// the run's write is kept, so that a run that fails after writing can leave
// the clipboard as it was (put_back_user_text, start_and_end.hpp).
//
// The run reads and writes on its own thread; the end puts the text back on
// the supervising thread once the run's thread has parked for good.

#include "clipboard.hpp"
#include "start_and_end.hpp"
#include "systems.hpp"

#include "runtime/start_up_order.hpp"

#include <new>

namespace {

// A copy of a text up to this size costs nothing worth counting (the
// advertisement data is a few kilobytes). A larger text is not copied: a write
// after it waits until the window is up, since a window that fails would
// otherwise leave the user without their text.
constexpr std::size_t largest_kept_text = std::size_t{1} << 20;

std::string& user_text = *new std::string;
bool user_text_kept = false;
bool written = false;

void keep_user_text(const std::string& text)
{
    // Only the text before the first write is the user's.
    if (written)
        return;
    user_text_kept = false;
    if (text.size() > largest_kept_text)
        return;
    try {
        user_text = text;
        user_text_kept = true;
    } catch (const std::bad_alloc&) {
        // Without memory for the copy, the write waits for the window instead.
    }
}

} // namespace

std::string read_clipboard_text()
{
    std::string text = read_system_clipboard();
    keep_user_text(text);
    return text;
}

bool write_clipboard_text(std::string_view text)
{
    if (!written && !user_text_kept) {
        // The window's start-up must not wait for this write in turn.
        release_start_ups();
        if (!wait_until_window_is_up())
            return false;
    }
    const bool done = write_system_clipboard(text);
    // The clipboard work the user waits for is over: the sound's and the
    // window's start-ups need not leave it the processor any longer.
    release_start_ups();
    written = written || done;
    return done;
}

void put_back_user_text()
{
    if (written && user_text_kept)
        write_system_clipboard(user_text);
}
