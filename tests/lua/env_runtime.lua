-- thread, task and timer: path rules, arguments and callbacks, the host clock under virtual
-- time, copies between interpreters, and a stress run of many tasks.
require "import"
local headless = require "headless"
local t = require "support.check"

local here = debug.getinfo(1, "S").source:sub(2):match("^(.*)/[^/]*$")

local function items(list) return bridge.astable(list) end

-- Runs source as the main script of a nested `korvane run --virtual-time`; gives its stdout,
-- stderr, exit status and path. Uncaught errors of runtime work end a run with status 1, so
-- cases that provoke them run there.
local nested_dir = t.tmpdir("nested")
local function nested(name, source)
  local path = nested_dir .. "/" .. name .. ".lua"
  local f = assert(io.open(path, "w"))
  f:write(source)
  f:close()
  local p = io.popen(os.getenv("KORVANE_BIN") .. " run --virtual-time " .. path .. " 2>" .. nested_dir .. "/err")
  local out = p:read("a")
  local _, _, status = p:close()
  local e = assert(io.open(nested_dir .. "/err"))
  local err = e:read("a")
  e:close()
  return out, err, status, path
end

-- Records of the system log at level I and above with tag "lua", as brief lines.
local function log_lines()
  local p = io.popen("logcat -d lua:I '*:S'")
  local text = p:read("a")
  p:close()
  return text
end

t.case("thread: the path rule", function()
  -- one list per thread: ArrayList is not synchronised
  local lists = {}
  local function run(src, ...)
    local l = ArrayList()
    lists[#lists + 1] = l
    thread(src, l, ...)
  end
  run("fixtures/env/worker", "rel")
  run("fixtures/env/lib/worker.lua", "lua")
  run(here .. "/fixtures/env/worker.lua", "abs")
  run("local l = ... l.add('source text')")
  t.ok(headless.idle(), "the run settles")
  local got = {}
  for i, l in ipairs(lists) do got[i] = items(l)[1] end
  t.same(got, {
    "rel " .. here .. "/fixtures/env/worker.lua 2",
    "lua " .. here .. "/fixtures/env/lib/worker.lua 2",
    "abs " .. here .. "/fixtures/env/worker.lua 2",
    "source text",
  })
end)

t.case("thread: arguments only when the first one is set", function()
  thread(function(...) print("thread-args", select("#", ...), ...) end, false, 1)
  thread(function(...) print("thread-args", select("#", ...), ...) end, nil, 1)
  thread(function(...) print("thread-args", select("#", ...), ...) end, 0, nil, "z")
  t.ok(headless.idle())
  local log = log_lines()
  local _, none = log:gsub("thread%-args\t0\n", "")
  t.eq(none, 2, "false or nil first: no arguments at all")
  t.ok(log:find("thread-args\t3\t0\tnil\tz\n", 1, true), "otherwise all of them")
end)

t.case("thread: own interpreter, Thread.sleep on the host clock, call and set", function()
  local list = ArrayList()
  local th = thread(function(l)
    require "import"
    l.add(Thread.currentThread().getName())
    Thread.sleep(5000)
    l.add("slept")
  end, list)
  t.ok(tostring(th):find("^Thread%[Thread%-%d+"), tostring(th))
  headless.run(4999)
  t.eq(#items(list), 1, "still asleep at 4999 ms")
  t.ok(items(list)[1]:find("^Thread%-%d+$"), "a thread of its own: " .. tostring(items(list)[1]))
  headless.run(1)
  t.eq(items(list)[2], "slept", "awake at 5000 ms")
  local server = thread("function add(l, x) l.add(x + (k or 0)) end")
  server.call("add", { list, 1 })
  server.set("k", 100)
  server.call("add", { list, 2 })
  t.ok(headless.idle())
  t.same(items(list), { items(list)[1], "slept", 1, 102 }, "calls after the script, in order")
  server.quit()
  t.ok(headless.idle())
end)

t.case("task: arguments and callback rules", function()
  local got = {}
  task(function(...) print("task-alone", select("#", ...)) end)
  task(function(...) return select("#", ...) end, function(...) got.cb_only = { ... } end)
  task(function(...) return ... end, 1, 2, function(...) got.two = { n = select("#", ...), ... } end)
  task(function() return 1, nil, 3 end, function(...) got.holes = { n = select("#", ...), ... } end)
  task(function(x) return x end, nil, function(...) got.nilarg = select("#", ...) end)
  t.ok(headless.idle())
  t.ok(log_lines():find("task-alone\t0\n", 1, true), "task(f): no arguments, no callback")
  t.same(got.cb_only, { 0 }, "task(f, cb): the callback only")
  t.same(got.two, { n = 2, 1, 2 })
  t.same(got.holes, { n = 3, 1, nil, 3 }, "results with holes")
  t.eq(got.nilarg, 1, "a nil argument counts")
  t.raises("bad argument #3 to 'task' (function expected, got number)", task, function() end, 1, 2)
  t.raises("bad argument #1 to 'task' (function, source text or delay expected)", task, {}, print)
end)

t.case("task: threads of the work and of the callback", function()
  local where = {}
  task(function()
    require "import"
    return Thread.currentThread().getName()
  end, function(name)
    where.work = name
    where.callback = Thread.currentThread().getName()
  end)
  t.ok(headless.idle())
  t.ok(where.work:find("^AsyncTask #%d+$"), "a pool thread: " .. tostring(where.work))
  t.eq(where.callback, "main", "the callback on the UI thread")
  local list = ArrayList()
  thread(function(l)
    require "import"
    task(function() return 7 end, function(x) l.add(Thread.currentThread().getName() .. " " .. x) end)
  end, list)
  t.ok(headless.idle())
  t.ok(items(list)[1]:find("^Thread%-%d+ 7$"), "a runtime thread's task calls back on that thread")
end)

t.case("task: values are copied, objects shared", function()
  local shared = {}
  local cyc = { shared, shared }
  cyc.self = cyc
  local list = ArrayList()
  local k = 5
  local function uses_upvalue() return k end
  local r
  task(function(c, l, f, g)
    c[1].mark = true
    l.add("from task")
    return c.self == c, c[1] == c[2], c[1].mark, f(21), type(g())
  end, cyc, list, function(x) return x * 2 end, uses_upvalue, function(...) r = { ... } end)
  t.ok(headless.idle())
  t.same(r, { true, true, true, 42, "nil" }, "cycles and shared subtables kept; functions lose their upvalues")
  t.eq(shared.mark, nil, "the caller's table is untouched")
  t.same(items(list), { "from task" }, "platform objects by reference")
  local res
  task(function() return { a = { 1, 2 } }, ArrayList end, function(tb, cls) res = { tb.a[2], cls } end)
  t.ok(headless.idle())
  t.eq(res[1], 2, "a result table")
  t.eq(res[2], nil, "a class read in the task is nothing: that interpreter did not import")
  t.raises("cannot pass a userdata value to another interpreter", task, function() end, io.stdout, print)
  t.raises("cannot pass a C function to another interpreter", task, print, function() end)
  t.raises("cannot pass a thread value to another interpreter", task, function() end, coroutine.create(print), print)
  -- copies walk tables recursively: a bound on nesting instead of a crash, both ways
  local function nest(n)
    local top = {}
    local cur = top
    for _ = 1, n do cur[1] = {} cur = cur[1] end
    return top
  end
  t.raises("cannot pass tables nested deeper than 1000 levels", task, function() end, nest(50000), print)
  local depth
  task(function(d) return d end, nest(999), function(d)
    depth = 0
    while d do depth, d = depth + 1, d[1] end
  end)
  t.ok(headless.idle())
  t.eq(depth, 1000, "1000 levels cross")
end)

t.case("task: errors, delays and cancelling", function()
  local fired
  local d = task(100, function(...) fired = select("#", ...) end)
  headless.run(99)
  t.eq(fired, nil, "not before 100 ms")
  headless.run(1)
  t.eq(fired, 0, "at 100 ms, with no values")
  local never = false
  local c = task(50, function() never = true end)
  t.eq(c.cancel(true), true)
  t.eq(c.cancel(true), false, "once")
  t.ok(c.isCancelled())
  t.ok(headless.idle())
  t.eq(never, false, "a cancelled task does not call back")
  t.raises("Cannot execute task: the task has already been executed", function() d.execute() end)
end)

t.case("uncaught errors: file and line, the run goes on, exit status 1 at its end", function()
  -- @ stands for the script's path (shortened at its start, as in every message of the
  -- interpreter); every script's work is on its line 1
  local cases = {
    { "thread_syntax", [[thread("a")]], 'LuaThread: [string "a"]:1: syntax error near <eof>' },
    { "thread_error", [[thread(function() local x; x.y = 1 end)]],
      "LuaThread: @:1: attempt to index a nil value (local 'x')\nstack traceback:" },
    { "thread_call", [[thread("function f() error('served') end").call("f")]],
      'LuaThread.call: [string "function f() error(\'served\') end"]:1: served' },
    { "task_error", [[task(function() error("boom") end, function(...) print("callback", select("#", ...)) end)]],
      "LuaAsyncTask: @:1: boom", "callback\t0\n" },
    { "task_in_task", [[task(function() require "import" task(function() end, function() end) end)]],
      "no looper to call back on" },
    { "task_deep_result", [[task(function() local top = {} local cur = top for _ = 1, 50000 do cur[1] = {} cur = cur[1] end return top end, function(...) print("callback", select("#", ...)) end)]],
      "LuaAsyncTask: cannot pass tables nested deeper than 1000 levels", "callback\t0\n" },
    { "callback_error", [[task(function() return 1 end, function() error("in callback") end)]],
      "LuaAsyncTask callback: @:1: in callback" },
    { "timer_error", [[timer(function() error("tick") end, 0, 0)]], "LuaTimer: @:1: tick" },
    -- a script function is a listener of its own interpreter's thread only; the serial
    -- executor runs the task after the runnable, so the run is still on when it fails
    { "pool_listener", [[import "android.os.AsyncTask" AsyncTask.SERIAL_EXECUTOR.execute(function() end) LuaAsyncTask(activity, function() end, function() end).execute()]],
      "AsyncTask #%d: java.lang.IllegalStateException: listener called from another thread" },
  }
  for _, c in ipairs(cases) do
    local out, err, status = nested(c[1], "require 'import' " .. c[2] ..
      "\ntask(50, function() print('still running') end)")
    local want = c[3]:gsub("%p", "%%%0"):gsub("%%@", "[^\n]*/" .. c[1] .. "%%.lua"):gsub("%%%%d", "%%d+")
    t.ok(err:find(want), c[1] .. ": " .. err)
    t.eq(out, (c[4] or "") .. "still running\n", c[1] .. ": the run goes on")
    t.eq(status, 1, c[1] .. ": exit status")
  end
  local out, err, status = nested("no_error", "require 'import' task(function() return 1 end, print)")
  t.eq(out, "1\n")
  t.eq(err, "")
  t.eq(status, 0, "without uncaught errors")
end)

t.case("upvalues do not cross interpreters: a warning names the function", function()
  os.execute("logcat -c")
  local out, err, status = nested("upvalues", [[
require "import"
local k, m = 1, 2
timer(function() return k end, 0, 0)
task(function() return k, m end, function() end)
thread(function() print("globals only", type(print)) end)
thread(function() local a = k print("k first", a, type(print)) end)
LuaTimer(activity, function() return m end).start(0)
]])
  local function warning(line, what, n)
    return "@:" .. line .. ": function passed to " .. what .. " has " .. n ..
      (n == 1 and " upvalue" or " upvalues") .. "; upvalues do not cross interpreters\n"
  end
  t.eq(err:gsub("[^\n]-/upvalues%.lua:", "@:"), warning(3, "timer", 1) .. warning(4, "task", 2) .. warning(6, "thread", 1) .. warning(7, "timer", 1),
       "one line each; an _ENV holding the globals is not counted")
  t.ok(out:find("globals only\tfunction\n", 1, true), out)
  t.ok(out:find("k first\tnil\tfunction\n", 1, true), "upvalues are nil, _ENV is the globals wherever it is: " .. out)
  t.eq(status, 0, "warnings do not fail the run")
  local p = io.popen("logcat -d lua:W '*:S'")
  local log = p:read("a")
  p:close()
  t.ok(log:find("W/lua%(%d+%): [^\n]*/upvalues%.lua:" .. warning(3, "timer", 1):sub(3):gsub("%p", "%%%0")), log)
end)

t.case("timer: once and repeated on the host clock", function()
  local list = ArrayList()
  timer(function(l) l.add("once") end, 100, 0, list)
  headless.run(99)
  t.eq(list.size(), 0, "not before 100 ms")
  headless.run(1)
  t.eq(list.size(), 1, "at 100 ms")
  t.ok(headless.idle(), "a one-shot timer ends")
  t.eq(list.size(), 1, "once only")

  local ticks = ArrayList()
  local rep = timer(function(l) l.add(1) end, 0, 1000, ticks)
  headless.run(0)
  t.eq(ticks.size(), 1, "at once")
  headless.run(999)
  t.eq(ticks.size(), 1)
  headless.run(1)
  t.eq(ticks.size(), 2, "then every second")
  t.eq(headless.idle(5000), false, "a repeating timer keeps the run alive")
  t.eq(ticks.size(), 7)
  rep.stop()
  t.ok(headless.idle(), "stopped")
  t.eq(ticks.size(), 7)
end)

t.case("timer: arguments persist, its own interpreter, enable and period", function()
  local list = ArrayList()
  local tm = timer(function(state, l)
    state.n = (state.n or 0) + 1
    l.add(state.n)
  end, 0, 10, {}, list)
  headless.run(30)
  t.same(items(list), { 1, 2, 3, 4 }, "the same argument table on every call")
  tm.setEnabled(false)
  t.eq(tm.isEnabled(), false)
  headless.run(30)
  t.eq(list.size(), 4, "disabled: calls skipped")
  tm.setEnabled(true)
  tm.setPeriod(100)
  t.eq(tm.getPeriod(), 100)
  headless.run(100)
  t.eq(list.size(), 5, "the new period")
  tm.cancel()
  t.ok(headless.idle())
  local names = ArrayList()
  timer(function(l)
    require "import"
    l.add(Thread.currentThread().getName())
  end, 0, 0, names)
  t.ok(headless.idle())
  t.ok(items(names)[1]:find("^Timer%-%d+$"), tostring(items(names)[1]))
  t.raises("Non-positive period.", timer, function() end, 0, -5)
  t.raises("bad argument #2 to 'timer' (number expected, got string)", timer, function() end, "x", 0)
  t.raises("Task already scheduled or cancelled", function() tm.start(0) end)
end)

t.case("the runtime classes", function()
  import "android.os.AsyncTask"
  t.eq(tostring(LuaThread), "class com.vintra.LuaThread")
  t.eq(tostring(LuaAsyncTask), "class com.vintra.LuaAsyncTask")
  t.eq(tostring(LuaTimer), "class com.vintra.LuaTimer")
  local list, ticks = ArrayList(), ArrayList()
  LuaThread(activity, function(l, x) l.add(x) end, true, { list, "direct" }).start()
  local got
  LuaAsyncTask(activity, function(a) return a * 3 end, function(r) got = r end)
      .executeOnExecutor(AsyncTask.THREAD_POOL_EXECUTOR, { 5 })
  LuaTimer(activity, function(l) l.add("tick") end, { ticks }).start(10)
  t.ok(headless.idle())
  t.eq(got, 15)
  t.same(items(list), { "direct" })
  t.same(items(ticks), { "tick" })
end)

t.case("stress: 10000 tasks call back once each, on the UI thread", function()
  local N = 10000
  local seen, off_ui = {}, 0
  local Thread = Thread
  for i = 1, N do
    task(function(x) return x end, i, function(x)
      seen[x] = (seen[x] or 0) + 1
      if Thread.currentThread().getName() ~= "main" then off_ui = off_ui + 1 end
    end)
  end
  t.ok(headless.idle())
  local once = 0
  for i = 1, N do if seen[i] == 1 then once = once + 1 end end
  t.eq(once, N, "every callback exactly once")
  t.eq(off_ui, 0, "all on the UI thread")
end)

-- Last: it leaves the host clock at its end.
t.case("huge delays stay in the future", function()
  local fired = {}
  local tasks, timers = {}, {}
  for _, d in ipairs { math.maxinteger, 2 ^ 62, 1e300, math.huge } do
    tasks[#tasks + 1] = task(d, function() fired[#fired + 1] = "task " .. d end)
    timers[#timers + 1] = timer(function() print("never") end, d, 0)
  end
  headless.run(1000)
  t.same(fired, {}, "not wrapped into the past")
  for _, c in ipairs(tasks) do c.cancel(true) end
  for _, tm in ipairs(timers) do tm.stop() end
  t.ok(headless.idle(), "cancelled and stopped")
  local late
  task(10, function() late = true end)
  t.ok(headless.idle())
  t.ok(late, "at the end of the clock a delay is held there")
end)

t.done()
