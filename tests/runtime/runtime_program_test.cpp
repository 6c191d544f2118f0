// The runtime as the program meets it: runtime_probe runs a scripted run on
// the suite's own display, and the tests look at its window, send it what a
// window manager and a user send, and read how and when it ends.
#include "case_names.hpp"
#include "command.hpp"
#include "probe_process.hpp"
#include "test_display.hpp"
#include "x_observer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

[[maybe_unused]] const bool display_registered = (use_test_display_for_all_tests(), true);

// Generous, so that a loaded machine or a sanitizer build does not fail them;
// they only catch a window that never comes or an end that never happens.
constexpr auto start_up = 30s;
constexpr auto settle = 5s;
// An end comes within a few tens of milliseconds (end_latency_bench measures
// it); this bound only tells an end that comes from one that never does, or
// only at the end of the run's 30 s wait, and holds on a loaded machine too.
constexpr auto prompt = 5s;

long long milliseconds_since(steady::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - start).count();
}

// Without a window manager nobody gives the window the keyboard focus; the
// test takes it for the window, as clicking it would. Only a window on the
// screen can have it.
bool focus(x_observer& x, x_observer::window_id window)
{
    return x.eventually([&] { return x.viewable(window); }, settle) &&
           run_command({"xdotool", "windowfocus", "--sync", std::to_string(window)}).status == 0;
}

// Presses keys on the focused window, like a user at the keyboard.
int press_keys(const std::string& keys)
{
    return run_command({"xdotool", "key", keys}).status;
}

// As a user would, a test that times a request waits until the window has
// taken the size of its one-pixel surface and shown it: the first frames keep
// the main thread, which takes the requests, busy for a while when the
// software rasteriser runs under the sanitizers.
bool wait_until_one_pixel_shown(x_observer& x, x_observer::window_id window)
{
    const bool one_pixel = x.eventually(
        [&] {
            const x_observer::geometry now = x.geometry_of(window);
            return now.width == 1 && now.height == 1;
        },
        settle);
    std::this_thread::sleep_for(300ms);
    return one_pixel;
}

int waited_milliseconds(const std::string& output)
{
    const std::size_t at = output.find("waited ");
    return at == std::string::npos ? -1 : std::stoi(output.substr(at + 7));
}

TEST(RuntimeWindow, OpensUntitledAt640x400ThenTakesTheTitleAndTheSurfaceSize)
{
    probe_process probe("read;title:Probe window;surface:1,1,8;say:set;read;end");
    x_observer x;
    const auto window = x.wait_for_window(start_up);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(x.caption(window), "Untitled");
    EXPECT_FALSE(x.asks_to_start_iconic(window));
    x_observer::geometry opened;
    EXPECT_TRUE(x.eventually(
        [&] {
            opened = x.geometry_of(window);
            return opened.width == 640 && opened.height == 400;
        },
        settle));

    probe.send_line();
    ASSERT_TRUE(probe.wait_for_line("set", settle));
    EXPECT_TRUE(x.eventually([&] { return x.caption(window) == "Probe window"; }, settle));
    const x_observer::geometry one_pixel{opened.x, opened.y, 1, 1};
    EXPECT_TRUE(x.eventually([&] { return x.geometry_of(window) == one_pixel; }, settle))
        << "the client area follows the surface and the top-left corner stays";

    // Another client resizes the window; the runtime takes it back.
    ASSERT_EQ(run_command({"xdotool", "windowsize", std::to_string(window), "300", "200"}).status, 0);
    EXPECT_TRUE(x.eventually([&] { return x.geometry_of(window) == one_pixel; }, settle));

    probe.send_line();
    EXPECT_EQ(probe.wait_for_exit(settle), 0);
    EXPECT_EQ(probe.error_output(), "");
}

TEST(RuntimeWindow, TheLastTitleSetWinsOverTheWindowsCreation)
{
    // Set at once, while the main thread is still creating the window.
    probe_process probe("title:First;title:Second;say:set;read;end");
    x_observer x;
    const auto window = x.wait_for_window(start_up);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(probe.wait_for_line("set", settle));
    EXPECT_TRUE(x.eventually([&] { return x.caption(window) == "Second"; }, settle));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(x.caption(window), "Second");
    probe.send_line();
    EXPECT_EQ(probe.wait_for_exit(settle), 0);
}

TEST(RuntimeWindow, AFailedLoadOfTheGlEntryPointsShowsAnAlertAndTheRunGoesOn)
{
    // Mesa then claims OpenGL 1.0, which GLEW refuses to load.
    probe_process probe("title:Probe;say:up;read;end", {.environment = {"MESA_GL_VERSION_OVERRIDE=1.0"}});
    x_observer x;
    const auto alert = x.wait_for_window(start_up, "Alert");
    ASSERT_NE(alert, 0u);
    EXPECT_TRUE(x.eventually([&] { return x.viewable(alert); }, settle));
    ASSERT_TRUE(probe.wait_for_line("up", settle));

    // Closing the alert closes only the alert.
    x.send_close_request(alert);
    EXPECT_TRUE(x.eventually([&] { return !x.viewable(alert); }, settle));
    EXPECT_NE(x.wait_for_window(settle, "Probe"), 0u);
    EXPECT_FALSE(probe.wait_for_exit(200ms).has_value());

    probe.send_line();
    EXPECT_EQ(probe.wait_for_exit(settle), 0);
    EXPECT_EQ(probe.error_output(), "");
}

// The tables' cases print as their names.
using case_names::PrintTo;

struct placement_case {
    const char* name;
    std::vector<std::string> arguments;
    int x;
    int y;
};

class RuntimeWindowPlacement : public testing::TestWithParam<placement_case> {};

TEST_P(RuntimeWindowPlacement, GeometryPlacesTheWindowButLeavesItsSize)
{
    probe_process probe("say:up;read;surface:1,1,8;say:set;read;end", {.arguments = GetParam().arguments});
    x_observer x;
    const auto window = x.wait_for_window(start_up);
    ASSERT_NE(window, 0u);
    const x_observer::geometry opened{GetParam().x, GetParam().y, 640, 400};
    EXPECT_TRUE(x.eventually([&] { return x.geometry_of(window) == opened; }, settle));
    probe.send_line();
    const x_observer::geometry one_pixel{GetParam().x, GetParam().y, 1, 1};
    EXPECT_TRUE(x.eventually([&] { return x.geometry_of(window) == one_pixel; }, settle));
    probe.send_line();
    EXPECT_EQ(probe.wait_for_exit(settle), 0);
}

INSTANTIATE_TEST_SUITE_P(Options, RuntimeWindowPlacement,
                         testing::Values(placement_case{"Position", {"-geometry", "+120+80"}, 120, 80},
                                         placement_case{"SizeAndPosition", {"-geometry", "300x200+40+30"}, 40, 30},
                                         placement_case{"WithSync", {"-geometry", "+7+9", "-sync"}, 7, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RuntimeWindow, IconicAsksToStartMinimised)
{
    probe_process probe("read;end", {.arguments = {"-iconic"}});
    x_observer x;
    const auto window = x.wait_for_window(start_up);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(x.eventually([&] { return x.asks_to_start_iconic(window); }, settle));
    probe.send_line();
    EXPECT_EQ(probe.wait_for_exit(settle), 0);
}

struct ending_case {
    const char* name;
    const char* keys; // nullptr: a window manager's close request
};

class RuntimeEnd : public testing::TestWithParam<ending_case> {};

TEST_P(RuntimeEnd, EndsAWaitingRunPromptlyWithStatus0)
{
    probe_process probe("title:Probe;surface:1,1,8;say:waiting;wait:30;say:not ended");
    x_observer x;
    const auto window = x.wait_for_window(start_up);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(probe.wait_for_line("waiting", start_up));
    ASSERT_TRUE(wait_until_one_pixel_shown(x, window));
    if (GetParam().keys) {
        ASSERT_TRUE(focus(x, window));
    }

    const auto sent = steady::now();
    if (GetParam().keys) {
        ASSERT_EQ(press_keys(GetParam().keys), 0);
    } else {
        x.send_close_request(window);
    }
    const auto status = probe.wait_for_exit(prompt);
    const long long took = milliseconds_since(sent);

    ASSERT_TRUE(status.has_value()) << GetParam().name << " did not end the run within " << prompt.count() << " s";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(probe.output(), "waiting\n");
    EXPECT_EQ(probe.error_output(), "");
    EXPECT_LT(took, std::chrono::duration_cast<std::chrono::milliseconds>(prompt).count());
}

INSTANTIATE_TEST_SUITE_P(Requests, RuntimeEnd,
                         testing::Values(ending_case{"CloseRequest", nullptr}, ending_case{"Break", "ctrl+Pause"},
                                         ending_case{"CtrlScrollLock", "ctrl+Scroll_Lock"},
                                         ending_case{"AltF4", "alt+F4"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RuntimeEnd, ACloseRequestEndsARunWaitingForTheRenderer)
{
    // Most of this run is spent in use_surface waiting for the frame renderer
    // to take up the new screen. The renderer answers at once, so whether the
    // stop lands in that wait or between two steps is a race: about one stop
    // in two lands in the wait, and eight runs make a miss unlikely. The two
    // screens look the same, so the window has nothing to redraw, and the
    // switching would go on for far longer than the test.
    for (int attempt = 1; attempt <= 8; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        probe_process probe("new:1,1,8;new:1,1,8;use:1;say:switching;switch:10000000;say:not ended");
        x_observer x;
        const auto window = x.wait_for_window(start_up);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(probe.wait_for_line("switching", start_up));
        ASSERT_TRUE(wait_until_one_pixel_shown(x, window));

        x.send_close_request(window);
        const auto status = probe.wait_for_exit(prompt);
        ASSERT_TRUE(status.has_value()) << "the run waiting for the renderer held up the end";
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(probe.output().find("not ended"), std::string::npos);
    }
}

struct pause_case {
    const char* name;
    const char* pause_keys;
    double wait_seconds;
    std::chrono::milliseconds held;
};

class RuntimePause : public testing::TestWithParam<pause_case> {};

TEST_P(RuntimePause, HoldsTheRunUntilAnotherKeyWhileTheWaitsClockRuns)
{
    // The pause comes while the run reads its input, so that it is pending
    // when the wait starts however slowly the key press is made.
    const pause_case& c = GetParam();
    probe_process probe("title:Probe;surface:1,1,8;say:reading;read;wait:" + std::to_string(c.wait_seconds) +
                        ";say:after;end");
    x_observer x;
    const auto window = x.wait_for_window(start_up);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(probe.wait_for_line("reading", start_up));
    ASSERT_TRUE(focus(x, window));
    ASSERT_EQ(press_keys(c.pause_keys), 0);

    probe.send_line();
    const auto waiting = steady::now();
    std::this_thread::sleep_for(c.held);
    probe.wait_for_exit(0ms);
    const bool went_on_while_held = probe.output().find("after") != std::string::npos;
    ASSERT_EQ(press_keys("a"), 0);
    const long long resumed = milliseconds_since(waiting);

    ASSERT_TRUE(probe.wait_for_line("after", settle));
    EXPECT_EQ(probe.wait_for_exit(settle), 0);
    const long long wait_ms = std::llround(c.wait_seconds * 1000);
    const int waited = waited_milliseconds(probe.output());
    EXPECT_FALSE(went_on_while_held) << "the run went on during the pause";
    // The wait's clock runs through the hold: the wait ends at its time, or
    // right after the hold when that came later.
    EXPECT_GE(waited, wait_ms);
    EXPECT_LE(waited, std::max(wait_ms, resumed) + 250);
}

INSTANTIATE_TEST_SUITE_P(Keys, RuntimePause,
                         testing::Values(pause_case{"PausePastTheWaitsEnd", "Pause", 1.0, 2000ms},
                                         pause_case{"CtrlNumLockWithinTheWait", "ctrl+Num_Lock", 2.0, 500ms}),
                         [](const auto& info) { return std::string(info.param.name); });

struct start_up_failure_case {
    const char* name;
    std::vector<std::string> arguments;
    bool with_display;
    const char* says; // the one line's start: the toolkit's complaint, or the runtime's
};

class RuntimeStartUp : public testing::TestWithParam<start_up_failure_case> {};

TEST_P(RuntimeStartUp, FailsWithStatus1AndOneLine)
{
    // The run ends at once, so the status shows that the end waits for the
    // start-up's verdict.
    probe_process probe("end", {.arguments = GetParam().arguments, .with_display = GetParam().with_display});
    const auto status = probe.wait_for_exit(start_up);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    const std::string& error = probe.error_output();
    EXPECT_TRUE(error.starts_with(GetParam().says)) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_TRUE(error.ends_with("\n")) << error;
    EXPECT_EQ(probe.output(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RuntimeStartUp,
    testing::Values(start_up_failure_case{"DisplayWithoutName", {"-display"}, true, "freeglut"},
                    start_up_failure_case{"GeometryWithoutValue", {"-geometry"}, true, "freeglut"},
                    start_up_failure_case{"DirectAndIndirect", {"-direct", "-indirect"}, true, "freeglut"},
                    start_up_failure_case{"NoDisplay", {}, false, "brantivo: no X display"},
                    start_up_failure_case{"UnknownDisplay", {"-display", ":65000"}, true,
                                          "brantivo: cannot open the X display ':65000'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RuntimeEnd, HundredShortRunsInARowAllEndWithStatus0)
{
    // The run ends at different points of the start-up: before the window
    // exists, right after its surface is set, and from a short wait.
    const std::vector<std::string> scripts{"end", "surface:1,1,8;end", "title:Probe;wait:0.02;end"};
    std::vector<std::string> failures;
    for (int run = 0; run < 100; ++run) {
        probe_process probe(scripts[std::size_t(run) % scripts.size()]);
        const auto status = probe.wait_for_exit(start_up);
        if (status != 0 || !probe.error_output().empty())
            failures.push_back("run " + std::to_string(run) + ": status " +
                               (status ? std::to_string(*status) : "none") + ", stderr '" + probe.error_output() + "'");
    }
    EXPECT_EQ(failures, std::vector<std::string>{});
}

struct illegal_call_case {
    const char* name;
    const char* step;
};

class RuntimeError : public testing::TestWithParam<illegal_call_case> {};

TEST_P(RuntimeError, IllegalArgumentEndsWithStatus5AndTheMessage)
{
    probe_process probe(std::string("new:1,1,8;") + GetParam().step + ";say:went on;end");
    const auto status = probe.wait_for_exit(start_up);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 5);
    EXPECT_EQ(probe.error_output(), "brantivo: Illegal function call (error 5)\n");
    EXPECT_EQ(probe.output().find("went on"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RuntimeError,
    testing::Values(illegal_call_case{"ZeroWidth", "new:0,1,8"}, illegal_call_case{"ZeroHeight", "new:1,0,8"},
                    illegal_call_case{"NegativeWidth", "new:-1,1,8"}, illegal_call_case{"Mode3", "new:1,1,3"},
                    illegal_call_case{"Mode6", "new:1,1,6"}, illegal_call_case{"Mode14", "new:1,1,14"},
                    illegal_call_case{"Mode31", "new:1,1,31"}, illegal_call_case{"Mode257", "new:1,1,257"},
                    illegal_call_case{"NegativeMode", "new:1,1,-1"}, illegal_call_case{"UnknownHandle", "use:2"},
                    illegal_call_case{"NegativeHandle", "use:-1"},
                    illegal_call_case{"NegativeWait", "wait:-0.001"},
                    illegal_call_case{"WaitTooLong", "wait:2147483.648"},
                    illegal_call_case{"WaitNotANumber", "wait:nan"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
