// The X11 clipboard against real peers (xclip, xsel) and small X clients that
// misbehave on purpose, all on a private display. The clipboard starts as a
// program starts it, once the display is up and before any test runs: its
// keeper is forked then, while the process has one thread.

// GoogleTest before Xlib, whose macros (None, Bool) would clash with it.
#include <gtest/gtest.h>

#include "clipboard.hpp"
#include "process_list.hpp"
#include "test_display.hpp"
#include "x_peers.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

[[maybe_unused]] const bool display_registered = (use_test_display_for_all_tests(), true);

class clipboard_environment : public testing::Environment {
public:
    void SetUp() override { start_clipboard_service(nullptr, window_system::x11); }
};
// Set up after the display's environment, which was registered first.
[[maybe_unused]] const bool clipboard_registered =
    (testing::AddGlobalTestEnvironment(new clipboard_environment), true);

const std::vector<std::string> xclip_in = {"xclip", "-selection", "clipboard", "-i"};
const std::vector<std::string> xsel_in = {"xsel", "--clipboard", "--input"};

std::vector<std::string> with(std::vector<std::string> command, std::initializer_list<std::string> more)
{
    command.insert(command.end(), more);
    return command;
}

std::vector<std::string> xclip_out(const std::string& target)
{
    return {"xclip", "-selection", "clipboard", "-o", "-t", target};
}

void put(const std::vector<std::string>& command, const std::string& text)
{
    ASSERT_TRUE(put_with_peer(command, text)) << command[0] << " did not take the clipboard with the text";
}

std::string paste(const std::vector<std::string>& command)
{
    const command_result result = run_command(command);
    EXPECT_TRUE(result.finished) << command[0] << " did not finish";
    return result.output;
}

std::string high_bytes()
{
    std::string text;
    for (int byte = 128; byte <= 255; ++byte)
        text += static_cast<char>(byte);
    return text;
}

std::string large_text()
{
    // 20 MB of printable bytes, none repeating in a short period, so a piece
    // lost, doubled or reordered in an INCR transfer shows.
    std::string text(20 << 20, ' ');
    std::mt19937 random(20);
    for (char& c : text)
        c = static_cast<char>('!' + random() % 94);
    return text;
}

struct writer_run {
    command_result result;
    pid_t keeper = 0;
    std::string read_before; // with --read-first
};

// The writer is a separate program so that it can exit while its keeper
// stays. Its output must close as soon as it exits: a keeper that held on to
// it would keep the reader (here, like a shell's $(...)) waiting.
writer_run run_writer(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), CLIPBOARD_WRITER);
    writer_run run;
    run.result = run_command(arguments, {}, true, 5s);
    const auto line_end = run.result.output.find('\n');
    if (line_end != std::string::npos) {
        run.keeper = std::stoi(run.result.output.substr(0, line_end));
        run.read_before = run.result.output.substr(line_end + 1);
    }
    return run;
}

// ---------------------------------------------------------------------------

TEST(ClipboardRead, TakesTheTextOtherProgramsPut)
{
    const struct {
        const char* what;
        std::vector<std::string> put_with;
        std::string put;
        std::string read;
    } cases[] = {
        {"UTF-8 with line ends", with(xclip_in, {"-t", "UTF8_STRING"}), "gr\xc3\xbc\xc3\x9f" "e\r\n\xe2\x82\xac 5",
         "gr\xc3\xbc\xc3\x9f" "e\r\n\xe2\x82\xac 5"},
        {"bytes 128 to 255 as STRING", with(xclip_in, {"-t", "STRING"}), high_bytes(), high_bytes()},
        {"a zero byte ends the text", with(xclip_in, {"-t", "UTF8_STRING"}), std::string("before\0after", 12),
         "before"},
        {"xsel", xsel_in, "\"addocid\": \"abcdefghijk\"", "\"addocid\": \"abcdefghijk\""},
        {"bytes 128 to 255 from xsel", xsel_in, high_bytes(), high_bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.put_with, c.put);
        EXPECT_EQ(read_clipboard_text(), c.read);
    }
}

TEST(ClipboardRead, AsksForStringWhenUtf8IsRefused)
{
    const fake_owner owner({{"STRING", "caf\xe9"}}, fake_owner::behaviour::answers);
    EXPECT_EQ(read_clipboard_text(), "caf\xe9");
}

std::unique_ptr<fake_owner> owner_offering(std::map<std::string, std::string> offers,
                                           fake_owner::behaviour how = fake_owner::behaviour::answers)
{
    return std::make_unique<fake_owner>(std::move(offers), how);
}

// "Grüße, Привет, 日本 €" as compound text: ISO 8859-1 at first, then
// Cyrillic (ISO 8859-5) in the right half, JIS X 0208 there, and a UTF-8
// segment.
const std::string compound_text = "Gr\xfc\xdf" "e, \x1b-L\xbf\xe0\xd8\xd2\xd5\xe2, \x1b$)B\xc6\xfc\xcb\xdc "
                                  "\x1b%G\xe2\x82\xac\x1b%@";
const std::string compound_text_in_utf8 = "Gr\xc3\xbc\xc3\x9f" "e, \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, "
                                          "\xe6\x97\xa5\xe6\x9c\xac \xe2\x82\xac";

std::string latin1_in_utf8(const std::string& latin1)
{
    std::string utf8;
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
            continue;
        }
        utf8 += static_cast<char>(0xc0 | byte >> 6);
        utf8 += static_cast<char>(0x80 | (byte & 0x3f));
    }
    return utf8;
}

// Owners that have no UTF8_STRING: xclip hands its text out under whatever
// target is asked for, in the type it was given; the others refuse every
// target they do not list in their TARGETS. The text comes in the system's
// encoding, UTF-8, whatever type it was offered in.
TEST(ClipboardRead, TakesTheTextOfEveryTextType)
{
    using how = fake_owner::behaviour;
    const std::string high_text = "\xa0 bytes 160 to 255 \xff";
    const std::string large_latin1 = std::string(20 << 20, 'a') + high_text;
    const struct {
        const char* what;
        std::function<std::unique_ptr<fake_owner>()> set_up;
        std::string read;
    } cases[] = {
        {"xclip: COMPOUND_TEXT, ISO 8859-1 throughout",
         [&] { put(with(xclip_in, {"-t", "COMPOUND_TEXT"}), high_text); return nullptr; }, latin1_in_utf8(high_text)},
        {"xclip: 20 MiB of COMPOUND_TEXT by INCR",
         [&] { put(with(xclip_in, {"-t", "COMPOUND_TEXT"}), large_latin1); return nullptr; },
         latin1_in_utf8(large_latin1)},
        {"xclip: text/plain;charset=utf-8",
         [] { put(with(xclip_in, {"-t", "text/plain;charset=utf-8"}), "gr\xc3\xbc\xc3\x9f" "e"); return nullptr; },
         "gr\xc3\xbc\xc3\x9f" "e"},
        {"xclip: TEXT", [] { put(with(xclip_in, {"-t", "TEXT"}), "as it is"); return nullptr; }, "as it is"},
        {"COMPOUND_TEXT alone, switching character sets",
         [] { return owner_offering({{"COMPOUND_TEXT", compound_text}}); }, compound_text_in_utf8},
        {"text/plain;charset=utf-8 alone",
         [] { return owner_offering({{"text/plain;charset=utf-8", "\xe2\x82\xac 5"}}); }, "\xe2\x82\xac 5"},
        {"TEXT alone, answered as COMPOUND_TEXT", [] { return owner_offering({{"TEXT", compound_text}}); },
         compound_text_in_utf8},
        {"COMPOUND_TEXT before TEXT and STRING",
         [] {
             return owner_offering({{"STRING", "as STRING"}, {"TEXT", "as TEXT"}, {"COMPOUND_TEXT", "as COMPOUND_TEXT"}});
         },
         "as COMPOUND_TEXT"},
        {"UTF-8 before any other",
         [] {
             return owner_offering({{"STRING", "as STRING"},
                                    {"COMPOUND_TEXT", "as COMPOUND_TEXT"},
                                    {"text/plain;charset=utf-8", "as UTF-8"}});
         },
         "as UTF-8"},
        {"targets among numbers that name no atom",
         [] { return owner_offering({{"COMPOUND_TEXT", "found"}}, how::lists_targets_among_no_atoms); }, "found"},
        {"STRING from an owner that refuses TARGETS",
         [] { return owner_offering({{"COMPOUND_TEXT", "unasked"}, {"STRING", "caf\xe9"}}, how::refuses_targets); },
         "caf\xe9"},
        {"STRING from an owner that lists its targets in a text",
         [] {
             return owner_offering({{"COMPOUND_TEXT", "unasked"}, {"STRING", "caf\xe9"}}, how::lists_targets_as_text);
         },
         "caf\xe9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto owner = c.set_up();
        const std::string read = read_clipboard_text();
        EXPECT_EQ(read.size(), c.read.size());
        EXPECT_TRUE(read == c.read) << "read: " << read.substr(0, 80);
    }
}

TEST(ClipboardRead, TakesALargeTextWhole)
{
    const std::string text = large_text();
    put(xclip_in, text);
    const std::string read = read_clipboard_text();
    EXPECT_EQ(read.size(), text.size());
    EXPECT_TRUE(read == text) << "the bytes differ";

    // A zero byte ends a text that comes in pieces as it ends a short one.
    const std::size_t zero_at = text.size() / 2 + 1;
    std::string with_zero = text;
    with_zero[zero_at] = '\0';
    put(xclip_in, with_zero);
    const std::string cut = read_clipboard_text();
    EXPECT_EQ(cut.size(), zero_at);
    EXPECT_TRUE(cut.compare(0, std::string::npos, text, 0, zero_at) == 0) << "the bytes differ";
}

long peak_resident_mib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

std::unique_ptr<fake_owner> owner_of(std::string text, fake_owner::behaviour how)
{
    return std::make_unique<fake_owner>(std::map<std::string, std::string>{{"UTF8_STRING", std::move(text)}}, how);
}

// Each case leaves the reader nothing to take; the read must come back empty,
// in time and with bounded memory, and the next read must work as before.
// Giving up takes a second of silence, two seconds of a drip, or 512 MiB of
// endless pieces; the limits here only catch a read that never ends.
TEST(ClipboardRead, GivesTheEmptyTextWhenNoTextComes)
{
    using how = fake_owner::behaviour;
    const struct {
        const char* what;
        std::function<std::unique_ptr<fake_owner>()> set_up;
        std::chrono::seconds limit = 3s;
    } cases[] = {
        {"no owner", [] { clear_clipboard(); return nullptr; }},
        {"an image and no text",
         [] {
             put(with(xclip_in, {"-t", "image/png"}), "\x89PNG\r\n\x1a\n");
             return nullptr;
         }},
        {"an owner that never answers",
         [] { return std::make_unique<fake_owner>(std::map<std::string, std::string>{{"UTF8_STRING", "unsent"}},
                                                  how::stays_silent); }},
        {"an INCR transfer that stalls", [] { return owner_of("cut short", how::stalls_mid_transfer); }},
        {"an answer in a property that is no atom", [] { return owner_of("unseen", how::names_no_atom); }},
        {"text in 32-bit items", [] { return owner_of("abcdefgh", how::answers_in_wrong_format); }},
        {"an INCR transfer that drips a byte at a time", [] { return owner_of("drip", how::drips); }, 5s},
        {"an INCR transfer that never ends", [] { return owner_of("endless", how::sends_endless_pieces); }, 60s},
        {"a list of two million targets",
         [] { return owner_offering({{"COMPOUND_TEXT", "unlisted"}}, how::lists_two_million_targets); }},
        {"an owner that answers TARGETS, then nothing",
         [] { return owner_offering({{"COMPOUND_TEXT", "unsent"}}, how::answers_only_targets); }},
        {"COMPOUND_TEXT of over 4 MiB that switches character sets",
         [] { return owner_offering({{"COMPOUND_TEXT", std::string(5 << 20, 'a') + compound_text}}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto owner = c.set_up();
        const auto start = steady::now();
        EXPECT_EQ(read_clipboard_text(), "");
        EXPECT_LT(steady::now() - start, c.limit) << "the read hung";
        EXPECT_LT(peak_resident_mib(), 1300) << "the read held more than the text's limit";

        put(xclip_in, "the next text");
        EXPECT_EQ(read_clipboard_text(), "the next text");
    }
}

// An owner that ends while it is asked, or in the middle of a long text,
// sends nothing more: the read gives up as soon as the owner's window is
// gone, never with the part that came, instead of waiting out a second of
// silence. The limit only catches that wait.
TEST(ClipboardRead, GivesUpAtOnceOnAnOwnerThatHasGone)
{
    using how = fake_owner::behaviour;
    for (const how vanishing : {how::vanishes_when_asked, how::vanishes_mid_transfer}) {
        SCOPED_TRACE(vanishing == how::vanishes_when_asked ? "when asked" : "in the middle of a transfer");
        const auto owner = owner_of("\"addocid\": \"abcdefghijk\" and more", vanishing);
        const auto start = steady::now();
        EXPECT_EQ(read_clipboard_text(), "");
        EXPECT_LT(steady::now() - start, 700ms) << "the read waited out the owner's silence";

        put(xclip_in, "the next text");
        EXPECT_EQ(read_clipboard_text(), "the next text");
    }
}

// The clipboard changes hands while it is read: the owner that was asked
// first hands it on and ends. The read follows the clipboard to its next
// owner; it does not give up on the first one's end, which would leave the
// next one answering a window that is gone.
TEST(ClipboardRead, FollowsTheClipboardToItsNextOwner)
{
    std::unique_ptr<fake_owner> next;
    {
        const fake_owner first({{"COMPOUND_TEXT", "the text before"}}, fake_owner::behaviour::hands_on_when_asked, [&] {
            next = owner_offering({{"COMPOUND_TEXT", "the text after"}});
        });
        EXPECT_EQ(read_clipboard_text(), "the text after");
    }
    EXPECT_EQ(read_clipboard_text(), "the text after");
}

TEST(ClipboardRead, TakesNoLateAnswerForTheNextOne)
{
    const fake_owner late({{"UTF8_STRING", "too late"}}, fake_owner::behaviour::answers_late);
    EXPECT_EQ(read_clipboard_text(), "");
    // Past the time the late answer comes back.
    std::this_thread::sleep_for(1200ms);
    put(xclip_in, "the next text");
    EXPECT_EQ(read_clipboard_text(), "the next text");
}

// ---------------------------------------------------------------------------

// The targets the clipboard's owner lists.
std::vector<std::string> offered_targets()
{
    x_requestor requestor;
    const Atom answer = requestor.atom("ANSWER");
    std::vector<std::string> offered;
    if (requestor.convert(requestor.atom("TARGETS"), answer) == answer) {
        for (const long atom : requestor.read(answer).items)
            offered.push_back(requestor.atom_name(static_cast<Atom>(atom)));
    }
    return offered;
}

bool offers(const std::vector<std::string>& targets, const char* target)
{
    return std::find(targets.begin(), targets.end(), target) != targets.end();
}

// STRING is ISO 8859-1: a reader that asks for it gets the text converted,
// and one that does not fit there is not offered as STRING at all.
TEST(ClipboardWrite, OtherProgramsReadTheText)
{
    const struct {
        const char* what;
        std::string written;
        std::string read;
        std::optional<std::string> as_string; // nothing: STRING neither listed nor given
    } texts[] = {
        {"a watch-page URL", "https://www.youtube.com/watch?v=abcdefghijk", "https://www.youtube.com/watch?v=abcdefghijk",
         "https://www.youtube.com/watch?v=abcdefghijk"},
        {"Latin-1 letters in UTF-8", "caf\u00e9 \u00e0 1\u00bd \u00b0C, \u00ff", "caf\u00e9 \u00e0 1\u00bd \u00b0C, \u00ff",
         "caf\xe9 \xe0 1\xbd \xb0" "C, \xff"},
        {"letters beyond Latin-1", "Gr\u00fc\u00dfe, \u041c\u043e\u0441\u043a\u0432\u0430 \u20ac",
         "Gr\u00fc\u00dfe, \u041c\u043e\u0441\u043a\u0432\u0430 \u20ac", std::nullopt},
        {"bytes 128 to 255, no UTF-8", high_bytes(), high_bytes(), std::nullopt},
        {"a zero byte ends the text", std::string("before\0after", 12), "before", "before"},
    };
    const struct {
        const char* what;
        std::function<std::string()> read;
    } readers[] = {
        // First, right after the write: it returns once the keeper owns the
        // clipboard, so no earlier owner can answer.
        {"read_clipboard_text", [] { return read_clipboard_text(); }},
        {"xclip UTF8_STRING", [] { return paste(xclip_out("UTF8_STRING")); }},
        {"xclip TEXT", [] { return paste(xclip_out("TEXT")); }},
        {"xsel", [] { return paste({"xsel", "--clipboard", "--output"}); }},
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.what);
        ASSERT_TRUE(write_clipboard_text(text.written));
        for (const auto& reader : readers) {
            SCOPED_TRACE(reader.what);
            EXPECT_EQ(reader.read(), text.read);
        }
        EXPECT_EQ(offers(offered_targets(), "STRING"), text.as_string.has_value());
        // xclip writes out what it gets, and nothing for a refusal.
        EXPECT_EQ(paste(xclip_out("STRING")), text.as_string.value_or(""));
        x_requestor requestor;
        const Atom answer = requestor.atom("ANSWER");
        const Atom string = requestor.convert(requestor.atom("STRING"), answer);
        if (text.as_string) {
            ASSERT_EQ(string, answer) << "STRING refused";
            const auto contents = requestor.read(answer);
            EXPECT_EQ(requestor.atom_name(contents.type), "STRING");
            EXPECT_EQ(contents.bytes, *text.as_string);
        } else {
            EXPECT_EQ(string, static_cast<Atom>(None)) << "STRING given for a text that does not fit it";
        }
    }
}

TEST(ClipboardWrite, AnswersAsAnIcccmOwner)
{
    ASSERT_TRUE(write_clipboard_text("owned"));
    x_requestor requestor;
    const Atom utf8 = requestor.atom("UTF8_STRING");
    const Atom image = requestor.atom("image/png");
    const Atom answer = requestor.atom("ANSWER");

    const std::vector<std::string> offered = offered_targets();
    for (const char* target : {"TARGETS", "UTF8_STRING", "STRING", "TEXT", "TIMESTAMP", "MULTIPLE"})
        EXPECT_TRUE(offers(offered, target)) << target << " not offered";

    ASSERT_EQ(requestor.convert(requestor.atom("TIMESTAMP"), answer), answer);
    const auto timestamp = requestor.read(answer);
    EXPECT_EQ(requestor.atom_name(timestamp.type), "INTEGER");
    ASSERT_EQ(timestamp.items.size(), 1u);
    EXPECT_NE(timestamp.items[0], 0) << "owned since CurrentTime";

    EXPECT_EQ(requestor.convert(image, answer), static_cast<Atom>(None)) << "a target we do not have";

    // A client from before ICCCM 2.0 names no property: the answer goes into
    // the property named like the target.
    ASSERT_EQ(requestor.convert(utf8, None), utf8);
    EXPECT_EQ(requestor.read(utf8).bytes, "owned");

    // MULTIPLE: each pair converted on its own, a refused pair marked None.
    const Atom pairs = requestor.atom("PAIRS"), first = requestor.atom("FIRST"), second = requestor.atom("SECOND");
    requestor.write_atoms(pairs, requestor.atom("ATOM_PAIR"), {utf8, first, image, second});
    ASSERT_EQ(requestor.convert(requestor.atom("MULTIPLE"), pairs), pairs);
    EXPECT_EQ(requestor.read(first).bytes, "owned");
    const std::vector<long> expected = {static_cast<long>(utf8), static_cast<long>(first), static_cast<long>(image),
                                        None};
    EXPECT_EQ(requestor.read(pairs).items, expected);
}

TEST(ClipboardWrite, SendsALargeTextWhole)
{
    const std::string text = large_text();
    ASSERT_TRUE(write_clipboard_text(text));
    const std::string by_xclip = paste(xclip_out("UTF8_STRING"));
    EXPECT_EQ(by_xclip.size(), text.size());
    EXPECT_TRUE(by_xclip == text) << "xclip's copy differs";
    const std::string by_us = read_clipboard_text();
    EXPECT_EQ(by_us.size(), text.size());
    EXPECT_TRUE(by_us == text) << "our own copy differs";
}

TEST(ClipboardWrite, TextOutlivesTheWritingProgramUntilTheClipboardChanges)
{
    const writer_run writer = run_writer({"https://www.youtube.com/watch?v=keptkeptkep"});
    ASSERT_TRUE(writer.result.finished) << "the writer's output stayed open";
    ASSERT_EQ(writer.result.status, 0);
    ASSERT_GT(writer.keeper, 0);

    EXPECT_EQ(paste(xclip_out("UTF8_STRING")), "https://www.youtube.com/watch?v=keptkeptkep");
    EXPECT_FALSE(process_gone(writer.keeper));

    put(xclip_in, "someone else's");
    EXPECT_TRUE(eventually([&] { return process_gone(writer.keeper); }, 3s)) << "the keeper lingers";
    EXPECT_EQ(paste(xclip_out("UTF8_STRING")), "someone else's");
}

TEST(ClipboardWrite, SecondRunReadsTheFirstRunsTextThenReplacesIt)
{
    const writer_run first = run_writer({"first run"});
    ASSERT_TRUE(first.result.finished);
    ASSERT_GT(first.keeper, 0);

    const writer_run second = run_writer({"--read-first", "second run"});
    ASSERT_TRUE(second.result.finished);
    EXPECT_EQ(second.read_before, "first run");
    EXPECT_TRUE(eventually([&] { return process_gone(first.keeper); }, 3s)) << "the first keeper lingers";
    EXPECT_FALSE(process_gone(second.keeper));
    EXPECT_EQ(paste(xclip_out("UTF8_STRING")), "second run");
}

TEST(ClipboardWrite, FailedWriteLeavesTheClipboardAsItWas)
{
    put(xclip_in, "the user's text");
    // The writer's keeper cannot reach any display, so it never gets to own
    // the clipboard; the text already there must survive that.
    const writer_run writer = run_writer({"--display", ":4093", "new text"});
    EXPECT_TRUE(writer.result.finished);
    EXPECT_EQ(writer.result.status, 1) << "the failed write was reported as done";
    EXPECT_EQ(paste(xclip_out("UTF8_STRING")), "the user's text");
}

// A manager asked to save the text takes it over, and the keeper, no longer
// needed, ends. One that answers SAVE_TARGETS but keeps nothing would take
// the text with the keeper if the keeper left, so the keeper stays.
TEST(ClipboardWrite, HandsTheTextToAClipboardManagerAndStaysWhenItKeptNothing)
{
    const struct {
        const char* what;
        bool manager_keeps_copy;
        const char* text;
    } cases[] = {
        {"a manager that keeps a copy", true, "saved by the manager"},
        {"a manager that keeps nothing", false, "kept by the keeper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fake_manager manager(c.manager_keeps_copy);
        const writer_run writer = run_writer({c.text});
        ASSERT_TRUE(writer.result.finished);
        ASSERT_GT(writer.keeper, 0);

        EXPECT_TRUE(eventually([&] { return manager.saved(); }, 3s)) << "the keeper never asked the manager";
        if (c.manager_keeps_copy) {
            EXPECT_TRUE(eventually([&] { return process_gone(writer.keeper); }, 3s)) << "the keeper stays";
        } else {
            std::this_thread::sleep_for(300ms);
            EXPECT_FALSE(process_gone(writer.keeper)) << "the keeper left the text with nobody";
        }
        EXPECT_EQ(paste(xclip_out("UTF8_STRING")), c.text);
    }
}

// The keeper, forked by this process when its clipboard started: the child
// that runs this program (the others are the display's server and the peers).
pid_t keeper_of_this_process()
{
    const auto program = std::filesystem::read_symlink("/proc/self/exe");
    for (const pid_t child : children_of(getpid())) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", unreadable) == program)
            return child;
    }
    return 0;
}

// The test display's server, a child of this process.
pid_t display_server()
{
    for (const pid_t child : children_of(getpid())) {
        std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "Xvfb")
            return child;
    }
    return 0;
}

// A server that stops for a moment while the keeper takes the clipboard: the
// answer the write gives must be what the clipboard then holds, the new text
// or else the user's, never the new text after a failed write (which
// Brantivo reports with the low tone). Stopped before the write, the server
// gives no time stamp in time. Stopped between the time stamp and the
// claim's confirmation (the keeper is held while the server answers the
// first and stopped before the second), it has the claim, and carries it out
// when it goes on. Stopped before a new writer starts, it holds up its
// keeper's connection, and the keeper comes to the text after the writer
// has given up on it.
TEST(ClipboardWrite, AServerStoppedForAMomentLeavesTheAnswerTrue)
{
    const pid_t server = display_server();
    ASSERT_GT(server, 0);
    ASSERT_TRUE(write_clipboard_text("connects the keeper"));
    const pid_t keeper = keeper_of_this_process();
    ASSERT_GT(keeper, 0);
    const std::string url = "https://www.youtube.com/watch?v=stoppedXvfb";
    enum class stopped { before_the_write, after_the_time_stamp, before_a_new_writer };
    const struct {
        const char* what;
        stopped when;
    } cases[] = {
        {"the server stopped for 1.2 s from before the write", stopped::before_the_write},
        {"the server stopped for 1.2 s after its time stamp", stopped::after_the_time_stamp},
        {"the server stopped for 1.2 s from before a new writer", stopped::before_a_new_writer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(xclip_in, "the user's text");
        kill(server, SIGSTOP);
        std::thread moments([&] {
            if (c.when == stopped::after_the_time_stamp) {
                std::this_thread::sleep_for(300ms);
                kill(keeper, SIGSTOP);
                kill(server, SIGCONT);
                std::this_thread::sleep_for(100ms); // the server has sent its time stamp by now
                kill(server, SIGSTOP);
                kill(keeper, SIGCONT);
            }
            std::this_thread::sleep_for(1200ms);
            kill(server, SIGCONT);
        });
        const auto began = steady::now();
        const bool written = c.when == stopped::before_a_new_writer ? run_writer({url}).result.status == 0
                                                                     : write_clipboard_text(url);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - began);
        moments.join();
        const std::string after = paste(xclip_out("UTF8_STRING"));
        EXPECT_EQ(after, written ? url : "the user's text") << "the write said " << (written ? "done" : "failed");
        std::printf("%s: the write %s after %lld ms; the clipboard holds '%s'\n", c.what,
                    written ? "succeeded" : "failed", static_cast<long long>(took.count()), after.c_str());
    }
}

// How much address space a process has mapped.
rlim_t mapped_bytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) == 0)
            return static_cast<rlim_t>(std::stoul(line.substr(7))) << 10;
    }
    return 0;
}

// A keeper that has no memory for a new text (its address space is limited
// here, as a memory-limited session may) refuses it, and stays: it goes on
// serving the text it has, and takes the next one.
TEST(ClipboardWrite, KeeperWithoutMemoryForATextKeepsTheOneItHas)
{
    ASSERT_TRUE(write_clipboard_text("the text before"));
    const pid_t keeper = keeper_of_this_process();
    ASSERT_GT(keeper, 0);
    const rlim_t room = mapped_bytes(keeper) + (rlim_t{32} << 20);
    const rlimit limit{room, room};
    ASSERT_EQ(prlimit(keeper, RLIMIT_AS, &limit, nullptr), 0);

    EXPECT_FALSE(write_clipboard_text(std::string(std::size_t{64} << 20, 'x')));
    EXPECT_FALSE(process_gone(keeper));
    EXPECT_EQ(paste(xclip_out("UTF8_STRING")), "the text before");
    EXPECT_TRUE(write_clipboard_text("the text after"));
    EXPECT_EQ(paste(xclip_out("UTF8_STRING")), "the text after");
}

// Requests the keeper must not obey: a SelectionClear that the server did not
// send (any client can send one), and a MULTIPLE request too large to carry
// out. The text stays, and the keeper goes on serving.
TEST(ClipboardWrite, KeeperWithstandsHostileRequestors)
{
    const writer_run writer = run_writer({"still here"});
    ASSERT_TRUE(writer.result.finished);
    ASSERT_GT(writer.keeper, 0);

    x_requestor requestor;
    {
        SCOPED_TRACE("a synthetic SelectionClear");
        Display* display = XOpenDisplay(nullptr);
        XEvent clear{};
        clear.xselectionclear.type = SelectionClear;
        clear.xselectionclear.window = clipboard_owner();
        clear.xselectionclear.selection = XInternAtom(display, "CLIPBOARD", False);
        clear.xselectionclear.time = CurrentTime;
        XSendEvent(display, clear.xselectionclear.window, False, NoEventMask, &clear);
        XCloseDisplay(display);
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(process_gone(writer.keeper));
        EXPECT_EQ(paste(xclip_out("UTF8_STRING")), "still here");
    }
    {
        SCOPED_TRACE("a MULTIPLE request of a million pairs");
        const Atom pairs_property = requestor.atom("BRANTIVO_TEST_PAIRS");
        const std::vector<Atom> pairs(2'000'000, requestor.atom("UTF8_STRING"));
        requestor.write_atoms(pairs_property, requestor.atom("ATOM_PAIR"), pairs);
        const auto asked = steady::now();
        EXPECT_EQ(requestor.convert(requestor.atom("MULTIPLE"), pairs_property), Atom(None));
        std::printf("MULTIPLE of a million pairs refused after %lld ms\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - asked).count()));
        EXPECT_FALSE(process_gone(writer.keeper));
        EXPECT_EQ(paste(xclip_out("UTF8_STRING")), "still here");
    }
}

} // namespace
