// Both ends of the channel between Brantivo and its clipboard keeper (see
// keeper_channel.hpp): Brantivo never blocks past its deadline on it, and the
// keeper takes only messages that are whole and tagged.

#include "keeper_channel.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char message_tag[4] = {'B', 'R', 'N', 'T'};

struct message_header {
    char tag[4];
    std::uint32_t size;
    steady::rep take_by; // on the monotonic clock, in its own ticks
};

bool receive_exactly(int channel, void* into, std::size_t size)
{
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t got = read(channel, at, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool send_before(int channel, const char* data, std::size_t size, steady::time_point deadline)
{
    while (size > 0) {
        const ssize_t sent = send(channel, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        const int left = milliseconds_until(deadline);
        pollfd ready{channel, POLLOUT, 0};
        if (left == 0 || poll(&ready, 1, left) == 0)
            return false;
    }
    return true;
}

keeper_answer answer_before(int channel, steady::time_point deadline)
{
    for (;;) {
        const int left = milliseconds_until(deadline);
        pollfd ready{channel, POLLIN, 0};
        if (left == 0 || poll(&ready, 1, left) == 0)
            return keeper_answer::none;
        char answer;
        const ssize_t got = recv(channel, &answer, 1, MSG_DONTWAIT);
        if (got == 1)
            return answer == 1 ? keeper_answer::owned : keeper_answer::not_owned;
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            return keeper_answer::none;
    }
}

// The next message: its text, or `unheld` when there is no memory for the
// text (the message is read past), or `ended` at the end of the channel or on
// a message that is not one.
enum class received_message { text, unheld, ended };

received_message receive_text(int channel, std::string& text, steady::time_point& take_by)
{
    message_header header;
    if (!receive_exactly(channel, &header, sizeof header))
        return received_message::ended;
    if (std::memcmp(header.tag, message_tag, sizeof header.tag) != 0 || header.size > largest_message)
        return received_message::ended;
    take_by = steady::time_point(steady::duration(header.take_by));
    try {
        text.resize(header.size);
    } catch (const std::bad_alloc&) {
        // The text goes past unread, so that the next message is read whole.
        for (std::size_t left = header.size; left > 0;) {
            char passing[1 << 16];
            const std::size_t part = std::min(left, sizeof passing);
            if (!receive_exactly(channel, passing, part))
                return received_message::ended;
            left -= part;
        }
        return received_message::unheld;
    }
    return receive_exactly(channel, text.data(), header.size) ? received_message::text : received_message::ended;
}

void answer_message(int channel, bool owned)
{
    const char answer = owned ? 1 : 0;
    send(channel, &answer, 1, MSG_NOSIGNAL);
}

} // namespace

keeper_answer hand_text_to_keeper(int channel, std::string_view text)
{
    const auto now = steady::now();
    const auto deadline = now + keeper_answer_wait;
    message_header header;
    std::memcpy(header.tag, message_tag, sizeof header.tag);
    header.size = static_cast<std::uint32_t>(text.size());
    header.take_by = (now + keeper_take_limit).time_since_epoch().count();
    const bool sent = send_before(channel, reinterpret_cast<const char*>(&header), sizeof header, deadline) &&
                      send_before(channel, text.data(), text.size(), deadline);
    return sent ? answer_before(channel, deadline) : keeper_answer::none;
}

bool serve_next_message(int& channel,
                        const std::function<bool(std::string&& text, steady::time_point take_by)>& take)
{
    std::string text;
    steady::time_point take_by;
    switch (receive_text(channel, text, take_by)) {
    case received_message::text:
        answer_message(channel, steady::now() < take_by && take(std::move(text), take_by));
        return true;
    case received_message::unheld:
        answer_message(channel, false);
        return true;
    case received_message::ended:
        break;
    }
    close(channel);
    channel = -1;
    return false;
}
