// The clipboard on Windows: the system's own, in its ANSI text format
// (CF_TEXT), which keeps the text itself after Brantivo has exited. A read
// keeps the limits of every clipboard read (read_limits.hpp), also against an
// owner with delayed rendering, which GetClipboardData would wait for without
// a limit while holding the clipboard open. Reads and writes come from the
// run's thread alone.

#include "clipboard.hpp"
#include "read_limits.hpp"
#include "systems.hpp"

#include "runtime/run_events.hpp"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// Clipboard history and clipboard managers open the clipboard right after
// every copy, and a launch from a hotkey lands exactly then. Six tries 20 ms
// apart outlast such a short hold; a clipboard held for longer than about
// 100 ms is taken as locked.
constexpr int open_tries = 6;
constexpr int open_retry_ms = 20;

bool open_clipboard()
{
    for (int attempt = 1;; ++attempt) {
        if (OpenClipboard(nullptr))
            return true;
        if (attempt == open_tries || program_is_ending())
            return false;
        sleep_unless_ending(open_retry_ms);
    }
}

// The formats Windows makes CF_TEXT from. An owner offers one or more of
// them, and Windows adds the others, made from the first, as the owner closes
// the clipboard; which ones the owner offered, and which of those it has yet
// to render, Windows does not tell.
constexpr UINT text_formats[] = {CF_TEXT, CF_UNICODETEXT, CF_OEMTEXT};

// The answers to the current read's requests. An answer comes back to the
// thread that asked, in a call of the callback while the thread looks at its
// messages; one that comes after its read has given up carries that read's
// number and is not counted.
ULONG_PTR current_read = 0;
int answers = 0;

void CALLBACK count_answer(HWND, UINT, ULONG_PTR read, LRESULT)
{
    if (read == current_read)
        ++answers;
}

// An owner with delayed rendering puts only the name of its format on the
// clipboard and hands the text over when asked. So the read asks the owner
// itself to render each text format it offers, as GetClipboardData would,
// and waits for its answers within the read's limits, looking at the
// program's end all the while; GetClipboardData is called only once the owner
// has answered. True once the owner has answered them all, or when there is
// nobody to ask: without an owner, every format holds its data already. A
// request Windows does not deliver (the owner's window has gone) is left to
// GetClipboardData, which then finds nothing to wait for.
//
// The owner renders while this thread holds the clipboard open, as it does
// for GetClipboardData. An owner that answers without rendering is asked once
// more by GetClipboardData itself; it has just shown that it answers.
bool owner_has_rendered(read_limits& limits)
{
    HWND owner = GetClipboardOwner();
    if (!owner)
        return true;
    // The formats are all looked up before the first request: wine's bridge
    // to the X clipboard asks the owner something of its own when a format is
    // looked up, which would wait for the owner's rendering.
    UINT offered[std::size(text_formats)];
    int offered_count = 0;
    for (const UINT format : text_formats) {
        if (IsClipboardFormatAvailable(format))
            offered[offered_count++] = format;
    }
    ++current_read;
    answers = 0;
    int asked = 0;
    for (int i = 0; i < offered_count; ++i) {
        if (SendMessageCallback(owner, WM_RENDERFORMAT, offered[i], 0, count_answer, current_read))
            ++asked;
    }
    for (;;) {
        // Looking at the messages sent to this thread delivers the answers;
        // posted ones, if any, are left alone.
        MSG message;
        PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        if (answers == asked)
            return true;
        const int wait = limits.wait_ms();
        if (wait == 0)
            return false;
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(wait), QS_SENDMESSAGE, 0);
    }
}

// The text of a CF_TEXT block: its bytes up to the first zero. The block comes
// from another program, which may have left out the zero, so the block's size
// bounds the scan. A text larger than the read's limit counts as none, and so
// does one there is no memory for; neither the scan nor the copy goes further
// than one byte past the limit.
std::string copy_text_block(HANDLE block, read_limits& limits)
{
    const auto* bytes = static_cast<const char*>(GlobalLock(block));
    if (!bytes)
        return {};
    const std::size_t scanned = std::min<std::size_t>(GlobalSize(block), limits.room() + 1);
    const void* zero = std::memchr(bytes, 0, scanned);
    const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : scanned;
    std::string text;
    if (limits.add(length)) {
        try {
            text.assign(bytes, length);
        } catch (const std::bad_alloc&) {
            // As on every read that runs out of memory, there is no text.
        }
    }
    GlobalUnlock(block);
    return text;
}

} // namespace

// Windows keeps the clipboard's data itself; there is no service to start.
void start_clipboard_service(const char*, window_system) {}

std::string read_system_clipboard()
{
    if (!open_clipboard())
        return {};
    read_limits limits;
    std::string text;
    if (IsClipboardFormatAvailable(CF_TEXT) && owner_has_rendered(limits)) {
        if (HANDLE block = GetClipboardData(CF_TEXT))
            text = copy_text_block(block, limits);
    }
    CloseClipboard();
    return text;
}

bool write_system_clipboard(std::string_view text)
{
    // The block is made ready before the clipboard is emptied, so a failed
    // allocation leaves the old text in place instead of an empty clipboard.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!block)
        return false;
    auto* bytes = static_cast<char*>(GlobalLock(block));
    if (!bytes) {
        GlobalFree(block);
        return false;
    }
    std::memcpy(bytes, text.data(), text.size());
    bytes[text.size()] = '\0';
    GlobalUnlock(block);

    if (!open_clipboard()) {
        GlobalFree(block);
        return false;
    }
    EmptyClipboard();
    // The clipboard owns a block it accepts; one it refuses is still ours.
    const bool taken = SetClipboardData(CF_TEXT, block) != nullptr;
    if (!taken)
        GlobalFree(block);
    CloseClipboard();
    return taken;
}
