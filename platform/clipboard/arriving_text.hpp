#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A clipboard text as it arrives from its owner, in pieces of any size. The
// pieces are gathered in blocks of 1 MiB, none of them ever copied while the
// text grows, and joined once, when the text is whole, into a string of its
// exact size; each block goes back to the system as soon as it is copied. A
// text that grows until the read gives up on it therefore holds little more
// than its own size, and a whole text needs its size twice in address space
// only while it is joined, and about once in resident memory.
//
// The text ends at its first zero byte, as clipboard texts do: what comes
// after one is not kept. No call throws: memory that cannot be had is
// reported, and the read gives up then as on any of its limits.
class arriving_text {
public:
    arriving_text() = default;
    ~arriving_text();
    arriving_text(const arriving_text&) = delete;
    arriving_text& operator=(const arriving_text&) = delete;

    // Keeps what `bytes` hold before any zero byte; false when there is no
    // memory for it.
    bool add(std::string_view bytes);

    // Whether a zero byte has come: nothing more will be kept.
    bool ended() const { return ended_; }

    // Moves the text into `text`; false, with `text` as it was, when there is
    // no memory for it. Nothing is kept here afterwards either way.
    bool take(std::string& text);

private:
    struct block {
        char* bytes;
        std::size_t used;
    };

    bool add_block();
    void release();

    std::vector<block> blocks_;
    std::size_t size_ = 0;
    bool ended_ = false;
};
