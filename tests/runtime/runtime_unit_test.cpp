// The runtime's calls in a process where run_program never ran: surfaces, the
// slices of a wait, and errors, which then simply end the process.
#include "events.hpp"
#include "wait.hpp"
#include "window.hpp"
#include "runtime/run_events.hpp"

#include "case_names.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(Surfaces, EveryScreenModeGivesItsOwnUsableHandle)
{
    std::vector<int> handles;
    for (int mode : {0, 1, 2, 7, 8, 9, 10, 11, 12, 13, 32, 256}) {
        const int handle = new_surface(3, 2, mode);
        EXPECT_GE(handle, 0) << "mode " << mode;
        use_surface(handle);
        handles.push_back(handle);
    }
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
}

TEST(Surfaces, ASizeThatCannotBeHadGivesMinus1WithoutAnError)
{
    // 2^62 bytes, and a size whose byte count does not even fit in size_t.
    EXPECT_EQ(new_surface(INT_MAX, INT_MAX, 8), -1);
    EXPECT_EQ(new_surface(INT_MAX, INT_MAX, 32), -1);
}

TEST(RuntimeNotStarted, AnIllegalCallPrintsTheMessageAndExitsWith5)
{
    const auto illegal = testing::ExitedWithCode(illegal_function_call);
    const char* message = "^brantivo: Illegal function call \\(error 5\\)\n$";
    EXPECT_EXIT(new_surface(1, 1, 3), illegal, message);
    EXPECT_EXIT(use_surface(-1), illegal, message);
    EXPECT_EXIT(wait_seconds(-1), illegal, message);
}

// The tables' cases print as their names.
using case_names::PrintTo;

struct slicing_case {
    const char* name;
    double seconds;
    long long least_ms;
    long long most_ms;
};

class WaitSlices : public testing::TestWithParam<slicing_case> {};

// A pause is pending when the wait starts and another key ends it 300 ms
// later. A wait of less than 10 ms never looks at the events and so is not
// held; a longer one is held at its first slice, while its clock runs on: it
// returns at its own end, or right after the hold when that came later.
TEST_P(WaitSlices, OnlyAWaitOf10MsOrMoreIsHeldAndItsClockRunsMeanwhile)
{
    request_pause();
    const auto start = std::chrono::steady_clock::now();
    std::thread other_key([] {
        std::this_thread::sleep_for(300ms);
        note_key_press();
    });
    wait_seconds(GetParam().seconds);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    other_key.join();

    // The runtime's clock counts whole milliseconds, so a wait may come up to
    // one millisecond short of a finer clock.
    EXPECT_GE(took, GetParam().least_ms - 1);
    EXPECT_LT(took, GetParam().most_ms);
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitSlices,
                         testing::Values(slicing_case{"None", 0, 0, 150}, slicing_case{"Below10Ms", 0.009, 9, 150},
                                         slicing_case{"EndingInTheHold", 0.03, 300, 450},
                                         slicing_case{"OutlastingTheHold", 0.5, 500, 650}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
