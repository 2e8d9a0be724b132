/*
 * Times counting and decoding the characters of one long UTF-8 string, reported as bytes per
 * second. Both benchmarks read the same text, built on first use and kept for the whole run.
 */
#include "Files/Support/Support_UTF8.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {
// About 64 KiB of text mixing ASCII with two-, three- and four-byte characters.
const std::string& MixedText()
{
    static const std::string text = [] {
        std::string t;
        // Whole sentences are appended until 65,536 bytes are reached, so the text may run
        // slightly over but never ends inside a character.
        while (t.size() < 64 * 1024)
            t += "Grüße, 世界! 😀 €5 — naïve café; plain ASCII words follow here. ";
        return t;
    }();
    return text;
}

void BM_UTF8_Strlen(benchmark::State& state)
{
    const std::string& text = MixedText();
    for (auto _ : state)
        benchmark::DoNotOptimize(UTF8_Strlen(text.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_UTF8_Strlen);

void BM_UTF8_ExtractChar(benchmark::State& state)
{
    const std::string& text = MixedText();
    for (auto _ : state) {
        const char* p = text.c_str();
        uint32_t sum = 0;
        // The call moves p past the character it decodes, which ends the loop at the terminator.
        while (*p != '\0')
            sum += UTF8_ExtractChar(&p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_UTF8_ExtractChar);
} // namespace
