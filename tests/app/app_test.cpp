// Brantivo from end to end: a real clipboard peer, the real program, the
// real sound output captured to a file.
#include "child_process.hpp"
#include "command.hpp"
#include "heard_tone.hpp"
#include "sound_capture.hpp"
#include "test_display.hpp"
#include "x_observer.hpp"

#include <gtest/gtest.h>

// After GoogleTest: Xlib defines None as a macro.
#include "x_peers.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// Registered before GoogleTest's main runs the tests.
const bool private_display = (use_test_display_for_all_tests(), true);

// The program under test: this build's, or the one BRANTIVO_UNDER_TEST names
// (make test-arm64 runs the arm64 build's under emulation).
const std::string brantivo_exe = [] {
    const char* named = std::getenv("BRANTIVO_UNDER_TEST");
    return std::string(named && *named ? named : BRANTIVO_EXE);
}();

std::string read_text(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void put_clipboard(const std::string& text)
{
    ASSERT_TRUE(put_with_peer({"xclip", "-selection", "clipboard", "-i"}, text)) << "xclip did not take the text";
}

// The clipboard's text as xclip reads it; the empty text when there is none,
// as after an owner that went away (xclip then says so with status 1).
std::string clipboard()
{
    const command_result xclip = run_command({"xclip", "-selection", "clipboard", "-o"});
    EXPECT_TRUE(xclip.finished) << "xclip -o did not finish";
    return xclip.output;
}

// A run still going after this is a hang: it is killed, and its status is
// -1.
constexpr auto run_limit = 20s;

struct finished_run {
    int status = -1; // -1: still running after run_limit
    long peak_resident_mib = 0;
    double seconds = 0;
    clock_type::time_point started_at; // just before the program was started
    clock_type::time_point ended_at;
    std::string clipboard_after;
    std::string output; // what it wrote on standard output
    std::string errors; // what it wrote on standard error
    heard_tone tone;    // not heard when nothing was captured
    bool sound_device_opened = false; // OpenAL Soft made its capture file
};

class brantivo_run : public testing::Test {
protected:
    void SetUp() override
    {
        work = fs::temp_directory_path() / ("brantivo-app-test-" + std::to_string(getpid()));
        fs::create_directories(work);
        capture_sound_to((work / "sound.wav").string());
    }
    void TearDown() override { fs::remove_all(work); }

    // Runs `command` (Brantivo by default) over `text`; `during` runs while
    // it is up, and is given the moment just before it was started.
    using while_running = std::function<void(clock_type::time_point started)>;
    finished_run run_over(const std::string& text, const while_running& during = {},
                          const std::vector<std::string>& command = {brantivo_exe})
    {
        put_clipboard(text);
        EXPECT_EQ(clipboard(), text.substr(0, text.find('\0'))) << "xclip did not take the text";
        return run_brantivo(during, command);
    }

    // Runs `command` over whatever the clipboard holds, with the descriptors
    // in `closed` closed.
    finished_run run_brantivo(const while_running& during = {},
                              const std::vector<std::string>& command = {brantivo_exe},
                              const std::vector<int>& closed = {})
    {
        finished_run result;
        const auto start = clock_type::now();
        result.started_at = start;
        child_process brantivo(command, {.output = child_stream::in_file(work / "output.txt"),
                                         .errors = child_stream::in_file(work / "errors.txt"),
                                         .closed = closed});
        if (during)
            during(start);
        result.status = brantivo.wait_for_exit(run_limit).value_or(-1);
        result.ended_at = clock_type::now();
        result.peak_resident_mib = brantivo.peak_resident_kib() / 1024;
        result.seconds = std::chrono::duration<double>(result.ended_at - start).count();
        result.clipboard_after = clipboard();
        result.output = read_text(work / "output.txt");
        result.errors = read_text(work / "errors.txt");
        result.sound_device_opened = fs::is_regular_file(work / "sound.wav");
        // A run closed before it played anything may leave the capture
        // unfinished: nothing was heard then.
        try {
            if (fs::is_regular_file(work / "sound.wav"))
                result.tone = find_tone(read_wav((work / "sound.wav").string()));
        } catch (const std::runtime_error&) {
            result.tone = {};
        }
        fs::remove(work / "sound.wav");
        return result;
    }

    fs::path work;
};

const std::string ad_data = "{\r\n  \"adFormat\": \"15_0_1\",\r\n  \"addocid\": \"dQw4w9WgXcQ\",\r\n"
                            "  \"cpn\": \"J8pX2c4Hq1mZ0aLk\"\r\n}";
const std::string watch_url = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";

// A run that found the id: it ended with status 0, left the watch URL on the
// clipboard (read after Brantivo has exited) and played the high tone.
void expect_the_url_and_the_high_tone(const finished_run& run)
{
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.clipboard_after, watch_url);
    EXPECT_TRUE(run.tone.heard) << "no tone";
    EXPECT_NEAR(run.tone.frequency_hz, 1000, 10);
}

TEST_F(brantivo_run, advertisement_data_gives_the_watch_url_and_the_high_tone)
{
    const finished_run run = run_over(ad_data);
    expect_the_url_and_the_high_tone(run);
    EXPECT_NEAR(run.tone.duration_ms(), 54, 3);
    EXPECT_GE(run.seconds, 1.9);
    EXPECT_LT(run.seconds, 5.0) << "a two-second run that hangs";
}

// Advertisement data from owners without UTF8_STRING: xclip, which hands
// its text out under any target in the type it was given, and owners that
// offer one other text type alone, found in their TARGETS.
TEST_F(brantivo_run, advertisement_data_under_other_text_types_gives_the_watch_url)
{
    for (const char* type : {"COMPOUND_TEXT", "TEXT", "text/plain;charset=utf-8"}) {
        for (const bool by_xclip : {true, false}) {
            SCOPED_TRACE(std::string(type) + (by_xclip ? " from xclip" : " alone"));
            std::unique_ptr<fake_owner> owner;
            if (by_xclip)
                ASSERT_TRUE(put_with_peer({"xclip", "-selection", "clipboard", "-i", "-t", type}, ad_data));
            else
                owner = std::make_unique<fake_owner>(std::map<std::string, std::string>{{type, ad_data}},
                                                     fake_owner::behaviour::answers);
            expect_the_url_and_the_high_tone(run_brantivo());
        }
    }
}

// Texts that leave the clipboard as it was, with the low tone, about one
// second after the start.
TEST_F(brantivo_run, texts_without_an_id_stay_on_the_clipboard_with_the_low_tone)
{
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no key", "Meeting notes: ship the release on Friday."},
        {"the key ends the text", "{\"addocid\": \""},
        {"the text ends in a carriage return", ad_data + "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const finished_run run = run_over(c.text);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.clipboard_after, c.text);
        ASSERT_TRUE(run.tone.heard);
        EXPECT_NEAR(run.tone.frequency_hz, 44, 1);
        EXPECT_NEAR(run.tone.duration_ms(), 91, 4);
        EXPECT_GE(run.seconds, 0.9);
        EXPECT_LT(run.seconds, 4.0);
    }
}

// Sends Brantivo's window a close request, as its close button does, as soon
// as the window is there; returns when it was sent, or nothing when no window
// came within 5 s.
clock_type::time_point close_window_once_shown()
{
    x_observer x;
    const x_observer::window_id window = x.wait_for_window(5s, "Brantivo");
    if (window == 0)
        return {};
    const auto sent = clock_type::now();
    x.send_close_request(window);
    return sent;
}

long long milliseconds(clock_type::duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// Once the URL is on the clipboard the run is in its tone and its 2 s wait,
// and the URL got there after the last read that did not see it began: a run
// whose wait is not cut short ends no sooner than 2 s after that. A close
// request sent within the wait's first half second shows the cut when the run
// ends before then, which leaves the end 1.5 s also on a loaded machine; there
// the window may come too late for that, and the run is tried again.

TEST_F(brantivo_run, a_close_request_during_the_wait_ends_at_once_and_keeps_the_url)
{
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        clock_type::time_point url_not_yet_at;
        clock_type::time_point sent;
        const finished_run run = run_over(ad_data, [&](clock_type::time_point started) {
            url_not_yet_at = started;
            for (;;) {
                const auto asked = clock_type::now();
                if (clipboard().rfind("https://", 0) == 0)
                    break;
                url_not_yet_at = asked;
                if (asked - started > 5s)
                    return;
                std::this_thread::sleep_for(10ms);
            }
            // The run's thread may get there before the window exists.
            sent = close_window_once_shown();
        });
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.clipboard_after, watch_url);
        ASSERT_NE(sent, clock_type::time_point{}) << "the URL or the window never came";
        if (sent - url_not_yet_at > 500ms)
            continue;
        EXPECT_LT(run.ended_at - url_not_yet_at, 2s)
            << "the close request did not cut the wait short: sent " << milliseconds(sent - url_not_yet_at)
            << " ms into the wait, the run ended " << milliseconds(run.ended_at - sent) << " ms later";
        return;
    }
    FAIL() << "the window never came within half a second of the URL";
}

// A unix socket that takes connections and never answers: connections
// complete in its backlog, and nobody reads them.
class silent_server {
public:
    explicit silent_server(const fs::path& path)
    {
        socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.string().copy(address.sun_path, sizeof address.sun_path - 1);
        if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || listen(socket_, 16) != 0)
            throw std::runtime_error("cannot listen on " + path.string());
    }
    ~silent_server() { close(socket_); }
    silent_server(const silent_server&) = delete;
    silent_server& operator=(const silent_server&) = delete;

private:
    int socket_ = -1;
};

// Sets environment variables for one case and puts them back after it.
class scoped_environment {
public:
    void set(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr, old ? old : ""});
        setenv(name, value.c_str(), 1);
    }
    ~scoped_environment()
    {
        for (auto entry = saved_.rbegin(); entry != saved_.rend(); ++entry) {
            if (entry->was_set)
                setenv(entry->name, entry->value.c_str(), 1);
            else
                unsetenv(entry->name);
        }
    }

private:
    struct saved {
        const char* name;
        bool was_set;
        std::string value;
    };
    std::vector<saved> saved_;
};

// A sound system that cannot play, or is stuck, costs neither the URL nor the
// end: the run goes on silent, ends on time with status 0, and says nothing
// about it on standard error. The sound thread meets the stuck system once the
// clipboard work is over, while the run plays its tone and waits.
TEST_F(brantivo_run, a_stuck_or_missing_sound_system_holds_up_neither_the_url_nor_the_end)
{
    const silent_server stuck_server(work / "pulse-socket");
    ASSERT_EQ(mkfifo((work / "unread-fifo").c_str(), 0600), 0);
    std::ofstream(work / "fifo.conf") << "[wave]\nfile = " << (work / "unread-fifo").string() << "\n";
    std::ofstream(work / "empty.conf") << "";

    const struct {
        const char* what;
        const char* drivers;
        std::string config;
    } cases[] = {
        {"a sound server that takes the connection and never answers", "pulse", (work / "empty.conf").string()},
        {"a wave output that is a FIFO nobody reads", "wave", (work / "fifo.conf").string()},
        {"no sound device: ALSA finds no card", "alsa", (work / "empty.conf").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scoped_environment environment;
        environment.set("ALSOFT_DRIVERS", c.drivers);
        environment.set("ALSOFT_CONF", c.config);
        environment.set("PULSE_SERVER", "unix:" + (work / "pulse-socket").string());
        // Nothing from the user's own sound configuration.
        environment.set("HOME", work.string());
        environment.set("XDG_CONFIG_HOME", work.string());
        double url_after_seconds = -1;
        const finished_run run = run_over(ad_data, [&](clock_type::time_point launched) {
            while (clock_type::now() - launched < 5s) {
                if (clipboard() == watch_url) {
                    url_after_seconds = std::chrono::duration<double>(clock_type::now() - launched).count();
                    return;
                }
                std::this_thread::sleep_for(5ms);
            }
        });
        EXPECT_GE(url_after_seconds, 0) << "the URL never came while Brantivo ran";
        EXPECT_LT(url_after_seconds, 1.0);
        EXPECT_EQ(run.status, 0) << "-1: still running after 20 s";
        EXPECT_EQ(run.clipboard_after, watch_url);
        EXPECT_LT(run.seconds, 5.0) << "a two-second run that hangs";
        EXPECT_EQ(run.errors, "");
        EXPECT_FALSE(run.tone.heard);
    }
}

// The clipboard belongs to the display the window is on, also when the
// toolkit's -display option names another display than DISPLAY does, and
// when an option that takes a value swallows a -display as its value (the
// toolkit then stays on DISPLAY's display, and so does the clipboard).
TEST_F(brantivo_run, the_display_option_names_the_clipboards_display_too)
{
    const std::string display = std::getenv("DISPLAY");
    const std::vector<std::vector<std::string>> commands{
        {"env", "DISPLAY=:4093", brantivo_exe, "-display", display}, // no server on :4093
        {brantivo_exe, "-geometry", "-display", ":4093"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[1] + " " + command[2]);
        expect_the_url_and_the_high_tone(run_over(ad_data, nullptr, command));
    }
}

// How many connections to an X server process `pid` holds: its sockets that
// are the peers of the server's ends of connections on an X11-unix socket, as
// `ss -xa` lists them (local address, then the peer's inode in the eighth
// column).
int x_connections_of(pid_t pid)
{
    std::set<std::string> sockets;
    std::error_code error;
    for (const auto& descriptor : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(descriptor.path(), error).string();
        if (target.starts_with("socket:[") && target.ends_with("]"))
            sockets.insert(target.substr(8, target.size() - 9));
    }
    const command_result listing = run_command({"ss", "-xa"});
    EXPECT_TRUE(listing.finished && listing.status == 0) << "ss -xa failed";
    int count = 0;
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        const std::vector<std::string> column{std::istream_iterator<std::string>(words), {}};
        if (column.size() >= 8 && column[4].find("X11-unix") != std::string::npos && sockets.contains(column[7]))
            ++count;
    }
    return count;
}

// The start opens the X display once, checks it for the window's needs, and
// the clipboard's reads take that connection over; the toolkit's window has
// one of its own. A third would be a connection opened beside the first,
// which stays open unused.
TEST_F(brantivo_run, the_clipboard_reads_on_the_connection_the_start_opened)
{
    put_clipboard(ad_data);
    child_process brantivo({brantivo_exe});
    {
        // The window comes up once the link is written, after the read.
        x_observer x;
        EXPECT_NE(x.wait_for_window(3s, "Brantivo"), 0u);
        EXPECT_EQ(x_connections_of(brantivo.pid()), 2);
    }
    EXPECT_EQ(brantivo.wait_for_exit(run_limit), 0);
    EXPECT_EQ(clipboard(), watch_url);
}

// An authority file with one cookie that any display accepts, as xauth
// writes them: each field is a big-endian length and its bytes.
std::string cookie_file(const fs::path& path)
{
    std::string entry;
    auto field = [&entry](const std::string& bytes) {
        entry += static_cast<char>(bytes.size() >> 8);
        entry += static_cast<char>(bytes.size() & 0xFF);
        entry += bytes;
    };
    entry += "\xFF\xFF"; // any address family
    field("");       // any address
    field("");       // any display number
    field("MIT-MAGIC-COOKIE-1");
    field("0123456789abcdef");
    std::ofstream(path, std::ios::binary) << entry;
    return path.string();
}

// A run whose window cannot be set up ends with status 1, says why in one
// line, and leaves the clipboard as it was: the user's text still there.
// What the display or the command line lacks is found before the clipboard
// work, so nothing of Brantivo's takes the clipboard: the owner stays the
// program that copied. A window that fails only after the link was written
// (-indirect on a server that offers no indirect OpenGL) has the user's text
// put back; a text too large to be kept for that is not replaced before the
// window is up, and so is never replaced then.
TEST_F(brantivo_run, a_run_whose_window_cannot_be_set_up_changes_nothing)
{
    const std::string cookies = cookie_file(work / "cookies");
    const std::string no_cookies = (work / "no-cookies").string();
    std::ofstream{no_cookies};
    const std::string large_ad_data = std::string(2 << 20, ' ') + ad_data;
    enum class found { before_the_clipboard_work, after_the_write, before_the_write };
    const struct {
        const char* what;
        std::vector<std::string> server_options; // empty: the suite's own display
        std::vector<std::string> command;
        const char* why; // in the one line
        found when;
        const std::string& text;
    } cases[] = {
        {"a server without OpenGL", {"-extension", "GLX"}, {brantivo_exe}, "no GLX extension",
         found::before_the_clipboard_work, ad_data},
        {"an 8-bit screen", {"-screen", "0", "640x480x8"}, {brantivo_exe}, "no GLX extension",
         found::before_the_clipboard_work, ad_data},
        {"a server that refuses the connection", {"-auth", cookies},
         {"env", "XAUTHORITY=" + no_cookies, brantivo_exe}, "Authorization required",
         found::before_the_clipboard_work, ad_data},
        {"no display named", {}, {"env", "-u", "DISPLAY", brantivo_exe}, "DISPLAY is not set",
         found::before_the_clipboard_work, ad_data},
        {"-display naming no server", {}, {brantivo_exe, "-display", ":4093"}, "':4093'",
         found::before_the_clipboard_work, ad_data},
        {"-display without a name", {}, {brantivo_exe, "-display"}, "followed by display name",
         found::before_the_clipboard_work, ad_data},
        {"-direct with -indirect", {}, {brantivo_exe, "-direct", "-indirect"}, "ambiguity",
         found::before_the_clipboard_work, ad_data},
        {"-indirect without indirect OpenGL", {}, {brantivo_exe, "-indirect"}, "context", found::after_the_write,
         ad_data},
        {"-indirect without indirect OpenGL, 2 MiB of text", {}, {brantivo_exe, "-indirect"}, "context",
         found::before_the_write, large_ad_data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scoped_environment environment;
        std::unique_ptr<test_display> display;
        if (!c.server_options.empty()) {
            display = std::make_unique<test_display>(c.server_options);
            environment.set("DISPLAY", display->name());
            environment.set("XAUTHORITY", cookies);
        }
        put_clipboard(c.text);
        const Window copier = clipboard_owner();
        const finished_run run = run_brantivo(nullptr, c.command);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_TRUE(run.errors.ends_with("\n")) << run.errors;
        EXPECT_NE(run.errors.find(c.why), std::string::npos) << run.errors;
        EXPECT_TRUE(run.clipboard_after == c.text) << "the clipboard holds " << run.clipboard_after.size()
                                                   << " bytes: " << run.clipboard_after.substr(0, 80);
        if (c.when == found::after_the_write)
            continue;
        EXPECT_EQ(clipboard_owner(), copier) << "the clipboard changed hands";
        if (c.when == found::before_the_clipboard_work) {
            EXPECT_FALSE(run.sound_device_opened);
            EXPECT_LT(run.seconds, 0.5);
        }
    }
}

// The user's text that a failed window had put back is the keeper's: a
// reader that asks for STRING (ISO 8859-1) gets it in Latin-1 where it fits
// there, and is refused where it does not, while UTF-8 readers get it as it
// was copied.
TEST_F(brantivo_run, a_text_put_back_reaches_string_readers_in_latin1)
{
    const struct {
        const char* what;
        std::string text;
        std::optional<std::string> as_string; // nothing: STRING refused
    } cases[] = {
        {"Latin-1 letters", "Caf\u00e9 \u00bd " + ad_data, "Caf\xe9 \xbd " + ad_data},
        {"letters beyond Latin-1", "\u041a\u0430\u0444\u0435 \u20ac " + ad_data, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const finished_run run = run_over(c.text, {}, {brantivo_exe, "-indirect"});
        ASSERT_EQ(run.status, 1) << run.errors;
        EXPECT_TRUE(run.clipboard_after == c.text) << "the clipboard holds " << run.clipboard_after.substr(0, 80);
        const command_result string = run_command({"xclip", "-selection", "clipboard", "-o", "-t", "STRING"});
        ASSERT_TRUE(string.finished);
        EXPECT_EQ(string.status == 0, c.as_string.has_value()) << "xclip's status: " << string.status;
        EXPECT_TRUE(string.output == c.as_string.value_or("")) << "STRING gave " << string.output.substr(0, 20);
    }
}

// Clipboard owners that never hand over a text: each run must end as one
// without a key, with the low tone, the owner's clipboard left alone and
// memory bounded. The limits only catch a run that never ends.
TEST_F(brantivo_run, hostile_clipboard_owners_read_as_no_text)
{
    using how = fake_owner::behaviour;
    const struct {
        const char* what;
        how behaviour;
        double limit_seconds;
    } cases[] = {
        {"an answer in a property that is no atom", how::names_no_atom, 5},
        {"text in 32-bit items", how::answers_in_wrong_format, 5},
        {"a byte every 0.9 s", how::drips, 8},
        {"pieces that never end", how::sends_endless_pieces, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fake_owner owner({{"UTF8_STRING", ad_data}, {"STRING", ad_data}}, c.behaviour);
        const Window owner_before = clipboard_owner();
        const finished_run run = run_brantivo();
        EXPECT_EQ(run.status, 0);
        EXPECT_LT(run.seconds, c.limit_seconds) << "the run hung on its owner";
        EXPECT_LT(run.peak_resident_mib, 1500) << "the read held more than the text's limit";
        EXPECT_EQ(clipboard_owner(), owner_before) << "the owner's clipboard was taken";
        ASSERT_TRUE(run.tone.heard);
        EXPECT_NEAR(run.tone.frequency_hz, 44, 1);
        std::printf("%s: %.2f s, peak %ld MiB\n", c.what, run.seconds, run.peak_resident_mib);
    }
}

// The owner of a long text is killed while it sends it, slowly enough that
// the kill comes in the middle, once its first piece, which holds the key,
// has gone out. The run notices that the owner has gone and ends as one
// without a key at once: with the low tone, a second after the kill, where
// waiting out the owner's silence first took two; never with the part that
// came. Nothing of Brantivo's takes the clipboard. The limit only catches
// that wait.
TEST_F(brantivo_run, an_owner_killed_in_the_middle_of_a_text_reads_as_no_text_at_once)
{
    owner_process owner({{"UTF8_STRING", ad_data + std::string(4 << 20, ' ')}}, fake_owner::behaviour::sends_slowly);
    bool in_the_middle = false;
    clock_type::time_point killed_at;
    const finished_run run = run_brantivo([&](clock_type::time_point) {
        in_the_middle = owner.wait_for_first_piece(5s);
        owner.kill_now();
        killed_at = clock_type::now();
    });
    ASSERT_TRUE(in_the_middle) << "the transfer never began";
    EXPECT_EQ(run.status, 0);
    EXPECT_LT(run.ended_at - killed_at, 1600ms) << "the run waited out the owner's silence";
    EXPECT_EQ(clipboard_owner(), Window{None}) << "something took the clipboard";
    ASSERT_TRUE(run.tone.heard);
    EXPECT_NEAR(run.tone.frequency_hz, 44, 1);
    std::printf("owner killed %lld ms after the start; the run ended %lld ms later\n",
                milliseconds(killed_at - run.started_at), milliseconds(run.ended_at - killed_at));
}

// A read that runs out of memory: under a limit of address space, as in a
// memory-limited session or container, an owner whose INCR pieces never end
// uses up the memory there is, possibly before the text reaches its own
// limit. The run must end as one without a key, never abort. The limit is
// set in Brantivo's process alone, by prlimit, which execs it. Most of what a
// normal run maps is Mesa's software OpenGL, which makes do with less under a
// limit: 1 GiB leaves a normal run as it is and less room than the text's
// limit; 1.5 GiB is the case as users met it.
TEST_F(brantivo_run, a_read_that_runs_out_of_memory_reads_as_no_text)
{
    using how = fake_owner::behaviour;
    const struct {
        const char* what;
        long limit_mib;
        how behaviour;
        bool gives_the_url;
    } cases[] = {
        {"1 GiB, advertisement data", 1024, how::answers, true},
        {"1 GiB, pieces that never end", 1024, how::sends_endless_pieces, false},
        {"1.5 GiB, pieces that never end", 1536, how::sends_endless_pieces, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fake_owner owner({{"UTF8_STRING", ad_data}, {"STRING", ad_data}}, c.behaviour);
        const Window owner_before = clipboard_owner();
        const finished_run run =
            run_brantivo(nullptr, {"prlimit", "--as=" + std::to_string(c.limit_mib << 20), "--", brantivo_exe});
        EXPECT_EQ(run.status, 0) << "134: aborted";
        EXPECT_LT(run.seconds, 60) << "the run hung on its owner";
        ASSERT_TRUE(run.tone.heard);
        if (c.gives_the_url) {
            EXPECT_EQ(run.clipboard_after, watch_url);
            EXPECT_NEAR(run.tone.frequency_hz, 1000, 10);
        } else {
            EXPECT_EQ(clipboard_owner(), owner_before) << "the owner's clipboard was taken";
            EXPECT_NEAR(run.tone.frequency_hz, 44, 1);
        }
        std::printf("%s: status %d, %.2f s, peak %ld MiB resident\n", c.what, run.status, run.seconds,
                    run.peak_resident_mib);
    }
}

// A close request reaches a run that is still reading from an owner that
// drips its text. The read gives up on the drip 2 s after it began, so a run
// whose end waits for the read ends no sooner than 2 s after its start. A
// close request sent within the run's first 1.2 s shows that the end did not
// wait when the run ends before then; on a loaded machine the window may come
// too late for that, and the run is tried again.
TEST_F(brantivo_run, a_close_request_ends_a_run_waiting_for_the_clipboard)
{
    const fake_owner owner({{"UTF8_STRING", ad_data}}, fake_owner::behaviour::drips);
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        clock_type::time_point sent;
        const finished_run run = run_brantivo([&](clock_type::time_point) { sent = close_window_once_shown(); });
        EXPECT_EQ(run.status, 0);
        EXPECT_FALSE(run.tone.heard);
        ASSERT_NE(sent, clock_type::time_point{}) << "the window never came";
        if (sent - run.started_at > 1200ms)
            continue;
        EXPECT_LT(run.ended_at - run.started_at, 2s) << "the end waited for the owner";
        std::printf("close request to exit during the read: %lld ms\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(run.ended_at - sent).count()));
        return;
    }
    FAIL() << "the window never came within 1.2 s of the start";
}

// Started without standard descriptors and with libraries that log freely:
// no log line may land in a socket that took a free descriptor's number.
TEST_F(brantivo_run, closed_standard_descriptors_lose_nothing)
{
    const struct {
        const char* what;
        std::vector<int> closed;
    } cases[] = {
        {"standard error closed", {2}},
        {"all three closed", {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put_clipboard(ad_data);
        expect_the_url_and_the_high_tone(
            run_brantivo(nullptr, {"env", "LIBGL_DEBUG=verbose", "ALSOFT_LOGLEVEL=3", brantivo_exe}, c.closed));
    }
}

// The display goes away while the run waits: the run ends in order with the
// status for a lost display, never with a signal or another status.
TEST_F(brantivo_run, a_lost_display_ends_the_run_with_status_3)
{
    const struct {
        const char* what;
        bool kill_server; // otherwise only Brantivo's connection is killed, as xkill does
    } cases[] = {
        {"the X server ends", true},
        {"the window is killed", false},
    };
    const std::string suite_display = std::getenv("DISPLAY");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto own_display = std::make_unique<test_display>();
        put_clipboard(ad_data);
        child_process brantivo({brantivo_exe}, {.errors = child_stream::in_file(work / "errors.txt")});
        {
            x_observer x;
            const x_observer::window_id window = x.wait_for_window(3s, "Brantivo");
            EXPECT_NE(window, 0u);
            if (window != 0 && !c.kill_server)
                x.kill_client(window);
        }
        if (c.kill_server)
            own_display.reset();
        const auto start = clock_type::now();
        EXPECT_EQ(brantivo.wait_for_exit(run_limit), 3);
        EXPECT_LT(clock_type::now() - start, 3s);
        own_display.reset();
        setenv("DISPLAY", suite_display.c_str(), 1);
    }
}

// --help and --version are answered before anything starts: no window (they
// work without a display), no sound device, no clipboard keeper.
TEST_F(brantivo_run, help_and_version_print_on_standard_output_and_touch_nothing)
{
    const struct {
        const char* what;
        std::vector<std::string> command;
        const char* first_line;
    } cases[] = {
        {"--version", {"env", "-u", "DISPLAY", brantivo_exe, "--version"}, "brantivo " BRANTIVO_VERSION},
        {"--help", {"env", "-u", "DISPLAY", brantivo_exe, "--help"}, "Usage: brantivo [TOOLKIT OPTION]..."},
        {"--version with a display", {brantivo_exe, "--version"}, "brantivo " BRANTIVO_VERSION},
        {"--help after toolkit options", {brantivo_exe, "-iconic", "-geometry", "+5+5", "--help"},
         "Usage: brantivo [TOOLKIT OPTION]..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const finished_run run = run_over(ad_data, nullptr, c.command);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output.substr(0, run.output.find('\n')), c.first_line);
        EXPECT_TRUE(run.output.ends_with("\n"));
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.clipboard_after, ad_data.substr(0, ad_data.find('\0')));
        EXPECT_FALSE(run.sound_device_opened);
        EXPECT_LT(run.seconds, 0.5);
    }
}

TEST_F(brantivo_run, the_help_names_the_options_and_exit_statuses)
{
    const finished_run run = run_over(ad_data, nullptr, {brantivo_exe, "--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* option : {"-display", "-geometry", "-iconic", "-direct", "-indirect", "-gldebug", "-sync",
                               "--help", "--version"})
        EXPECT_NE(run.output.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    for (const char* status : {"\n  0  ", "\n  1  ", "\n  3  ", "\n  5  "})
        EXPECT_NE(run.output.find(status), std::string::npos) << status;
}

// Only the exact words count, and not as the value of a toolkit option.
TEST_F(brantivo_run, other_arguments_go_to_the_toolkit_as_before)
{
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {"-geometry without a value", {"-geometry"}, 1},
        {"--version as the name of a display", {"-display", "--version"}, 1},
        {"--help as a geometry", {"-geometry", "--help"}, 0},
        {"a word like --version", {"--version=2"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> command{brantivo_exe};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const finished_run run = run_over(ad_data, nullptr, command);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, "");
        if (c.status == 1) {
            EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
            EXPECT_EQ(run.clipboard_after, ad_data);
        } else {
            EXPECT_EQ(run.clipboard_after, watch_url);
            EXPECT_TRUE(run.sound_device_opened);
            EXPECT_NEAR(run.tone.frequency_hz, 1000, 10);
        }
    }
}

} // namespace
