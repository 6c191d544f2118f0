// The runtime's errors, the lost display and the failed window: each ends the
// program in order with its own status.

#include "ending.hpp"
#include "errors.hpp"
#include "events.hpp"
#include "start_up_order.hpp"

#include <cstdio>

void raise_error(int code)
{
    if (code == illegal_function_call)
        std::fprintf(stderr, "brantivo: Illegal function call (error %d)\n", code);
    else
        std::fprintf(stderr, "brantivo: error %d\n", code);
    // The end waits for the window's start-up, which need not wait any longer
    // for the run or the sound.
    release_start_ups_for_end();
    end_with_status(code);
}

void end_for_lost_display()
{
    // The window's start-up may have been under way on that display; it can
    // no longer finish, and the end must not wait for it.
    note_window_start_up_done();
    end_with_status(lost_display_status);
}

void end_for_failed_window()
{
    note_window_start_up_done();
    end_with_status(failed_window_status);
}
