// Checks of the Win32 clipboard backend, for Windows or wine. Without
// arguments it runs its cases, one line each, and exits with 1 if any failed.
// Its other modes serve those cases and the checks driven from the X11 side:
//   read        writes the clipboard's text to standard output, byte for byte
//   write TEXT  writes TEXT to the clipboard
//   hold MS     keeps the clipboard open MS milliseconds, as a clipboard
//               manager does right after a copy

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

// The hold mode opens the clipboard, then signals this event.
constexpr const char* held_event_name = "brantivo-clipboard-check-held";

int passed = 0;
int failed = 0;

std::string printable(std::string_view bytes)
{
    std::string out = "\"";
    for (const unsigned char byte : bytes) {
        if (byte >= 32 && byte < 127 && byte != '"' && byte != '\\') {
            out += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
    }
    return out + "\"";
}

void expect_text(const std::string& name, std::string_view got, std::string_view expected)
{
    if (got == expected) {
        ++passed;
        std::printf("ok     %s\n", name.c_str());
    } else {
        ++failed;
        std::printf("FAILED %s: expected %s, got %s\n", name.c_str(), printable(expected).c_str(),
                    printable(got).c_str());
    }
    std::fflush(stdout);
}

// Puts a block of exactly these bytes on the clipboard in `format`, the way
// another program would, without going through the code under test.
void put_block(UINT format, std::string_view bytes)
{
    if (!OpenClipboard(nullptr)) {
        std::printf("cannot open the clipboard to set up a case\n");
        std::exit(2);
    }
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    SetClipboardData(format, block);
    CloseClipboard();
}

void put_text(std::string_view text)
{
    put_block(CF_TEXT, std::string(text) + '\0');
}

void empty_clipboard()
{
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
}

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

// Another process of this program in hold mode, started once it holds the
// clipboard.
class clipboard_holder {
public:
    explicit clipboard_holder(int milliseconds)
    {
        held_ = CreateEventA(nullptr, TRUE, FALSE, held_event_name);
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string command = "\""s + self + "\" hold " + std::to_string(milliseconds);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessA(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process_)
            || WaitForSingleObject(held_, 10000) != WAIT_OBJECT_0) {
            std::printf("the clipboard holder did not start\n");
            std::exit(2);
        }
    }
    ~clipboard_holder()
    {
        WaitForSingleObject(process_.hProcess, 10000);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
        CloseHandle(held_);
    }
    clipboard_holder(const clipboard_holder&) = delete;
    clipboard_holder& operator=(const clipboard_holder&) = delete;

private:
    HANDLE held_ = nullptr;
    PROCESS_INFORMATION process_{};
};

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
        clipboard_holder holder(50);
        expect_text("a read outlasts a 50 ms hold", read_clipboard_text(), "held text");
    }
    {
        clipboard_holder holder(50);
        write_clipboard_text("written");
    }
    expect_text("a write outlasts a 50 ms hold", read_clipboard_text(), "written");

    put_text("held text");
    {
        clipboard_holder holder(500);
        expect_text("a 500 ms hold reads as empty", read_clipboard_text(), "");
        write_clipboard_text("written");
    }
    expect_text("a write during a 500 ms hold changes nothing", read_clipboard_text(), "held text");
}

} // namespace

int main(int argc, char** argv)
{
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
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
