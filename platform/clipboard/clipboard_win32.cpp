// The clipboard on Windows: the system's own, in its ANSI text format
// (CF_TEXT). Windows keeps the text itself after Brantivo has exited.

#include "clipboard.hpp"
#include "clipboard_system.hpp"

#include <windows.h>

#include <cstring>

namespace {

// Clipboard history and clipboard managers open the clipboard right after
// every copy, and a launch from a hotkey lands exactly then. Six tries 20 ms
// apart outlast such a short hold; a clipboard held for longer than about
// 100 ms is taken as locked.
constexpr int open_tries = 6;
constexpr DWORD open_retry_ms = 20;

bool open_clipboard()
{
    for (int attempt = 1;; ++attempt) {
        if (OpenClipboard(nullptr))
            return true;
        if (attempt == open_tries)
            return false;
        Sleep(open_retry_ms);
    }
}

// The bytes of a CF_TEXT block up to its first zero. The block comes from
// another program, which may have left out the zero, so the block's size
// bounds the scan.
std::string copy_text_block(HANDLE block)
{
    const auto* bytes = static_cast<const char*>(GlobalLock(block));
    if (!bytes)
        return {};
    const SIZE_T size = GlobalSize(block);
    const void* zero = std::memchr(bytes, 0, size);
    std::string text(bytes, zero ? static_cast<const char*>(zero) - bytes : size);
    GlobalUnlock(block);
    return text;
}

} // namespace

// Windows keeps the clipboard's data itself; there is no service to start.
void start_clipboard_service(const char*) {}

std::string read_system_clipboard()
{
    if (!open_clipboard())
        return {};
    std::string text;
    if (IsClipboardFormatAvailable(CF_TEXT)) {
        if (HANDLE block = GetClipboardData(CF_TEXT))
            text = copy_text_block(block);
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
