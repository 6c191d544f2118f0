// The channel between Brantivo and its clipboard keeper, both ends in this
// process on a socket pair as Brantivo makes it: a text arrives whole and its
// answer comes back; whatever is not a whole message of Brantivo's ends the
// channel without anything being taken; a text that comes after its time is
// not taken.
#include "keeper_channel.hpp"

#include "case_names.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using case_names::PrintTo;

// The two ends: Brantivo's and the keeper's.
struct channel_ends {
    int brantivo = -1;
    int keeper = -1;

    channel_ends()
    {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            brantivo = ends[0];
            keeper = ends[1];
        }
    }
    ~channel_ends()
    {
        for (const int end : {brantivo, keeper}) {
            if (end >= 0)
                close(end);
        }
    }
    channel_ends(const channel_ends&) = delete;
    channel_ends& operator=(const channel_ends&) = delete;
};

// What the keeper's side was handed, and what it answers.
struct taker {
    bool answer = true;
    int calls = 0;
    std::string text;
    steady::time_point take_by;

    bool operator()(std::string&& given, steady::time_point by)
    {
        ++calls;
        text = std::move(given);
        take_by = by;
        return answer;
    }
};

bool serve(int& channel, taker& take)
{
    return serve_next_message(channel, [&take](std::string&& text, steady::time_point take_by) {
        return take(std::move(text), take_by);
    });
}

// The bytes Brantivo sends for `text`, as a keeper that answers at once
// receives them.
std::string message_of(const std::string& text)
{
    channel_ends ends;
    std::thread keeper([&ends] {
        pollfd ready{ends.keeper, POLLIN, 0};
        poll(&ready, 1, -1);
        const char owned = 1;
        send(ends.keeper, &owned, 1, MSG_NOSIGNAL);
    });
    const keeper_answer answer = hand_text_to_keeper(ends.brantivo, text);
    keeper.join();
    EXPECT_EQ(answer, keeper_answer::owned);
    std::string sent;
    char part[4096];
    ssize_t got;
    while ((got = recv(ends.keeper, part, sizeof part, MSG_DONTWAIT)) > 0)
        sent.append(part, static_cast<std::size_t>(got));
    return sent;
}

struct handing_case {
    const char* name;
    std::string text;
    bool taken;
};

class Handing : public testing::TestWithParam<handing_case> {};

TEST_P(Handing, TheTextArrivesWholeWithItsTimeAndTheKeepersAnswerComesBack)
{
    const handing_case& c = GetParam();
    channel_ends ends;
    ASSERT_GE(ends.keeper, 0);
    taker take;
    take.answer = c.taken;
    bool served = false;
    const auto sent_at = steady::now();
    std::thread keeper([&] { served = serve(ends.keeper, take); });
    const keeper_answer answer = hand_text_to_keeper(ends.brantivo, c.text);
    keeper.join();
    EXPECT_TRUE(served);
    EXPECT_GE(ends.keeper, 0) << "the channel stays open for the next text";
    ASSERT_EQ(take.calls, 1);
    EXPECT_TRUE(take.text == c.text) << "a text of " << take.text.size() << " bytes arrived, not " << c.text.size();
    EXPECT_GT(take.take_by, sent_at);
    EXPECT_LE(take.take_by, steady::now() + keeper_take_limit);
    EXPECT_EQ(answer, c.taken ? keeper_answer::owned : keeper_answer::not_owned);
}

// The large text is more than a socket's buffer takes at once, so that it
// goes in parts on both sides.
INSTANTIATE_TEST_SUITE_P(KeeperChannel, Handing,
                         testing::Values(handing_case{"empty_and_taken", "", true},
                                         handing_case{"short_and_taken", "https://www.youtube.com/watch?v=a", true},
                                         handing_case{"short_and_refused", "text", false},
                                         handing_case{"large_and_taken", std::string(4 << 20, 'x'), true}),
                         testing::PrintToStringParamName());

struct not_a_message_case {
    const char* name;
    // What comes on the channel, from a message of Brantivo's.
    std::string (*arriving)(const std::string& message);
    // Whether the writing end stays open: a bad tag is not waited past.
    bool writer_stays;
};

std::string with_another_tag(const std::string& message)
{
    std::string stray = message;
    stray[0] ^= 0x20;
    return stray;
}

std::string cut_in_the_header(const std::string& message)
{
    return message.substr(0, 3);
}

std::string cut_in_the_text(const std::string& message)
{
    return message.substr(0, message.size() - 1);
}

std::string nothing(const std::string&)
{
    return {};
}

class NotAMessage : public testing::TestWithParam<not_a_message_case> {};

TEST_P(NotAMessage, EndsTheChannelAndNothingIsTaken)
{
    const not_a_message_case& c = GetParam();
    const std::string arriving = c.arriving(message_of("the user's text"));
    channel_ends ends;
    ASSERT_GE(ends.keeper, 0);
    ASSERT_EQ(write(ends.brantivo, arriving.data(), arriving.size()), static_cast<ssize_t>(arriving.size()));
    if (!c.writer_stays)
        shutdown(ends.brantivo, SHUT_WR);
    taker take;
    EXPECT_FALSE(serve(ends.keeper, take));
    EXPECT_EQ(take.calls, 0);
    EXPECT_EQ(ends.keeper, -1);
    // Brantivo's end finds the keeper's closed, rather than waiting on it.
    char answer;
    const ssize_t got = recv(ends.brantivo, &answer, 1, MSG_DONTWAIT);
    EXPECT_TRUE(got == 0 || (got < 0 && errno != EAGAIN)) << "the keeper's end is still open";
}

INSTANTIATE_TEST_SUITE_P(KeeperChannel, NotAMessage,
                         testing::Values(not_a_message_case{"another_tag", with_another_tag, true},
                                         not_a_message_case{"cut_in_the_header", cut_in_the_header, false},
                                         not_a_message_case{"cut_in_the_text", cut_in_the_text, false},
                                         not_a_message_case{"the_end_of_the_channel", nothing, false}),
                         testing::PrintToStringParamName());

TEST(KeeperChannel, ATextThatComesAfterItsTimeIsNotTakenAndTheChannelGoesOn)
{
    channel_ends ends;
    ASSERT_GE(ends.keeper, 0);
    keeper_answer answer = keeper_answer::owned;
    std::thread brantivo([&] { answer = hand_text_to_keeper(ends.brantivo, "late"); });
    // The keeper comes to the message only once its time is over.
    pollfd ready{ends.keeper, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 5000), 1);
    std::this_thread::sleep_for(keeper_take_limit + std::chrono::milliseconds(20));
    taker take;
    EXPECT_TRUE(serve(ends.keeper, take));
    brantivo.join();
    EXPECT_EQ(take.calls, 0);
    EXPECT_GE(ends.keeper, 0);
    // Not owned; on a machine so slow that the answer came after Brantivo's
    // wait, none.
    EXPECT_NE(answer, keeper_answer::owned);
}

} // namespace
