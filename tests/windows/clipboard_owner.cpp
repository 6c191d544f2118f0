// Another program at the clipboard, for the Windows checks: an owner that
// renders its text late or never, or one that puts a text of any size. It
// uses nothing of Brantivo's, so that what it does is what any Windows program
// may do.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* ready_event_name = "brantivo-clipboard-owner-ready";
constexpr const char* renderer_caption = "late renderer";
constexpr UINT life_ms = 60000;

UINT offered_format = CF_TEXT;
std::string offered_text;
int render_delay_ms = 0;

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void announce_ready()
{
    say("ready");
    if (HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, ready_event_name)) {
        SetEvent(ready);
        CloseHandle(ready);
    }
}

// The text as a block in the offered format, with its terminating zero.
HGLOBAL text_block()
{
    if (offered_format == CF_UNICODETEXT) {
        const int units = MultiByteToWideChar(CP_ACP, 0, offered_text.c_str(), -1, nullptr, 0);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, units * sizeof(WCHAR));
        MultiByteToWideChar(CP_ACP, 0, offered_text.c_str(), -1, static_cast<WCHAR*>(GlobalLock(block)), units);
        GlobalUnlock(block);
        return block;
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, offered_text.size() + 1);
    std::memcpy(GlobalLock(block), offered_text.c_str(), offered_text.size() + 1);
    GlobalUnlock(block);
    return block;
}

LRESULT CALLBACK renderer_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_RENDERFORMAT:
        say("asked");
        // The requester waits inside GetClipboardData all this time, holding
        // the clipboard open.
        if (render_delay_ms < 0 || wparam != offered_format)
            return 0;
        Sleep(static_cast<DWORD>(render_delay_ms));
        if (!SetClipboardData(offered_format, text_block()))
            say("render refused");
        return 0;
    case WM_RENDERALLFORMATS:
        // The text goes with this program.
        return 0;
    case WM_TIMER:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wparam, lparam);
    }
}

int render_late()
{
    WNDCLASSA renderer{};
    renderer.lpfnWndProc = renderer_procedure;
    renderer.hInstance = GetModuleHandleA(nullptr);
    renderer.lpszClassName = "BrantivoLateRenderer";
    RegisterClassA(&renderer);
    HWND window = CreateWindowExA(0, renderer.lpszClassName, renderer_caption, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  renderer.hInstance, nullptr);
    if (!window || !OpenClipboard(window)) {
        say("cannot take the clipboard");
        return 2;
    }
    EmptyClipboard();
    SetClipboardData(offered_format, nullptr);
    CloseClipboard();
    SetTimer(window, 1, life_ms, nullptr);
    announce_ready();
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}

const char advertisement[] = "{\"addocid\": \"dQw4w9WgXcQ\", \"padding\": \"";

int put_text_of_size(std::size_t bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes + 1);
    char* text = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (!text) {
        say("no memory for the text");
        return 2;
    }
    std::memset(text, 'x', bytes);
    std::memcpy(text, advertisement, std::min(bytes, sizeof advertisement - 1));
    text[bytes] = '\0';
    GlobalUnlock(block);
    if (!OpenClipboard(nullptr)) {
        say("cannot take the clipboard");
        return 2;
    }
    EmptyClipboard();
    const bool taken = SetClipboardData(CF_TEXT, block) != nullptr;
    CloseClipboard();
    if (!taken) {
        say("the clipboard refused the text");
        return 2;
    }
    announce_ready();
    return 0;
}

int print_owner()
{
    char caption[256] = "none";
    if (HWND owner = GetClipboardOwner())
        GetWindowTextA(owner, caption, sizeof caption);
    say(caption);
    return 0;
}

} // namespace

//   render MS FORMAT TEXT  offers TEXT in FORMAT (text: CF_TEXT, unicode:
//                          CF_UNICODETEXT) with delayed rendering, and renders
//                          it MS milliseconds after each request; with MS -1
//                          it answers each request without rendering. It
//                          prints "asked" on each request, and ends a minute
//                          after its start or when it is ended.
//   put BYTES              puts a CF_TEXT of BYTES bytes with its terminating
//                          zero, advertisement data at its start, and ends;
//                          the text stays on the clipboard
//   owner                  prints the caption of the clipboard owner's window,
//                          or "none"
//   sequence               prints the clipboard's sequence number, which
//                          every change of its content moves on
// Once it is on the clipboard, render and put print "ready" and signal the
// event named "brantivo-clipboard-owner-ready", when there is one.
int main(int argc, char** argv)
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "render" && argc == 5) {
        render_delay_ms = std::atoi(argv[2]);
        offered_format = std::string_view(argv[3]) == "unicode" ? CF_UNICODETEXT : CF_TEXT;
        offered_text = argv[4];
        return render_late();
    }
    if (mode == "put" && argc == 3)
        return put_text_of_size(std::strtoull(argv[2], nullptr, 10));
    if (mode == "owner" && argc == 2)
        return print_owner();
    if (mode == "sequence" && argc == 2) {
        std::printf("%lu\n", GetClipboardSequenceNumber());
        return 0;
    }
    std::fprintf(stderr, "usage: %s render MS text|unicode TEXT | put BYTES | owner | sequence\n", argv[0]);
    return 2;
}
