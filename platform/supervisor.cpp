// The runtime's supervisor, the top of its layers: it starts the services in
// order (run_program says which and why), keeps the supervising thread's
// cycle, and carries out the orderly end.

#include "runtime.hpp"

#include "clipboard.hpp"
#include "events.hpp"
#include "supervisor_system.hpp"
#include "tone.hpp"
#include "clipboard/start_and_end.hpp"
#include "runtime/ending.hpp"
#include "runtime/errors.hpp"
#include "runtime/frame_requests.hpp"
#include "runtime/start_up_order.hpp"
#include "window/options.hpp"
#include "window/start_and_render.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto supervising_cycle = 16ms;

[[noreturn]] void carry_out_end()
{
    raise_stop_flag();
    stop_rendering();
    // The run's thread parks at its next step; one inside a long call (a
    // clipboard read waits up to its deadline) is waited for.
    wait_until_run_parked();
    // A run that ends before the window is up must not hide a start-up
    // failure (bad toolkit options, no display) behind status 0.
    wait_for_window_start_up();
    // A run whose window failed changes nothing: a link it already wrote
    // gives way to the user's own text again.
    if (ending_status() == failed_window_status)
        put_back_user_text();
    // Closing the device lets the audio library finish what it writes; a
    // stuck one is waited for only briefly.
    close_audio_device();
    exit_process(ending_status());
}

// The supervising thread: a frame of the visible screen every second cycle,
// and one at once when a new screen is chosen, until the end is requested.
[[noreturn]] void supervise()
{
    auto next_cycle = std::chrono::steady_clock::now();
    for (unsigned cycle = 1;; ++cycle) {
        // A late cycle does not make the following ones come in a burst.
        next_cycle = std::max(next_cycle + supervising_cycle, std::chrono::steady_clock::now());
        supervisor_wake wake;
        // A new visible screen is rendered, and so acknowledged, at once:
        // use_surface holds up the run no longer than that.
        while ((wake = wait_for_supervisor_work(next_cycle)) == supervisor_wake::frame)
            render_frame();
        if (wake == supervisor_wake::end)
            carry_out_end();
        if (cycle % 2 == 0)
            render_frame();
    }
}

} // namespace

// The start-up order, and why it is so:
// - The window toolkit's options are read first: a run that cannot set up
//   its window ends before it changes anything.
// - Then, while this is the process's one thread, which all four need: the
//   sound libraries' settings go into the environment; the window system is
//   chosen, and the window takes its activation token out of the
//   environment; the clipboard starts on that system and forks its keeper,
//   which keeps the clipboard where the window is; the display is opened and
//   checked, which borrows standard error, and an X connection goes on to the
//   clipboard's reads. The keeper comes before the display's check, so that
//   it connects meanwhile; a display that fails the check ends the run
//   before any text reaches the keeper, which then leaves on its own.
// - The default screen, the run's thread and the supervising thread.
// - The sound thread, after the other threads (while a library loads,
//   creating a thread waits): it loads OpenAL and opens the device as soon
//   as the run's clipboard work is over, so that the first tone waits for
//   little more than queueing, while that work, which the user waits for,
//   has the processor to itself.
// - Last the window, on this thread: it loads its toolkit and opens the
//   display only once the run and the sound let it
//   (runtime/start_up_order.hpp).
void run_program(int argc, char** argv, void (*run)())
{
    static const window_options options = read_window_options(argc, argv);
    if (!options.complaint.empty()) {
        std::fprintf(stderr, "%s\n", options.complaint.c_str());
        exit_process(failed_window_status);
    }
    quiet_sound_libraries();
    const window_system system = choose_window_system(options);
    start_clipboard_service(options.display_name, system);
    prepare_display(options, system);
    create_default_screen();
    note_runtime_started();
    start_rendering();
    std::thread([run] {
        note_run_thread();
        run();
        end_program();
    }).detach();
    std::thread(supervise).detach();
    open_audio_device();
    run_window_on(system, options);
}
