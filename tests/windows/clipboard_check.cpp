// Checks of the Win32 clipboard backend, for Windows or wine. Without
// arguments it runs its cases, one line each, and exits with 1 if any failed.
// Its other modes serve those cases and the checks driven from the X11 side:
//   read        writes the clipboard's text to standard output, byte for byte
//   write TEXT  writes TEXT to the clipboard
//   hold MS     keeps the clipboard open MS milliseconds, as a clipboard
//               manager does right after a copy
// The cases with owners that render late start clipboard_owner.exe, which is
// built beside it.

#include "check_support.hpp"
#include "clipboard.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;
using namespace check;

// The hold mode opens the clipboard, then signals this event.
constexpr const char* held_event_name = "brantivo-clipboard-check-held";

// The CF_TEXT block as it lies on the clipboard, every byte of it.
std::string raw_text_block()
{
    std::string bytes;
    if (!OpenClipboard(nullptr))
        return "(clipboard locked)";
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
        bytes.assign(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return bytes;
}

// Another process of this program in hold mode, which ends by itself.
other_program clipboard_holder(int milliseconds)
{
    return {this_program(), "hold " + std::to_string(milliseconds), held_event_name, 10000};
}

int hold_clipboard(int milliseconds)
{
    HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, held_event_name);
    // Clipboard managers open it for a window of theirs. (Wine also lets two
    // openers without a window share it, so a window is needed to lock it.)
    HWND window = CreateWindowExA(0, "STATIC", "clipboard holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
    while (!OpenClipboard(window))
        Sleep(1);
    SetEvent(held);
    Sleep(static_cast<DWORD>(milliseconds));
    CloseClipboard();
    return 0;
}

void read_cases()
{
    struct read_case {
        const char* name;
        UINT format; // 0: a registered format that is not text
        std::string block;
        std::string expected;
    };
    const read_case cases[] = {
        {"lines are read whole", CF_TEXT, "line one\r\nline two\0"s, "line one\r\nline two"},
        {"bytes above 127 pass unchanged", CF_TEXT, "caf\xe9 \x80\xff\0"s, "caf\xe9 \x80\xff"},
        {"a zero byte ends the text", CF_TEXT, "before\0after\0"s, "before"},
        {"a clipboard without text reads as empty", 0, "not text\0"s, ""},
    };
    const UINT other_format = RegisterClipboardFormatA("Brantivo check data");
    for (const read_case& c : cases) {
        put_block(c.format ? c.format : other_format, c.block);
        expect_text(c.name, read_clipboard_text(), c.expected);
    }
    empty_clipboard();
    expect_text("an empty clipboard reads as empty", read_clipboard_text(), "");
}

void write_cases()
{
    const std::string url = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
    const std::string_view texts[] = {url, ""};
    for (const std::string_view text : texts) {
        put_text("old text");
        write_clipboard_text(text);
        // The block holds the text and its terminating zero; what GlobalAlloc
        // adds beyond that for alignment is not the writer's.
        const std::string block = raw_text_block();
        expect_text("write " + printable(text) + " leaves text and zero",
                    block.substr(0, text.size() + 1), std::string(text) + '\0');
    }

    // No block of this size can be had: the text stays as it was instead of
    // the clipboard being emptied first. The allocation fails before a byte
    // of the text is read, so the short buffer behind it is never overrun.
    put_text("old text");
    const char tiny[] = "x";
    write_clipboard_text(std::string_view(tiny, std::size_t{1} << 62));
    expect_text("a failed allocation leaves the old text", read_clipboard_text(), "old text");
}

void held_clipboard_cases()
{
    put_text("held text");
    {
        const other_program holder = clipboard_holder(50);
        expect_text("a read outlasts a 50 ms hold", read_clipboard_text(), "held text");
    }
    {
        const other_program holder = clipboard_holder(50);
        write_clipboard_text("written");
    }
    expect_text("a write outlasts a 50 ms hold", read_clipboard_text(), "written");

    put_text("held text");
    {
        const other_program holder = clipboard_holder(500);
        expect_text("a 500 ms hold reads as empty", read_clipboard_text(), "");
        write_clipboard_text("written");
    }
    expect_text("a write during a 500 ms hold changes nothing", read_clipboard_text(), "held text");
}

// Owners with delayed rendering put only the name of their format on the
// clipboard and hand the text over when asked. The one that renders 30 s
// after the request stands for an owner that never answers: the read gives up
// on it after a second of silence, and the bound tells that from a read that
// waits the 30 s out.
void rendering_owner_cases()
{
    struct rendering_case {
        const char* name;
        const char* rendering; // clipboard_owner's delay and format
        const char* expected;
    };
    const rendering_case cases[] = {
        {"an owner that renders when asked is read", "0 text", "text from the owner"},
        {"text made from an owner's Unicode text is read", "0 unicode", "text from the owner"},
        {"an owner that answers without rendering reads as empty", "-1 text", ""},
        {"an owner that renders 30 s late reads as empty", "30000 text", ""},
    };
    for (const rendering_case& c : cases) {
        const other_program owner = clipboard_owner("render "s + c.rendering + " \"text from the owner\"");
        const ULONGLONG start = GetTickCount64();
        const std::string text = read_clipboard_text();
        const ULONGLONG took = GetTickCount64() - start;
        expect_text(c.name, text, c.expected);
        expect_within(c.name + " in time"s, took, 10000);
    }
}

} // namespace

int main(int argc, char** argv)
{
    start_clipboard_service(nullptr);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "read") {
        _setmode(_fileno(stdout), _O_BINARY);
        const std::string text = read_clipboard_text();
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (mode == "write" && argc == 3) {
        write_clipboard_text(argv[2]);
        return 0;
    }
    if (mode == "hold" && argc == 3)
        return hold_clipboard(std::atoi(argv[2]));
    if (!mode.empty()) {
        std::fprintf(stderr, "usage: %s [read | write TEXT | hold MS]\n", argv[0]);
        return 2;
    }

    read_cases();
    write_cases();
    held_clipboard_cases();
    rendering_owner_cases();
    return finish();
}
