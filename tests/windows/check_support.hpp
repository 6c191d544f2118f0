// What the Windows checks share: their one line per case and count, a
// clipboard set up the way another program would set it, and other programs
// started beside the one checked.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace check {

void pass(const std::string& name);
void fail(const std::string& name);
void expect_text(const std::string& name, std::string_view got, std::string_view expected);
// Only catches a wait that never ends, or that lasts as long as what it waits
// for: far above what the case takes.
void expect_within(const std::string& name, ULONGLONG took_ms, ULONGLONG bound_ms);
// Prints the count; the exit status of the check.
int finish();
// The bytes with what is not printable ASCII as \xNN, in quotes.
std::string printable(std::string_view bytes);

// Puts a block of exactly these bytes on the clipboard in `format`, without
// going through the code under test; exits with 2 when it cannot.
void put_block(UINT format, std::string_view bytes);
// CF_TEXT with its terminating zero.
void put_text(std::string_view text);
void empty_clipboard();
// The clipboard's CF_TEXT up to its terminating zero, as another program
// reads it; "(clipboard locked)" when it cannot be opened.
std::string clipboard_text();

// Starts PATH with ARGUMENTS, its standard input NUL, its standard output and
// error written into these files (NUL for none).
bool start_program(const std::string& path, const std::string& arguments, const std::string& output_file,
                   const std::string& error_file, PROCESS_INFORMATION& process);

// The full path of a program in the folder of this one.
std::string program_beside(const std::string& file_name);
std::string this_program();

// Another program at the clipboard, started once it is in place there, which
// it tells by signalling the named event. When it has served its case it is
// given `end_wait_ms` to end by itself, and is ended after that.
class other_program {
public:
    other_program(const std::string& path, const std::string& arguments, const char* ready_event_name,
                  DWORD end_wait_ms);
    ~other_program();
    other_program(const other_program&) = delete;
    other_program& operator=(const other_program&) = delete;

private:
    DWORD end_wait_ms_;
    HANDLE ready_ = nullptr;
    PROCESS_INFORMATION process_{};
};

// clipboard_owner.exe, which is built beside the checks, with these
// arguments (see there).
other_program clipboard_owner(const std::string& arguments, DWORD end_wait_ms = 0);

} // namespace check
