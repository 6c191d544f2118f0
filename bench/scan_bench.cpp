// The id scan's throughput on advertisement debug data: CRLF lines of
// JSON-style members with the key on the last line but one, so the whole text
// is searched. Beside it, a memchr pass over the same bytes (the floor any
// search pays to read them), and the step-by-step walk that reads the text
// afresh at every step, on texts small enough for it to finish: its cost grows
// with the number of lines times the length of the text.

#include "scan.hpp"

#include "../tests/scan/reference_scan.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>

namespace {

const std::string ad_key = "addocid\": \"";

// Debug lines of about 100 bytes, with near misses of the key in them (other
// members ending in "docid", quotes and ": " everywhere), and the key itself
// just before the closing line.
std::string make_ad_text(std::size_t size)
{
    const std::string lines[] = {
        "  \"adFormat\": \"15_0_1\", \"adVideoId\": \"J8pX2c4Hq1m\", \"adDocId\": 0, \"cpn\": \"Z0aLkq\",\r\n",
        "  \"debug_videoId\": \"aQ9Zc1mE0pS\", \"docid\": \"n/a\", \"lact\": 2194, \"vct\": \"12.840\",\r\n",
        "  \"AdPlaybackState\": \"PLAYING\", \"ADDOC\": \"x\", \"fmt\": \"137\", \"bh\": \"12.31 s\",\r\n",
    };
    std::string text = "{\r\n";
    for (std::size_t i = 0; text.size() < size; ++i)
        text += lines[i % 3];
    text += "  \"addocid\": \"dQw4w9WgXcQ\",\r\n}";
    return text;
}

const std::string& ad_text(std::size_t size)
{
    static std::map<std::size_t, std::string> texts;
    auto [entry, made] = texts.try_emplace(size);
    if (made)
        entry->second = make_ad_text(size);
    return entry->second;
}

void scan_text_throughput(benchmark::State& state)
{
    const std::string& text = ad_text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto result = scan_text(text, ad_key);
        benchmark::DoNotOptimize(result);
    }
    if (scan_text(text, ad_key) != std::make_pair(true, std::string("dQw4w9WgXcQ")))
        state.SkipWithError("the key was not found");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void memchr_floor(benchmark::State& state)
{
    const std::string& text = ad_text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const void* zero = std::memchr(text.data(), '\0', text.size());
        benchmark::DoNotOptimize(zero);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void step_by_step_walk(benchmark::State& state)
{
    const std::string& text = ad_text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto result = reference_scan(text, ad_key);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(scan_text_throughput)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(memchr_floor)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(scan_text_throughput)->Arg(200 << 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(step_by_step_walk)->Arg(200 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
