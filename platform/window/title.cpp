// The window's caption. It may be set from the run's thread before, during or
// after the window's creation on the main thread; counting the changes lets
// the main thread apply whatever came last.

#include "window_loop.hpp"
#include "window.hpp"

#include <mutex>

namespace {

// Never destroyed: an exit() from one thread must not tear it down under the
// others.
std::mutex& title_lock = *new std::mutex;
std::string& window_title = *new std::string("Untitled");
unsigned title_changes = 0;

// Main thread only: the change the window shows.
unsigned shown_title_changes = 0;

} // namespace

void set_window_title(std::string_view title)
{
    std::lock_guard lock(title_lock);
    window_title.assign(title.data(), title.size());
    ++title_changes;
}

std::string title_for_new_window()
{
    std::lock_guard lock(title_lock);
    shown_title_changes = title_changes;
    return window_title;
}

bool take_title_change(std::string& into)
{
    std::lock_guard lock(title_lock);
    if (title_changes == shown_title_changes)
        return false;
    into = window_title;
    shown_title_changes = title_changes;
    return true;
}
