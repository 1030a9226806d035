// The log-record rule on a long-format dump of 100,000 records (about 10 MB): finding the
// headers and splitting into records, beside a plain memchr scan for the line ends of the
// same bytes (the yardstick) and the banner removal.
//   bench_logview [benchmark options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engines/logrecord/log_record.hpp"

namespace {

constexpr int kRecords = 100000;

// Writes one record per millisecond, deriving every field from i so that the text is the same each
// time. Record 61234 gets time 04:01:01.234, ids 8005 and 8004, level E and tag app.
std::string make_dump() {
  static const char* const kTags[] = {"lua", "app", "net", "test", "tcc"};
  static const char kLevels[] = "VDIWE";
  // The only banner in the dump, so removing banners means scanning the rest of the text without
  // finding another.
  std::string text = "--------- beginning of main\n";
  char head[128];
  for (int i = 0; i < kRecords; ++i) {
    std::snprintf(head, sizeof head, "[ 12-25 04:%02d:%02d.%03d  %5d:%5d %c/%-8s ]\n", i / 60000 % 60,
                  i / 1000 % 60, i % 1000, 8000 + i % 7, 8000 + i % 13, kLevels[i % 5], kTags[i / 5 % 5]);
    text += head;
    // The "[of]" puts brackets inside a message, where they must not be taken for a header. The
    // blank line closes the record.
    text += "record number " + std::to_string(i) + " with a message [of] ordinary length\n\n";
  }
  return text;
}

// Built on first use and shared by all the cases, so they work on identical bytes.
const std::string& dump() {
  static const std::string d = make_dump();
  return d;
}

void BM_MemchrLineEnds(benchmark::State& state) {
  const std::string& d = dump();
  for (auto _ : state) {
    size_t lines = 0;
    const char* p = d.data();
    const char* end = p + d.size();
    // The text ends in a newline, so after the last match p equals end; memchr then searches zero
    // bytes, returns null and stops the loop.
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
      ++lines;
      ++p;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

void BM_FindHeaders(benchmark::State& state) {
  const std::string& d = dump();
  for (auto _ : state) {
    auto heads = korvane::logrecord::find_headers(d);
    // Exactly one header per record is expected, so neither the banner nor the bracketed word may
    // count.
    if (heads.size() != kRecords) state.SkipWithError("wrong record count");
    benchmark::DoNotOptimize(heads.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

void BM_SplitRecords(benchmark::State& state) {
  const std::string& d = dump();
  for (auto _ : state) {
    auto recs = korvane::logrecord::split_records(d);
    benchmark::DoNotOptimize(recs.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

void BM_StripBanners(benchmark::State& state) {
  const std::string& d = dump();
  for (auto _ : state) {
    // The removal edits its argument, so each pass needs a new copy. The copying is part of the
    // measured time.
    std::string copy = d;
    korvane::logrecord::strip_banners_in_place(&copy);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

BENCHMARK(BM_MemchrLineEnds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripBanners)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
