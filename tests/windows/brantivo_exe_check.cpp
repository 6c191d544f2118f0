// brantivo.exe from end to end, run as a user runs it: text copied in another
// program, then brantivo.exe started, its clipboard, exit status, output and
// time looked at afterwards. For Windows or wine. The clipboard's holder is
// clipboard_check.exe's hold mode; the owners that render late or put a large
// text are clipboard_owner.exe: both are built beside this program.

#include "check_support.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace check;

const std::string ad_data = R"({"addocid": "dQw4w9WgXcQ", "title": "An ad"})";
const std::string url = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
// Generous: only a run that never ends fails on it.
constexpr DWORD run_limit_ms = 30000;
// An end comes within a few tens of milliseconds; this only has to tell an
// end that comes from one that waits for a silent owner's 30 s.
constexpr DWORD prompt_ms = 5000;

std::string exe;

std::string file_text(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string bytes = text.str();
    // Windows' text mode ends lines with CR LF.
    std::erase(bytes, '\r');
    return bytes;
}

// brantivo.exe started with ARGUMENTS, its standard output and error in files
// of the case's name in the folder brantivo_exe.run.
class brantivo_run {
public:
    brantivo_run(const std::string& name, const std::string& arguments = "")
        : out_path_("brantivo_exe.run\\" + name + ".out"), err_path_("brantivo_exe.run\\" + name + ".err")
    {
        CreateDirectoryA("brantivo_exe.run", nullptr);
        started_ = GetTickCount64();
        started_ok_ = start_program(exe, arguments, out_path_, err_path_, process_);
        if (!started_ok_)
            fail(name + ": " + exe + " did not start (error " + std::to_string(GetLastError()) + ")");
    }
    ~brantivo_run()
    {
        if (!started_ok_)
            return;
        if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
            TerminateProcess(process_.hProcess, 99);
            WaitForSingleObject(process_.hProcess, 10000);
        }
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
    brantivo_run(const brantivo_run&) = delete;
    brantivo_run& operator=(const brantivo_run&) = delete;

    bool started() const { return started_ok_; }

    // Whether it has ended within MS milliseconds; then status() and took_ms()
    // tell how.
    bool ended_within(DWORD milliseconds)
    {
        if (!started_ok_ || WaitForSingleObject(process_.hProcess, milliseconds) != WAIT_OBJECT_0)
            return false;
        took_ms_ = GetTickCount64() - started_;
        GetExitCodeProcess(process_.hProcess, &status_);
        return true;
    }
    DWORD status() const { return status_; }
    ULONGLONG took_ms() const { return took_ms_; }
    std::string output() const { return file_text(out_path_); }
    std::string errors() const { return file_text(err_path_); }

    // Its window captioned "Brantivo", once shown; nullptr after MS
    // milliseconds without one.
    HWND window(DWORD milliseconds) const
    {
        const ULONGLONG deadline = GetTickCount64() + milliseconds;
        while (started_ok_) {
            struct search {
                DWORD process;
                HWND found;
            } wanted{process_.dwProcessId, nullptr};
            EnumWindows(
                [](HWND window, LPARAM context) -> BOOL {
                    auto& wanted = *reinterpret_cast<search*>(context);
                    DWORD process = 0;
                    GetWindowThreadProcessId(window, &process);
                    char caption[64] = "";
                    GetWindowTextA(window, caption, sizeof caption);
                    if (process == wanted.process && IsWindowVisible(window) && std::string(caption) == "Brantivo") {
                        wanted.found = window;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&wanted));
            if (wanted.found || GetTickCount64() >= deadline)
                return wanted.found;
            Sleep(20);
        }
        return nullptr;
    }

private:
    std::string out_path_;
    std::string err_path_;
    PROCESS_INFORMATION process_{};
    bool started_ok_ = false;
    ULONGLONG started_ = 0;
    ULONGLONG took_ms_ = 0;
    DWORD status_ = 0;
};

// TEXT as one argument on a command line, as the C runtime splits it.
std::string quoted(const std::string& text)
{
    std::string argument = "\"";
    for (const char c : text)
        argument += c == '"' ? std::string("\\\"") : std::string(1, c);
    return argument + "\"";
}

// The close button, as Windows passes a click on it to the window.
void close_window(HWND window)
{
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

std::string clipboard_owner_caption()
{
    char caption[256] = "none";
    if (HWND owner = GetClipboardOwner())
        GetWindowTextA(owner, caption, sizeof caption);
    return caption;
}

// copied_and_run NAME COPIED EXPECTED: a whole run; gives its time.
ULONGLONG copied_and_run(const std::string& name, const std::string& copied, const std::string& expected)
{
    put_text(copied);
    brantivo_run run(name);
    if (!run.ended_within(run_limit_ms)) {
        fail(name + ": still running after " + std::to_string(run_limit_ms) + " ms");
        return 0;
    }
    std::printf("       %s: ended after %llu ms\n", name.c_str(), run.took_ms());
    expect_text(name + ": exit status", std::to_string(run.status()), "0");
    expect_text(name + ": nothing on standard error", run.errors(), "");
    expect_text(name + ": clipboard afterwards", clipboard_text(), expected);
    return run.took_ms();
}

void expect_at_least(const std::string& name, ULONGLONG took_ms, ULONGLONG least_ms)
{
    if (took_ms >= least_ms)
        pass(name);
    else
        fail(name + ": took " + std::to_string(took_ms) + " ms, less than " + std::to_string(least_ms) + " ms");
}

// The run shows its window for 2 s after a found id and 1 s without one. The
// bounds tell the two apart, whatever the start of a process costs.
void whole_runs()
{
    const ULONGLONG found = copied_and_run("advertisement data", ad_data, url);
    const ULONGLONG none = copied_and_run("text without the key", "just some text", "just some text");
    if (found == 0 || none == 0)
        return;
    expect_at_least("advertisement data: the run lasts 2 s", found, 2000);
    expect_at_least("text without the key: the run lasts 1 s", none, 1000);
    expect_at_least("text without the key: the run is a second shorter", found - std::min(found, none), 500);
}

void close_request()
{
    put_text(ad_data);
    brantivo_run run("close request");
    HWND window = run.window(run_limit_ms);
    if (!window) {
        fail("close request: the window never came");
        return;
    }
    close_window(window);
    if (run.ended_within(run_limit_ms)) {
        expect_text("close request: exit status", std::to_string(run.status()), "0");
        expect_within("close request: the run ends before its 2 s are over", run.took_ms(), 1999);
    } else {
        fail("close request: the program did not end");
    }
}

// An owner with delayed rendering that hands its text over only 30 s after
// the request stands for one that never does. Its silence counts as no text
// after a second, so the run ends as one without an id, and the clipboard
// stays the owner's; a close request ends the run at once.
void late_renderer()
{
    {
        const other_program owner = clipboard_owner("render 30000 text " + quoted(ad_data));
        brantivo_run run("late renderer");
        if (run.ended_within(10000)) {
            expect_text("late renderer: exit status", std::to_string(run.status()), "0");
            expect_text("late renderer: the clipboard is still the owner's", clipboard_owner_caption(),
                        "late renderer");
        } else {
            fail("late renderer: still running after 10000 ms");
        }
    }
    const other_program owner = clipboard_owner("render 30000 text " + quoted(ad_data));
    brantivo_run run("close while the owner renders");
    HWND window = run.window(run_limit_ms);
    if (!window) {
        fail("close while the owner renders: the window never came");
        return;
    }
    const ULONGLONG sent = GetTickCount64();
    close_window(window);
    if (run.ended_within(prompt_ms)) {
        std::printf("       close while the owner renders: ended %llu ms after the close\n", GetTickCount64() - sent);
        expect_text("close while the owner renders: exit status", std::to_string(run.status()), "0");
        expect_text("close while the owner renders: the clipboard is still the owner's", clipboard_owner_caption(),
                    "late renderer");
    } else {
        fail("close while the owner renders: still running " + std::to_string(prompt_ms) + " ms after the close");
    }
}

// A text over 512 MiB counts as no text, and stays on the clipboard. (Under
// wine each copy of it into or out of the clipboard takes a few seconds.)
void text_over_limit()
{
    {
        const other_program owner = clipboard_owner("put " + std::to_string((512u << 20) + 1), 60000);
    }
    const DWORD sequence = GetClipboardSequenceNumber();
    brantivo_run run("text over 512 MiB");
    if (!run.ended_within(run_limit_ms)) {
        fail("text over 512 MiB: still running after " + std::to_string(run_limit_ms) + " ms");
        return;
    }
    expect_text("text over 512 MiB: exit status", std::to_string(run.status()), "0");
    expect_text("text over 512 MiB: the clipboard is left as it was", std::to_string(GetClipboardSequenceNumber()),
                std::to_string(sequence));
}

// A clipboard that another program keeps open for the whole run: Brantivo
// treats it as empty after its retries, ends as a run without an id, and the
// text stays.
void locked_clipboard()
{
    put_text(ad_data);
    {
        // clipboard_check.exe's hold mode, as a clipboard manager holds it;
        // it lets go after 5 s, and is waited for here.
        const other_program holder(program_beside("clipboard_check.exe"), "hold 5000",
                                   "brantivo-clipboard-check-held", 10000);
        brantivo_run run("locked clipboard");
        if (!run.ended_within(run_limit_ms)) {
            fail("locked clipboard: still running after " + std::to_string(run_limit_ms) + " ms");
            return;
        }
        expect_text("locked clipboard: exit status", std::to_string(run.status()), "0");
        expect_at_least("locked clipboard: the run ends as one without an id, after 1 s", run.took_ms(), 1000);
        expect_within("locked clipboard: not as long as a found id's 2 s", run.took_ms(), 1999);
    }
    expect_text("locked clipboard: the text stays", clipboard_text(), ad_data);
}

// --version and --help answer at once on standard output, which a program of
// the Windows subsystem has only when it is redirected, as here.
void information(const std::string& version)
{
    {
        brantivo_run run("version", "--version");
        if (run.ended_within(run_limit_ms)) {
            expect_text("--version: exit status", std::to_string(run.status()), "0");
            expect_text("--version: output", run.output(), "brantivo " + version + "\n");
        } else {
            fail("--version: still running");
        }
    }
    brantivo_run run("help", "--help");
    if (run.ended_within(run_limit_ms)) {
        expect_text("--help: exit status", std::to_string(run.status()), "0");
        const std::string output = run.output();
        expect_text("--help: first line", output.substr(0, output.find('\n')), "Usage: brantivo [TOOLKIT OPTION]...");
    } else {
        fail("--help: still running");
    }
}

// A run whose window cannot be set up ends with status 1, says why in one
// line and leaves the clipboard as it was.
void failed_run(const std::string& name, const std::string& arguments)
{
    put_text(ad_data);
    brantivo_run run(name, arguments);
    if (!run.ended_within(run_limit_ms)) {
        fail(name + ": still running after " + std::to_string(run_limit_ms) + " ms");
        return;
    }
    expect_text(name + ": exit status", std::to_string(run.status()), "1");
    const std::string errors = run.errors();
    const auto lines = std::count(errors.begin(), errors.end(), '\n');
    expect_text(name + ": one line on standard error", std::to_string(lines) + (lines == 1 ? "" : ": " + errors), "1");
    expect_text(name + ": the copied text stays", clipboard_text(), ad_data);
}

} // namespace

//   brantivo_exe_check EXE VERSION        every case; VERSION is what
//                                         --version must name
//   brantivo_exe_check EXE whole-run      the two whole runs only (a found id,
//                                         none), for an installed copy
//   brantivo_exe_check EXE failed-run NAME [ARGUMENT...]
//                                         one run that cannot set its window
//                                         up, with these arguments
int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: %s EXE VERSION | EXE whole-run | EXE failed-run NAME [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    exe = arguments[0];
    if (arguments[1] == "whole-run") {
        whole_runs();
    } else if (arguments[1] == "failed-run" && arguments.size() >= 3) {
        std::string rest;
        for (std::size_t i = 3; i < arguments.size(); ++i)
            rest += (rest.empty() ? "" : " ") + arguments[i];
        failed_run(arguments[2], rest);
    } else {
        whole_runs();
        close_request();
        locked_clipboard();
        late_renderer();
        text_over_limit();
        information(arguments[1]);
        // A malformed option of the toolkit's is refused before anything is
        // done.
        failed_run("malformed option", "-display");
    }
    return finish();
}
