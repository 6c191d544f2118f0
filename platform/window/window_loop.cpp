// The loop both windows run on the main thread, the toolkit's and the
// compositor's own: each turn it handles the window system's events, then
// shows the caption and the frame the other threads handed over since.

#include "window_loop.hpp"

#include <string>

void run_window_loop(window_view& view, const window_calls& calls)
{
    for (;;) {
        if (!calls.handle_events(window_loop_timeout_ms))
            continue;
        std::string title;
        if (take_title_change(title))
            calls.set_title(title.c_str());
        frame next;
        if (!take_fresh_frame(next))
            continue;
        if (next.width != view.held_width || next.height != view.held_height) {
            calls.hold_size(next.width, next.height);
            view.held_width = next.width;
            view.held_height = next.height;
        }
        if (calls.take_frame)
            calls.take_frame(next);
        if (next != view.shown) {
            view.shown = std::move(next);
            calls.show();
        }
    }
}
