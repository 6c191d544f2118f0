// A UTF-8 text in ISO 8859-1 (see latin1.hpp).

#include "latin1.hpp"

#include <algorithm>

bool is_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<std::string> utf8_to_latin1(std::string_view text)
{
    std::string latin1;
    latin1.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            latin1 += static_cast<char>(lead);
            continue;
        }
        // U+0080 to U+00FF are the two-byte sequences that start with C2 or
        // C3; any other lead byte is a character beyond them, or not UTF-8.
        if ((lead != 0xc2 && lead != 0xc3) || at + 1 == text.size())
            return std::nullopt;
        const auto next = static_cast<unsigned char>(text[++at]);
        if ((next & 0xc0) != 0x80)
            return std::nullopt;
        latin1 += static_cast<char>(((lead & 0x03) << 6) | (next & 0x3f));
    }
    return latin1;
}
