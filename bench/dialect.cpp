// Load time of a 1 MiB script written in the dialect and of the same program in stock Lua
// (the same units, repeated as often):
// the stock compiler on the stock text (the yardstick), the host's loader on the stock text
// (which must cost nothing more) and on the dialect text (the stock compiler's failed
// attempt, translation, compilation and the names turned back in the compiled chunk), plus
// the dialect with ASCII names only (no names to turn back), the translation alone and the
// compilation of its output alone.
//   bench_dialect [REPETITIONS]
// Cases are interleaved in every repetition, so a busy machine slows them alike; the
// figures are medians.
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engines/dialect/translator.hpp"
#include "host/chunk_loader.hpp"

namespace {

constexpr size_t kTextSize = 1u << 20;

// One unit of the program, in both forms; repeated until the text holds kTextSize bytes.
constexpr char kDialectUnit[] = R"(do
  local 计数 = 0
  local 表 = {名称 = "x", 值 = 1}
  function 表:加(数) self.值 = self.值 + 数; return self end
  for 索引 = 1, 10 do
    if 索引 % 2 == 0 && 索引 != 4 then continue end
    switch 索引 % 3
    case 0 计数 = 计数 + 1
    case 1, 2 计数 = 计数 + 2
    default 计数 = 0
    end
    表:加(索引)
  end
  local 平方 = lambda 数: 数 * 数
  结果 = !(计数 > 100) || 平方(计数)
end
)";

// The same with ASCII names: the dialect's syntax without names to turn back.
constexpr char kAsciiDialectUnit[] = R"(do
  local count = 0
  local tbl = {name = "x", value = 1}
  function tbl:add(n) self.value = self.value + n; return self end
  for i = 1, 10 do
    if i % 2 == 0 && i != 4 then continue end
    switch i % 3
    case 0 count = count + 1
    case 1, 2 count = count + 2
    default count = 0
    end
    tbl:add(i)
  end
  local square = lambda n: n * n
  result = !(count > 100) || square(count)
end
)";

constexpr char kStockUnit[] = R"(do
  local count = 0
  local tbl = {name = "x", value = 1}
  function tbl:add(n) self.value = self.value + n; return self end
  for i = 1, 10 do
    if i % 2 == 0 and i ~= 4 then goto continue end
    local sw = i % 3
    if sw == 0 then count = count + 1
    elseif sw == 1 or sw == 2 then count = count + 2
    else count = 0 end
    tbl:add(i)
    ::continue::
  end
  local square = function(n) return n * n end
  result = not (count > 100) or square(count)
end
)";

std::string repeat(const char* unit, size_t times) {
  std::string s;
  for (size_t i = 0; i < times; ++i) s += unit;
  return s;
}

double millis(const std::function<void()>& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  // the dialect script fills 1 MiB; the other two hold the same program
  size_t units = (kTextSize + sizeof kDialectUnit - 2) / (sizeof kDialectUnit - 1);
  std::string dialect = repeat(kDialectUnit, units), stock = repeat(kStockUnit, units);
  std::string ascii = repeat(kAsciiDialectUnit, units);
  std::string translated = korvane::dialect::translate(dialect, "dialect").text;
  lua_State* L = luaL_newstate();
  auto check = [&](int rc) {
    if (rc != LUA_OK) {
      std::fprintf(stderr, "load failed: %s\n", lua_tostring(L, -1));
      std::exit(1);
    }
    lua_settop(L, 0);
  };
  struct Case {
    const char* name;
    std::function<void()> run;
    std::vector<double> ms;
  };
  std::vector<Case> cases = {
      {"stock compiler, stock text", [&] {
         check(luaL_loadbufferx(L, stock.data(), stock.size(), "=stock", nullptr));
       }, {}},
      {"host loader, stock text", [&] {
         check(korvane::host::load_chunk(L, stock, "=stock", nullptr));
       }, {}},
      {"host loader, dialect text", [&] {
         check(korvane::host::load_chunk(L, dialect, "=dialect", nullptr));
       }, {}},
      {"host loader, ASCII dialect", [&] {
         check(korvane::host::load_chunk(L, ascii, "=ascii", nullptr));
       }, {}},
      {"translation alone", [&] {
         if (!korvane::dialect::translate(dialect, "dialect").status.ok()) std::exit(1);
       }, {}},
      {"stock compiler, its output", [&] {
         check(luaL_loadbufferx(L, translated.data(), translated.size(), "=out", nullptr));
       }, {}},
  };
  for (int r = 0; r < reps + 1; ++r) {
    for (Case& c : cases) {
      lua_gc(L, LUA_GCCOLLECT, 0);
      double t = millis(c.run);
      if (r > 0) c.ms.push_back(t);  // the first round warms up
    }
  }
  lua_close(L);
  std::printf("load of one program of %zu units: dialect %.2f MiB, stock %.2f MiB, ASCII dialect "
              "%.2f MiB; median of %d runs\n", units, dialect.size() / 1048576.0,
              stock.size() / 1048576.0, ascii.size() / 1048576.0, reps);
  double base = median(cases[0].ms);
  for (Case& c : cases)
    std::printf("  %-30s %8.2f ms  %5.2fx the stock compiler\n", c.name, median(c.ms), median(c.ms) / base);
  return 0;
}
