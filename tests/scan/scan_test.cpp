#include "scan.hpp"

#include "reference_scan.hpp"
#include "runtime_stub.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// The member name as advertisement debug data spells it: addocid": "
const std::string ad_key = "addocid\": \"";

struct scan_case {
    const char* what;
    std::string text;
    bool found;
    std::string ad_id;
    std::string key = ad_key;
};

const std::vector<scan_case> scan_cases = {
    {"single line", "{\"addocid\": \"dQw4w9WgXcQ\"}", true, "dQw4w9WgXcQ"},
    {"key on an earlier CRLF line than the last",
     "{\r\n  \"addocid\": \"dQw4w9WgXcQ\",\r\n  \"cpn\": \"J8pX2c4Hq1mZ0aLk\"\r\n}", true, "dQw4w9WgXcQ"},
    {"last byte a carriage return",
     "{\r\n  \"addocid\": \"dQw4w9WgXcQ\",\r\n  \"cpn\": \"J8pX2c4Hq1mZ0aLk\"\r\n}\r", false, ""},
    {"only a carriage return", "\r", false, ""},
    {"ending in CR LF: the last byte is LF", "\"addocid\": \"dQw4w9WgXcQ\"\r\n", true, "dQw4w9WgXcQ"},
    {"key on the line after the last carriage return", "x\r\r\"addocid\": \"dQw4w9WgXcQ\"", true, "dQw4w9WgXcQ"},
    {"fewer than 11 bytes after the key", "\"addocid\": \"dQw4", true, "dQw4"},
    {"key ends the text", "\"addocid\": \"", true, ""},
    {"text shorter than the key", "addocid", false, ""},
    {"first of two occurrences", "\"addocid\": \"AAAAAAAAAAA\" \"addocid\": \"BBBBBBBBBBB\"", true, "AAAAAAAAAAA"},
    {"any byte may precede the key", "xaddocid\": \"dQw4w9WgXcQ", true, "dQw4w9WgXcQ"},
    {"key in capitals, id keeps its case", "\"ADDOCID\": \"dQw4w9WgXcQ\"", true, "dQw4w9WgXcQ"},
    {"key in mixed case", "\"AdDocId\": \"dQw4w9WgXcQ\"", true, "dQw4w9WgXcQ"},
    {"no space after the colon", "\"addocid\":\"dQw4w9WgXcQ\"", false, ""},
    {"single quotes", "'addocid': 'dQw4w9WgXcQ'", false, ""},
    {"short id takes the closing quote and what follows", "{\"addocid\": \"abc\", \"cpn\": 1}", true, "abc\", \"cpn\""},
    {"a line end ends the id", "\"addocid\": \"abc\r\ndefghij", true, "abc"},
    {"a newline ends the id", "\"addocid\": \";touch /t\nrm -rf x", true, ";touch /t"},
    {"a tab ends the id", "\"addocid\": \"dQw4\tw9WgXcQ", true, "dQw4"},
    {"an escape ends the id", "\"addocid\": \"dQw4\x1b[2Jx", true, "dQw4"},
    {"DEL ends the id", "\"addocid\": \"dQw4\x7fw9WgXcQ", true, "dQw4"},
    {"a control byte first leaves the id empty", "\"addocid\": \"\x01dQw4w9WgXc", true, ""},
    {"spaces and bytes above 127 stay in the id", "\"addocid\": \"a b\xC3\xA9\x80\xFF" "cdef", true, "a b\xC3\xA9\x80\xFF" "cdef"},
    {"key split by a line end", "\"addocid\"\r\n: \"dQw4w9WgXcQ", false, ""},
    {"zero byte ends the id", "\"addocid\": \"abc\0defghijk\""s, true, "abc"},
    {"key after a zero byte is not seen", "x\0\"addocid\": \"dQw4w9WgXcQ\""s, false, ""},
    {"zero byte hides a final carriage return", "\"addocid\": \"dQw4w9WgXcQ\0\r"s, true, "dQw4w9WgXcQ"},
    {"empty text", "", false, ""},
    {"text starting with a zero byte", "\0\"addocid\": \"dQw4w9WgXcQ"s, false, ""},
    {"bytes above 127 match only themselves", "\xC9t\xC9", false, "", "\xE9t\xE9"},
    {"bytes above 127 match exactly", "x\xE9t\xE9y", true, "y", "\xE9t\xE9"},
    {"'{' is no lower-case '['", "x{y", false, "", "[y"},
    {"'`' is no lower-case '@'", "x`Y", false, "", "@y"},
    {"other key, other length", "abcXYZdefghijklmnop", true, "defghijklmn", "xyz"},
    {"one-byte key", "abc", true, "c", "B"},
    {"empty key takes the first 11 bytes", "dQw4w9WgXcQ-rest", true, "dQw4w9WgXcQ", ""},
    {"empty key, empty text", "", false, "", ""},
    {"key with a zero byte never matches", "a\0b"s, false, "", "a\0b"s},
};

TEST(scan_text, answers_the_table)
{
    for (const scan_case& c : scan_cases) {
        SCOPED_TRACE(c.what);
        const auto [found, ad_id] = scan_text(c.text, c.key);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(ad_id, c.ad_id);
    }
}

TEST(scan_text, matches_the_step_by_step_walk_on_the_table)
{
    for (const scan_case& c : scan_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(scan_text(c.text, c.key), reference_scan(c.text, c.key));
    }
}

// Short texts built from the pieces that steer the walk: line ends, quotes,
// the key's parts in either case, zero bytes and bytes above 127.
std::string random_text(std::mt19937& random, std::size_t max_pieces)
{
    static const std::vector<std::string> pieces = {
        "\r", "\n", "\r\n", "\"", "'", ": ", ":", " ", "addocid", "ADDOCID", "aDdOcId", "add", "ocid\": \"",
        "\": \"", "addocid\": \"", "AdDoCiD\": \"", "x", "Q", "\xE1", "\xC1", "\xE9", "@", "`", "[", "{",
        "\0"s, "\t", "\x1b", "\x7f", "dQw4w9WgXcQ"};
    std::string text;
    const std::size_t count = random() % (max_pieces + 1);
    for (std::size_t i = 0; i < count; ++i) {
        if (random() % 8 == 0)
            text += static_cast<char>(random() % 256);
        else
            text += pieces[random() % pieces.size()];
    }
    return text;
}

TEST(scan_text, matches_the_step_by_step_walk_on_random_texts)
{
    std::mt19937 random(20261214);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = random_text(random, 12);
        // Mostly the program's own key; now and then another, empty ones included.
        const std::string key = random() % 4 == 0 ? random_text(random, 2) : ad_key;
        const auto expected = reference_scan(text, key);
        const auto actual = scan_text(text, key);
        if (actual != expected) {
            ADD_FAILURE() << "text \"" << testing::PrintToString(text) << "\" key "
                          << testing::PrintToString(key) << ": got (" << actual.first << ", "
                          << testing::PrintToString(actual.second) << "), walk gives (" << expected.first
                          << ", " << testing::PrintToString(expected.second) << ")";
            return;
        }
    }
}

// The search tests eight positions at a time and breaks the text into chunks;
// the key must be found wherever it falls against those boundaries, and in
// either case, in a text long enough to have several chunks.
TEST(scan_text, finds_the_key_at_every_offset)
{
    const std::string id = "dQw4w9WgXcQ";
    std::string line = "{\"adFormat\": \"15_0_1\", \"adDocId\": 1, \"cpn\": \"J8pX2c4Hq1mZ0aLk\"}\r\n";
    std::string filler;
    while (filler.size() < 3 * 65536)
        filler += line;
    for (const std::size_t base : {std::size_t{0}, std::size_t{65536}, std::size_t{131072}, filler.size() - 40}) {
        for (std::size_t offset = 0; offset < 24; ++offset) {
            for (const std::string& key_form : {ad_key, "ADDOCID\": \""s}) {
                const std::size_t key_pos = base - std::min(base, std::size_t{12}) + offset;
                std::string text = filler;
                text.replace(key_pos, key_form.size() + id.size(), key_form + id);
                SCOPED_TRACE("key at byte " + std::to_string(key_pos) + ": " + key_form);
                const auto [found, ad_id] = scan_text(text, ad_key);
                EXPECT_TRUE(found);
                EXPECT_EQ(ad_id, id);
            }
        }
    }
}

// Single-precision positions stop being exact past 16,777,216 bytes; these do not.
TEST(scan_text, positions_stay_exact_in_texts_past_16_mib)
{
    std::string text(16'777'216 + 1001, 'x');
    const std::string id = "0123456789A";
    text.replace(text.size() - 31, ad_key.size() + id.size(), ad_key + id);
    const auto [found, ad_id] = scan_text(text, ad_key);
    EXPECT_TRUE(found);
    EXPECT_EQ(ad_id, id);
}

// A stop request reaches the run's thread through the event check, so a long
// search must keep making it.
TEST(scan_text, checks_for_events_during_a_long_search)
{
    const std::size_t mebibytes = 8;
    const std::string text(mebibytes << 20, 'x');
    stub_event_checks = 0;
    EXPECT_FALSE(scan_text(text, ad_key).first);
    EXPECT_GE(stub_event_checks, mebibytes);
}

TEST(scan, reads_the_clipboard_once_and_answers_for_that_text)
{
    // A clipboard that changes under the scan: reading it again would find
    // the second text's id, or nothing after the first text's last line.
    stub_clipboard_texts = {"a\r\nb\r\n\"addocid\": \"FirstIdText\"", "\"addocid\": \"SecondIdTex\"\r"};
    stub_clipboard_reads = 0;
    const auto [found, ad_id] = scan(ad_key);
    EXPECT_TRUE(found);
    EXPECT_EQ(ad_id, "FirstIdText");
    EXPECT_EQ(stub_clipboard_reads, 1u);
}

TEST(scan, finds_nothing_on_an_empty_clipboard)
{
    stub_clipboard_texts.clear();
    stub_clipboard_reads = 0;
    EXPECT_EQ(scan(ad_key), std::make_pair(false, ""s));
}

TEST(find_text, follows_its_rules_in_order)
{
    struct find_case {
        long long start;
        std::string text;
        std::string pattern;
        long long position;
    };
    const std::vector<find_case> cases = {
        {1, "", "", 0},                 // empty text, even for an empty pattern
        {0, "", "a", 0},
        {0, "abc", "", 0},              // start before the text with an empty pattern
        {-7, "abc", "", 0},
        {0, "abcb", "b", 2},            // start before the text otherwise becomes 1
        {-7, "abcb", "a", 1},
        {LLONG_MIN, "abc", "c", 3},
        {4, "abc", "", 0},              // start past the end
        {4, "abc", "c", 0},
        {LLONG_MAX, "abc", "c", 0},
        {1, "abc", "", 1},              // empty pattern: the start itself
        {3, "abc", "", 3},
        {2, "abc", "bcd", 0},           // pattern runs past the end
        {1, "ab", "abc", 0},
        {3, "abc", "c", 3},             // occurrence at or after the start
        {2, "abcabc", "bc", 2},
        {3, "abcabc", "bc", 5},
        {6, "abcabc", "bc", 0},
        {1, "abc", "B", 0},             // case matters
        {1, "a\0b"s, "b", 3},           // a zero byte is an ordinary byte
        {1, "\xE9\xC9", "\xC9", 2},
    };
    for (const find_case& c : cases) {
        EXPECT_EQ(find_text(c.start, c.text, c.pattern), c.position)
            << "find_text(" << c.start << ", " << testing::PrintToString(c.text) << ", "
            << testing::PrintToString(c.pattern) << ")";
    }
    EXPECT_EQ(find_text("abcabc", "ca"), 3);
    EXPECT_EQ(find_text("abc", ""), 1);
    EXPECT_EQ(find_text("", ""), 0);
}

TEST(mid_text, follows_its_rules_in_order)
{
    struct mid_case {
        std::string text;
        long long start;
        long long length;
        std::string result;
    };
    const std::vector<mid_case> cases = {
        {"abcdef", 0, 7, "abcdef"},      // start 0 with length n + 1: the whole text
        {"abcdef", 0, 3, "ab"},          // start before the text shortens the length
        {"abcdef", -2, 5, "ab"},
        {"abcdef", -2, 3, ""},
        {"abcdef", LLONG_MIN, LLONG_MAX, ""},
        {"abcdef", -1, LLONG_MAX, "abcdef"},
        {"abcdef", 3, 0, ""},            // length <= 0
        {"abcdef", 3, -1, ""},
        {"abcdef", 0, LLONG_MIN, ""},
        {"abcdef", 7, 1, ""},            // start past the end
        {"", 1, 1, ""},
        {"", 0, 1, ""},
        {"abcdef", 2, 3, "bcd"},         // within the text
        {"abcdef", 6, 1, "f"},
        {"abcdef", 5, 10, "ef"},         // clipped at the end
        {"abcdef", 1, LLONG_MAX, "abcdef"},
        {"a\0c"s, 2, 2, "\0c"s},
    };
    for (const mid_case& c : cases) {
        EXPECT_EQ(mid_text(c.text, c.start, c.length), c.result)
            << "mid_text(" << testing::PrintToString(c.text) << ", " << c.start << ", " << c.length << ")";
    }
}

TEST(upper, raises_a_to_z_only)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"abcxyz", "ABCXYZ"},
        {"AbC123", "ABC123"},
        {"`{@[", "`{@["},                      // the neighbours of a-z and A-Z
        {"\xE1\xE9\xFF\x80\xC1", "\xE1\xE9\xFF\x80\xC1"}, // bytes above 127
        {"a\0z"s, "A\0Z"s},
    };
    for (const auto& [text, result] : cases)
        EXPECT_EQ(upper(text), result) << testing::PrintToString(text);
}

} // namespace
