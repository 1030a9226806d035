/*
 * Checks that background work reports back exactly once and that no interpreter outlives its run.
 * Each test drives a script through run_screen on a virtual clock and then reads the count of live
 * work interpreters, either with the Runtime still alive or after its scope has closed.
 */
#include "host/runtime_facilities.hpp"

#include <gtest/gtest.h>

#include "host/host_context.hpp"

namespace korvane::host {
namespace {

// Runs chunk in a screen interpreter of a fresh virtual-time run; returns its integer results.
std::vector<lua_Integer> run_screen(Runtime& rt, const char* chunk) {
  Interpreter screen(rt);
  lua_State* L = screen.state();
  set_host_context(L, make_host_context(rt), "activity");
  // Taken after the context is set, so whatever lies above it later is a result of the chunk. The
  // screen interpreter ends on return, before the caller's Runtime.
  int top = lua_gettop(L);
  EXPECT_EQ(luaL_loadstring(L, chunk), LUA_OK);
  Status st = screen.pcall(0, LUA_MULTRET);
  EXPECT_TRUE(st.ok()) << st.message();
  std::vector<lua_Integer> out;
  for (int i = top + 1; i <= lua_gettop(L); ++i) out.push_back(lua_tointeger(L, i));
  return out;
}

HostConfig virtual_time() {
  HostConfig cfg;
  cfg.virtual_time = true;
  return cfg;
}

TEST(RuntimeFacilities, ten_thousand_tasks_call_back_once_and_leave_no_interpreter) {
  Runtime rt(virtual_time());
  auto r = run_screen(rt, R"(
    require "import"
    local calls, seen = 0, {}
    for i = 1, 10000 do
      task(function(x) return x end, i, function(x) calls = calls + 1; seen[x] = true end)
    end
    local idle = require("headless").idle()
    local distinct = 0
    for _ in pairs(seen) do distinct = distinct + 1 end
    return calls, distinct, idle and 1 or 0
  )");
  ASSERT_EQ(r.size(), 3u);
  // Equal totals for calls and distinct values mean that no result was lost and none was delivered
  // twice.
  EXPECT_EQ(r[0], 10000);
  EXPECT_EQ(r[1], 10000);
  EXPECT_EQ(r[2], 1);
  // rt is still alive here, so the tasks must have ended their interpreters themselves rather than
  // through its teardown.
  EXPECT_EQ(live_work_interpreters(), 0) << "a task's interpreter ends before its callback runs";
}

TEST(RuntimeFacilities, end_of_run_ends_idle_threads_and_running_timers) {
  {
    Runtime rt(virtual_time());
    run_screen(rt, R"(
      require "import"
      for i = 1, 20 do thread("x = 1") end   -- they stay to serve calls
      timer(function() end, 0, 10)           -- never stopped
      require("headless").run(100)
    )");
    // Shows there is something left to end, without which the zero after the scope would prove
    // nothing.
    EXPECT_GT(live_work_interpreters(), 0);
  }
  EXPECT_EQ(live_work_interpreters(), 0);
}

// Neither loop ever returns, so closing the scope has to interrupt them; otherwise the test would
// hang.
TEST(RuntimeFacilities, end_of_run_interrupts_busy_work) {
  {
    Runtime rt(virtual_time());
    run_screen(rt, R"(
      require "import"
      thread(function() while true do end end)
      task(function() while true do end end, function() end)
    )");
  }
  EXPECT_EQ(live_work_interpreters(), 0);
}

}  // namespace
}  // namespace korvane::host
