// COMPOUND_TEXT into UTF-8 (see compound_text.hpp). A compound text without
// escape sequences is ISO 8859-1 throughout, and is converted here byte by
// byte, whatever its size; any other goes through Xlib's converter, which
// knows the character sets a compound text may switch to.

#include "compound_text.hpp"

#include "read_limits.hpp"
#include "runtime/run_events.hpp"

#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace {

// Xlib's converter cannot be interrupted, so that it takes texts of up to this
// size only: a larger compound text that switches character sets reads as no
// text, and a close request never waits long for a conversion.
constexpr std::size_t largest_switching_text = std::size_t{4} << 20;

// How much of a text is converted between two looks at the end of the
// program: some milliseconds' work.
constexpr std::size_t slice = std::size_t{1} << 20;

bool is_high(char byte)
{
    return static_cast<unsigned char>(byte) >= 0x80;
}

// ESC starts the escape sequences that switch character sets; CSI (0x9b)
// the control sequences that mark the writing direction.
bool switches_character_sets(const std::string& text)
{
    return text.find('\x1b') != std::string::npos || text.find('\x9b') != std::string::npos;
}

std::size_t count_high(std::string_view bytes)
{
    return static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(), is_high));
}

// Each byte from 0x80 on is the character of that number, two bytes in
// UTF-8. The result keeps the limit of every clipboard text. A large text
// takes a while, mostly for the fresh memory its result fills: the
// conversion goes a slice at a time, and gives up once the end of the
// program has begun, as every clipboard read does.
bool latin1_to_utf8(std::string& text)
{
    const std::size_t high = count_high(text);
    if (high == 0)
        return true;
    if (text.size() > read_limits::largest_text || high > read_limits::largest_text - text.size())
        return false;
    std::string utf8;
    utf8.reserve(text.size() + high);
    for (std::size_t start = 0; start < text.size(); start += slice) {
        if (program_is_ending())
            return false;
        const std::string_view part = std::string_view(text).substr(start, slice);
        const std::size_t at = utf8.size();
        utf8.resize(at + part.size() + count_high(part));
        char* out = utf8.data() + at;
        for (const char byte : part) {
            const auto value = static_cast<unsigned char>(byte);
            if (value < 0x80) {
                *out++ = byte;
                continue;
            }
            *out++ = static_cast<char>(0xc0 | value >> 6);
            *out++ = static_cast<char>(0x80 | (value & 0x3f));
        }
    }
    text = std::move(utf8);
    return true;
}

// Xlib's conversion into UTF-8 gives the same result in every locale, the C
// locale Brantivo runs in among them (it never calls setlocale): it needs no
// locale files, and loads no library. Its conversion into the locale's own
// encoding (XmbTextPropertyToTextList) would, in the C locale, drop every
// character beyond ISO 8859-1.
bool convert_with_xlib(Display* display, Atom compound_text, std::string& text)
{
    if (text.size() > largest_switching_text)
        return false;
    XTextProperty property{reinterpret_cast<unsigned char*>(text.data()), compound_text, 8, text.size()};
    char** list = nullptr;
    int count = 0;
    // A positive result counts the characters left out; a negative one is a
    // failure: no memory, or no converter.
    if (Xutf8TextPropertyToTextList(display, &property, &list, &count) < 0)
        return false;
    const std::unique_ptr<char*, void (*)(char**)> held(list, XFreeStringList);
    // A zero byte would start a second text of the list; the text ends there.
    text = count > 0 ? list[0] : "";
    return true;
}

} // namespace

bool compound_text_to_utf8(Display* display, Atom compound_text, std::string& text)
{
    if (!switches_character_sets(text))
        return latin1_to_utf8(text);
    return convert_with_xlib(display, compound_text, text);
}
