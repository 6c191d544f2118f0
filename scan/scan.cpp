// The advertisement id scan: the bytes after the first occurrence of the key
// in the clipboard's text, found with a word-at-a-time search that gives the
// same answer as walking the text line by line.

#include "scan.hpp"

#include "clipboard.hpp"
#include "events.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the key search reads the lowest byte of a word as the first byte of the text");

namespace {

// The id is the bytes that follow the key, at most this many.
constexpr long long id_length = 11;

// Bytes of text whose key positions are tried between two event checks: the
// check is one flag test, and at the search's speed this many bytes take a few
// microseconds, so a stop request is noticed at once.
constexpr std::size_t chunk_bytes = 64 * 1024;

constexpr std::uint64_t every_byte(unsigned char byte)
{
    return 0x0101010101010101ull * byte;
}

bool is_letter(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

bool is_control_byte(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return value < 32 || value == 127;
}

unsigned char upper_byte(unsigned char byte)
{
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 32) : byte;
}

std::uint64_t load_word(const unsigned char* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The high bit of every zero byte of the word, and nothing else.
std::uint64_t zero_bytes(std::uint64_t word)
{
    const std::uint64_t low_bits = every_byte(0x7f);
    return ~(((word & low_bits) + low_bits) | word | low_bits);
}

bool key_at(const unsigned char* text, const unsigned char* key, std::size_t key_length)
{
    for (std::size_t i = 0; i < key_length; ++i) {
        if (upper_byte(text[i]) != upper_byte(key[i]))
            return false;
    }
    return true;
}

// The 1-based position of the first occurrence of a non-empty key in the text,
// letters a to z matched in either case, or 0.
//
// Filter first, then verify: a position can only hold the key when its first
// byte and the byte under the key's last byte both match. Eight positions are
// tested at once in a 64-bit word. OR-ing 0x20 onto a byte folds A-Z onto a-z,
// so a letter of the key is compared that way; any other key byte must match
// exactly, since the fold would also pair '@' with '`', '[' with '{' and bytes
// above 127 with each other.
long long find_key(std::string_view text, std::string_view search_key)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const auto* key = reinterpret_cast<const unsigned char*>(search_key.data());
    const std::size_t key_length = search_key.size();
    if (key_length > text.size())
        return 0;
    const std::size_t last = key_length - 1;
    const std::size_t position_count = text.size() - last;

    const unsigned char first_fold = is_letter(key[0]) ? 0x20 : 0;
    const unsigned char last_fold = is_letter(key[last]) ? 0x20 : 0;
    const std::uint64_t first_folds = every_byte(first_fold);
    const std::uint64_t last_folds = every_byte(last_fold);
    const std::uint64_t first_wanted = every_byte(key[0] | first_fold);
    const std::uint64_t last_wanted = every_byte(key[last] | last_fold);

    for (std::size_t scan_pos = 0; scan_pos < position_count; scan_pos += chunk_bytes) {
        check_events();
        const std::size_t chunk_end = std::min(scan_pos + chunk_bytes, position_count);
        std::size_t candidate = scan_pos;
        for (; candidate + 8 <= chunk_end; candidate += 8) {
            const std::uint64_t differences =
                ((load_word(bytes + candidate) | first_folds) ^ first_wanted)
                | ((load_word(bytes + candidate + last) | last_folds) ^ last_wanted);
            for (std::uint64_t hits = zero_bytes(differences); hits != 0; hits &= hits - 1) {
                const std::size_t key_pos = candidate + std::countr_zero(hits) / 8;
                if (key_at(bytes + key_pos, key, key_length))
                    return static_cast<long long>(key_pos) + 1;
            }
        }
        for (; candidate < chunk_end; ++candidate) {
            if (key_at(bytes + candidate, key, key_length))
                return static_cast<long long>(candidate) + 1;
        }
    }
    return 0;
}

} // namespace

long long find_text(long long start, std::string_view text, std::string_view pattern)
{
    const auto text_length = static_cast<long long>(text.size());
    const auto pattern_length = static_cast<long long>(pattern.size());
    if (text.empty())
        return 0;
    if (start < 1) {
        if (pattern.empty())
            return 0;
        start = 1;
    }
    if (start > text_length)
        return 0;
    if (pattern.empty())
        return start;
    if (start + pattern_length - 1 > text_length)
        return 0;
    const std::size_t found = text.find(pattern, static_cast<std::size_t>(start - 1));
    return found == std::string_view::npos ? 0 : static_cast<long long>(found) + 1;
}

long long find_text(std::string_view text, std::string_view pattern)
{
    return find_text(1, text, pattern);
}

std::string mid_text(std::string_view text, long long start, long long length)
{
    const auto text_length = static_cast<long long>(text.size());
    if (start < 1) {
        // length shrinks by 1 - start. A length <= 0 stays <= 0 whatever it
        // shrinks by; a positive one shrinks in this order without overflow.
        length = length > 0 ? length + start - 1 : 0;
        start = 1;
    }
    if (length <= 0 || start > text_length)
        return {};
    if (length > text_length - start + 1)
        length = text_length - start + 1;
    return std::string(text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length)));
}

std::string upper(std::string_view text)
{
    std::string upper_text(text);
    for (char& byte : upper_text)
        byte = static_cast<char>(upper_byte(static_cast<unsigned char>(byte)));
    return upper_text;
}

std::pair<bool, std::string> scan_text(std::string_view text, std::string_view search_key)
{
    // The text ends at its first zero byte, like the clipboard's text format.
    text = text.substr(0, text.find('\0'));

    // The walk steps from one carriage return to the next and searches only
    // once none lies ahead of it, so a text that is empty or ends in a carriage
    // return is never searched.
    if (text.empty() || text.back() == '\r')
        return {false, {}};

    // That search covers the whole text from its first byte: the key's first
    // occurrence anywhere counts, whichever line it is on. An empty key is
    // found at the first byte.
    const long long key_pos = search_key.empty() ? 1 : find_key(text, search_key);
    if (key_pos == 0)
        return {false, {}};

    // The id starts right after the key; whatever bytes are there are taken,
    // up to the first control byte. A line end or an escape in the address
    // would make pasting it into a terminal run what follows.
    const long long id_pos = key_pos + static_cast<long long>(search_key.size());
    std::string ad_id = mid_text(text, id_pos, id_length);
    ad_id.resize(static_cast<std::size_t>(std::find_if(ad_id.begin(), ad_id.end(), is_control_byte) - ad_id.begin()));
    return {true, ad_id};
}

std::pair<bool, std::string> scan(std::string_view search_key)
{
    // One read: the walk answers for the text as it was at that moment, however
    // the clipboard changes while it runs.
    const std::string text = read_clipboard_text();
    return scan_text(text, search_key);
}
