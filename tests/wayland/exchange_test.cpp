// The one exchange with a compositor (runtime/wayland) against a fake one on
// the other end of a socket pair, which sends what a compositor that gives up
// on a client sends, then closes, before the client's next flush: the flush
// fails (EPIPE), and the compositor's last words must still be read.

#include "runtime/wayland/connect_wayland.hpp"
#include "runtime/wayland/exchange_wayland.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// wl_display's error event (object 1, event 0) about the client's object
// `about`, as the bytes on the wire.
std::string error_event(std::uint32_t about, std::uint32_t code, const std::string& message)
{
    std::string text = message;
    text.resize((message.size() + 1 + 3) / 4 * 4, '\0');
    const std::uint32_t size = 5 * 4 + std::uint32_t(text.size());
    const std::uint32_t head[] = {1, size << 16, about, code, std::uint32_t(message.size() + 1)};
    return std::string(reinterpret_cast<const char*>(head), sizeof head) + text;
}

struct last_words_case {
    const char* what;
    bool says_why; // the compositor sends an error before it closes
};

class compositor_that_closes : public testing::TestWithParam<last_words_case> {};

TEST_P(compositor_that_closes, ends_the_exchange_and_leaves_its_reason_to_read)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    std::string why;
    // The handler that keeps libwayland's messages comes with the first
    // connection; no compositor is named here.
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("WAYLAND_SOCKET");
    EXPECT_EQ(connect_to_named_compositor(why), nullptr);
    wl_display* display = wl_display_connect_to_fd(ends[0]);
    ASSERT_NE(display, nullptr);
    // A request left to send: the flush finds the connection closed. The
    // compositor's error is about it.
    wl_callback* sync = wl_display_sync(display);
    if (GetParam().says_why) {
        const std::string event = error_event(wl_proxy_get_id(reinterpret_cast<wl_proxy*>(sync)), 7,
                                              "no window wanted here");
        ASSERT_EQ(write(ends[1], event.data(), event.size()), ssize_t(event.size()));
    }
    close(ends[1]);
    EXPECT_FALSE(exchange_with_compositor(display, 1000));
    if (GetParam().says_why) {
        EXPECT_EQ(wl_display_get_error(display), EPROTO);
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        EXPECT_EQ(wl_display_get_protocol_error(display, &interface, &id), 7u);
        EXPECT_EQ(interface, &wl_callback_interface);
        EXPECT_NE(compositor_message().find("no window wanted here"), std::string::npos) << compositor_message();
    } else {
        EXPECT_NE(wl_display_get_error(display), 0);
        EXPECT_NE(wl_display_get_error(display), EPROTO);
    }
    wl_callback_destroy(sync);
    wl_display_disconnect(display);
}

INSTANTIATE_TEST_SUITE_P(Closes, compositor_that_closes,
                         testing::Values(last_words_case{"with_an_error", true}, last_words_case{"without_a_word", false}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
