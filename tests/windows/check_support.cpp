// What the Windows checks share (see check_support.hpp).
#include "check_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace check {

namespace {

int passed = 0;
int failed = 0;

} // namespace

void pass(const std::string& name)
{
    ++passed;
    std::printf("ok     %s\n", name.c_str());
    std::fflush(stdout);
}

void fail(const std::string& name)
{
    ++failed;
    std::printf("FAILED %s\n", name.c_str());
    std::fflush(stdout);
}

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
    if (got == expected)
        pass(name);
    else
        fail(name + ": expected " + printable(expected) + ", got " + printable(got));
}

void expect_within(const std::string& name, ULONGLONG took_ms, ULONGLONG bound_ms)
{
    if (took_ms <= bound_ms)
        pass(name);
    else
        fail(name + ": took " + std::to_string(took_ms) + " ms, more than " + std::to_string(bound_ms) + " ms");
}

int finish()
{
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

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

std::string clipboard_text()
{
    // A moment's retry: the program checked may just be closing it.
    bool opened = false;
    for (int attempt = 0; attempt < 100 && !(opened = OpenClipboard(nullptr)); ++attempt)
        Sleep(10);
    if (!opened)
        return "(clipboard locked)";
    std::string text;
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
        const char* bytes = static_cast<const char*>(GlobalLock(block));
        text.assign(bytes, strnlen(bytes, GlobalSize(block)));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
}

std::string this_program()
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    return self;
}

std::string program_beside(const std::string& file_name)
{
    const std::string self = this_program();
    return self.substr(0, self.find_last_of('\\') + 1) + file_name;
}

bool start_program(const std::string& path, const std::string& arguments, const std::string& output_file,
                   const std::string& error_file, PROCESS_INFORMATION& process)
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const auto open = [&](const std::string& file, DWORD access, DWORD creation) {
        return CreateFileA(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, creation, 0, nullptr);
    };
    HANDLE in = open("NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = open(output_file, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = open(error_file, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::string command = "\"" + path + "\"" + (arguments.empty() ? "" : " " + arguments);
    const bool started =
        CreateProcessA(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    return started;
}

other_program::other_program(const std::string& path, const std::string& arguments, const char* ready_event_name,
                             DWORD end_wait_ms)
    : end_wait_ms_(end_wait_ms)
{
    ready_ = CreateEventA(nullptr, TRUE, FALSE, ready_event_name);
    // What it prints would come between the cases' lines.
    const bool started = start_program(path, arguments, "NUL", "NUL", process_);
    // A text of 512 MiB takes a while to put under wine.
    if (!started || WaitForSingleObject(ready_, 60000) != WAIT_OBJECT_0) {
        std::printf("%s %s did not start\n", path.c_str(), arguments.c_str());
        std::exit(2);
    }
}

other_program::~other_program()
{
    if (WaitForSingleObject(process_.hProcess, end_wait_ms_) != WAIT_OBJECT_0) {
        TerminateProcess(process_.hProcess, 0);
        WaitForSingleObject(process_.hProcess, 10000);
    }
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    CloseHandle(ready_);
}

other_program clipboard_owner(const std::string& arguments, DWORD end_wait_ms)
{
    return {program_beside("clipboard_owner.exe"), arguments, "brantivo-clipboard-owner-ready", end_wait_ms};
}

} // namespace check
