// Re-indenting speed on a 20 MiB script made of the repository's Lua sources repeated, beside
// a plain copy of the same bytes (the yardstick), and through the console module's format.
//   bench_reindent [REPO_ROOT] [benchmark options]
// Prints Google Benchmark's table, then one summary line per case in MB/s (the median of the
// repetitions when there are several) and how many times faster the plain copy is. The
// shell driver asks for interleaved repetitions, so that a busy machine slows all cases alike.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engines/reindent/reindenter.hpp"
#include "luax/registry.hpp"

namespace {

namespace fs = std::filesystem;

constexpr size_t kTextSize = 20u << 20;

std::string g_root = KORVANE_SHARE_DIR "/../..";
std::string g_text;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The file's text followed by a line of braces that brings the depth back to where it was,
// so that every file (and every repetition of them) starts at depth 0, as when files are
// formatted one by one. Without it the depth left by one repetition adds to the next, and the
// output grows to many times the input in indentation alone.
std::string balanced(std::string text) {
  int64_t weight = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    weight += korvane::reindent::line_weight(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  int64_t braces = weight / korvane::reindent::kIndentUnit;
  text += '\n';
  if (braces != 0) text += std::string(static_cast<size_t>(braces < 0 ? -braces : braces),
                                       braces > 0 ? '}' : '{') + "\n";
  return text;
}

// The repository's Lua sources (tests/, share/ and bench/), each balanced, concatenated and
// repeated to kTextSize.
std::string make_text() {
  std::vector<fs::path> files;
  for (const char* sub : {"tests", "share", "bench"}) {
    std::error_code ec;
    fs::path top = fs::path(g_root) / sub;
    if (!fs::is_directory(top, ec)) continue;
    for (const auto& e : fs::recursive_directory_iterator(top, ec))
      if (e.is_regular_file() && e.path().extension() == ".lua") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  std::string unit;
  for (const fs::path& p : files) unit += balanced(read_all(p));
  if (unit.empty()) unit = "function f()\nif a then return 1 end\nend\n";
  std::fprintf(stderr, "source: %zu Lua files, %zu bytes, repeated to %zu bytes\n",
               files.size(), unit.size(), kTextSize);
  std::string text;
  text.reserve(kTextSize + unit.size());
  while (text.size() < kTextSize) text += unit;
  text.resize(kTextSize);
  std::string out;
  korvane::reindent::reindent(text, &out);
  std::fprintf(stderr, "formatted: %zu bytes (%.2f times the text)\n", out.size(),
               static_cast<double>(out.size()) / static_cast<double>(text.size()));
  return text;
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(g_text.size()));
}

void BM_Memcpy(benchmark::State& state) {
  std::string out(g_text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), g_text.data(), g_text.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

void BM_Reindent(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    korvane::Status st = korvane::reindent::reindent(g_text, &out);
    if (!st.ok()) state.SkipWithError(st.message().c_str());
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state);
}

// console.format from Lua: the text is copied into and out of the interpreter, and the
// elapsed-time message goes to a print that discards it.
void BM_ConsoleFormat(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  korvane::luax::install_builtins(L);
  luaL_dostring(L, "print = function() end; fmt = require('console').format");
  lua_pushlstring(L, g_text.data(), g_text.size());
  int text = lua_gettop(L);
  for (auto _ : state) {
    lua_getglobal(L, "fmt");
    lua_pushvalue(L, text);
    lua_call(L, 1, 1);
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
  }
  lua_close(L);
  set_bytes(state);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reindent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsoleFormat)->Unit(benchmark::kMillisecond);

// The console table, then the figures side by side.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end()) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      std::string name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate || rates_.count(name) == 0)
        rates_[name] = it->second.value / 1e6;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double copy = rates_.count("BM_Memcpy") ? rates_["BM_Memcpy"] : 0;
    std::printf("\n%-18s %10s %14s\n", "case", "MB/s", "copy is x times");
    for (const auto& [name, rate] : rates_)
      std::printf("%-18s %10.1f %14.1f\n", name.c_str(), rate, rate > 0 ? copy / rate : 0.0);
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && argv[1][0] != '-') {
    g_root = argv[1];
    std::copy(argv + 2, argv + argc, argv + 1);
    --argc;
  }
  benchmark::Initialize(&argc, argv);
  g_text = make_text();
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
