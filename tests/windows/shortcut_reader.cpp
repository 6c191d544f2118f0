// Prints what a shortcut (.lnk) file holds, read from its bytes as the Shell
// Link format lays them out, without the Shell's own reader, so that a check
// sees the file that Explorer will read:
//   target: the path of the file it starts (its link information's local
//           path)
//   icon: the icon's location
//   hot key: the header's hot-key word, in hex and by name (none for 0)
// Exit status 1, with one line on standard error, for a file that is not a
// shortcut or ends early.
// Usage: shortcut_reader FILE.lnk

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct format_error {
    const char* what;
};

class reader {
public:
    explicit reader(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    std::uint32_t number(std::size_t at, std::size_t size) const
    {
        if (at + size > bytes_.size())
            throw format_error{"the file ends early"};
        std::uint32_t value = 0;
        for (std::size_t i = size; i-- > 0;)
            value = value << 8 | bytes_[at + i];
        return value;
    }
    // A zero-terminated string of single bytes.
    std::string bytes_string(std::size_t at) const
    {
        std::string text;
        for (; number(at, 1) != 0; ++at)
            text += static_cast<char>(bytes_[at]);
        return text;
    }
    // COUNT characters, of two bytes each when `wide` (ASCII kept, the rest as ?).
    std::string counted_string(std::size_t at, std::size_t count, bool wide) const
    {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t unit = wide ? number(at + 2 * i, 2) : number(at + i, 1);
            text += unit < 128 ? static_cast<char>(unit) : '?';
        }
        return text;
    }

private:
    std::vector<unsigned char> bytes_;
};

// The header's hot-key word: the virtual-key code in the low byte, the
// HOTKEYF_ modifiers (1 Shift, 2 Ctrl, 4 Alt) in the high byte.
std::string key_name(std::uint32_t hot_key)
{
    if (hot_key == 0)
        return "none";
    const unsigned key = hot_key & 0xff;
    const unsigned modifiers = hot_key >> 8;
    std::string name;
    if (modifiers & 2)
        name += "Ctrl+";
    if (modifiers & 4)
        name += "Alt+";
    if (modifiers & 1)
        name += "Shift+";
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        name += static_cast<char>(key);
    else if (key >= 0x70 && key <= 0x87)
        name += "F" + std::to_string(key - 0x6f);
    else
        name += "key " + std::to_string(key);
    return name;
}

int print_shortcut(const reader& file)
{
    constexpr std::uint32_t header_size = 0x4c;
    // The CLSID 00021401-0000-0000-C000-000000000046, as it is stored.
    const unsigned char shell_link_class[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xc0, 0, 0, 0, 0, 0, 0, 0x46};
    if (file.number(0, 4) != header_size)
        throw format_error{"no shell link header"};
    for (std::size_t i = 0; i < 16; ++i)
        if (file.number(4 + i, 1) != shell_link_class[i])
            throw format_error{"not a shell link's class id"};
    const std::uint32_t flags = file.number(0x14, 4);
    const std::uint32_t hot_key = file.number(0x40, 2);
    constexpr std::uint32_t has_id_list = 0x1, has_link_info = 0x2, is_unicode = 0x80;

    std::size_t at = header_size;
    if (flags & has_id_list)
        at += 2 + file.number(at, 2);
    std::string target = "(none)";
    if (flags & has_link_info) {
        const std::size_t info = at;
        // A local path: the base path and the common suffix after it.
        if (file.number(info + 8, 4) & 0x1)
            target = file.bytes_string(info + file.number(info + 16, 4)) +
                     file.bytes_string(info + file.number(info + 24, 4));
        at += file.number(info, 4);
    }
    // The strings that follow, in this order, each where its flag is set:
    // name, relative path, working folder, arguments, icon location.
    std::string icon = "(none)";
    const bool wide = (flags & is_unicode) != 0;
    for (std::uint32_t flag = 0x4; flag <= 0x40; flag <<= 1) {
        if (!(flags & flag))
            continue;
        const std::size_t count = file.number(at, 2);
        if (flag == 0x40)
            icon = file.counted_string(at + 2, count, wide);
        at += 2 + count * (wide ? 2 : 1);
    }

    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04x", static_cast<unsigned>(hot_key));
    std::printf("target: %s\nicon: %s\nhot key: %s (%s)\n", target.c_str(), icon.c_str(), hex,
                key_name(hot_key).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.lnk\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "%s: cannot be opened\n", argv[1]);
        return 1;
    }
    try {
        return print_shortcut(reader({std::istreambuf_iterator<char>(file), {}}));
    } catch (const format_error& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what);
        return 1;
    }
}
