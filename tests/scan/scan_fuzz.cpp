// Compares the scan with the step-by-step walk on whatever libFuzzer makes.
// The first input byte picks the key: mostly the program's own, otherwise the
// input up to its first 0xFF byte is the key and the rest the text.

#include "reference_scan.hpp"
#include "scan.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The walk copies the text for every carriage return; longer inputs only
    // slow the fuzzer down without reaching new paths.
    if (size > 4096)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string_view key = "addocid\": \"";
    std::string_view text = input;
    if (data[0] % 4 == 0) {
        const std::size_t split = input.find('\xFF');
        key = input.substr(0, split);
        text = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    }

    const auto expected = reference_scan(text, key);
    const auto actual = scan_text(text, key);
    if (actual != expected) {
        std::fprintf(stderr, "scan_text gives (%d, %zu bytes), the walk (%d, %zu bytes)\n", actual.first,
                     actual.second.size(), expected.first, expected.second.size());
        std::abort();
    }
    return 0;
}
