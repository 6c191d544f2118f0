// A UTF-8 text in ISO 8859-1 (see latin1.hpp).

#include "latin1.hpp"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Walks the UTF-8 text, writing its Latin-1 bytes from `out` on where it is
// given (the text's size is room enough), and returns their count; -1 at the
// first byte that does not fit. Runs of ASCII go eight bytes at a time.
std::ptrdiff_t to_latin1(std::string_view text, char* out)
{
    constexpr std::uint64_t high_bits = 0x8080808080808080;
    const char* from = text.data();
    const char* const end = from + text.size();
    std::ptrdiff_t count = 0;
    while (from < end) {
        std::uint64_t eight;
        if (end - from >= 8 && (std::memcpy(&eight, from, 8), (eight & high_bits) == 0)) {
            if (out)
                std::memcpy(out + count, from, 8);
            from += 8;
            count += 8;
            continue;
        }
        const auto lead = static_cast<unsigned char>(*from++);
        unsigned char byte = lead;
        if (lead >= 0x80) {
            // U+0080 to U+00FF are the two-byte sequences that start with C2
            // or C3; any other lead byte is a character beyond them, or not
            // UTF-8.
            if ((lead != 0xc2 && lead != 0xc3) || from == end || (static_cast<unsigned char>(*from) & 0xc0) != 0x80)
                return -1;
            byte = static_cast<unsigned char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(*from++) & 0x3f));
        }
        if (out)
            out[count] = static_cast<char>(byte);
        ++count;
    }
    return count;
}

} // namespace

bool fits_latin1(std::string_view text)
{
    return to_latin1(text, nullptr) >= 0;
}

std::shared_ptr<const std::string> latin1_of(const std::shared_ptr<const std::string>& text)
{
    // As many characters as bytes: ASCII alone.
    const std::ptrdiff_t characters = to_latin1(*text, nullptr);
    if (characters < 0)
        return nullptr;
    if (static_cast<std::size_t>(characters) == text->size())
        return text;
    try {
        std::string latin1(text->size(), '\0');
        latin1.resize(static_cast<std::size_t>(to_latin1(*text, latin1.data())));
        return std::make_shared<const std::string>(std::move(latin1));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
