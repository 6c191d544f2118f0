// A clipboard text gathered as it arrives (see arriving_text.hpp).

#include "arriving_text.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace {

constexpr std::size_t block_size = std::size_t{1} << 20;

} // namespace

arriving_text::~arriving_text()
{
    release();
}

// Each block is mapped on its own rather than taken from the allocator, whose
// heaps would keep a freed block's memory for later: unmapped, it is the
// system's again at once, which is what keeps the join near the text's size.
bool arriving_text::add_block()
{
    void* bytes = mmap(nullptr, block_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED)
        return false;
    try {
        blocks_.push_back({static_cast<char*>(bytes), 0});
    } catch (const std::bad_alloc&) {
        munmap(bytes, block_size);
        return false;
    }
    return true;
}

bool arriving_text::add(std::string_view bytes)
{
    if (ended_)
        return true;
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos) {
        ended_ = true;
        bytes = bytes.substr(0, zero);
    }
    while (!bytes.empty()) {
        if ((blocks_.empty() || blocks_.back().used == block_size) && !add_block())
            return false;
        block& last = blocks_.back();
        const std::size_t copied = std::min(bytes.size(), block_size - last.used);
        std::memcpy(last.bytes + last.used, bytes.data(), copied);
        last.used += copied;
        size_ += copied;
        bytes.remove_prefix(copied);
    }
    return true;
}

bool arriving_text::take(std::string& text)
{
    bool taken = true;
    try {
        // One allocation of the text's size, and no filling before the copy.
        std::string joined;
        joined.reserve(size_);
        for (block& b : blocks_) {
            joined.append(b.bytes, b.used);
            munmap(b.bytes, block_size);
            b.bytes = nullptr;
        }
        text = std::move(joined);
    } catch (const std::bad_alloc&) {
        taken = false;
    }
    release();
    return taken;
}

void arriving_text::release()
{
    for (const block& b : blocks_) {
        if (b.bytes)
            munmap(b.bytes, block_size);
    }
    blocks_.clear();
    size_ = 0;
}
