#pragma once

// The channel between Brantivo and its clipboard keeper, a socket pair. A
// message is a tag that nothing but Brantivo writes, the time by which the
// keeper must have taken the clipboard, the text's length and the text; the
// keeper answers each with one byte once it owns the clipboard with that text
// (1) or has failed to take it (0). The keeper takes the
// clipboard for nothing else, so a stray write on the channel can never
// replace the user's text; the end of the channel, or a message that is not
// one, means that Brantivo has ended.

#include "deadline.hpp"
#include "read_limits.hpp"

#include <functional>
#include <string>
#include <string_view>

// The longest text a message may carry: the longest a read takes.
inline constexpr std::size_t largest_message = read_limits::largest_text;

// How long Brantivo waits for the keeper's answer, and how long after the
// message was sent the keeper may take the clipboard: clearly less, so that
// the answer it gives is the one Brantivo goes by, also when the keeper comes
// to the message late. (Both sides read the same monotonic clock: the keeper
// is Brantivo's child on the same machine.)
inline constexpr std::chrono::milliseconds keeper_answer_wait{1000};
inline constexpr std::chrono::milliseconds keeper_take_limit{800};

// The keeper's answer, owned or not, says that it is done with the message:
// on success a reader asking now finds the new text, on failure the old one.
// None: the keeper is gone, or did not answer by the deadline.
enum class keeper_answer { owned, not_owned, none };

// Brantivo's side: sends `text` (at most largest_message bytes) and waits for
// the answer for keeper_answer_wait.
keeper_answer hand_text_to_keeper(int channel, std::string_view text);

// The keeper's side, for both keepers: reads the next message and hands its
// text to `take`, with the time by which it must have taken the clipboard;
// `take` tells whether the keeper now owns the clipboard with it, and that is
// the answer. A keeper that cannot own the clipboard by that time gives up,
// and takes it neither then nor later. A text there is no memory for, or one
// that comes after its time, is read past and answered as not owned, without
// `take`. At the end of the channel, or on a message that is not one,
// Brantivo has ended: the channel is closed and set to -1, and the result is
// false.
bool serve_next_message(int& channel,
                        const std::function<bool(std::string&& text, steady::time_point take_by)>& take);
