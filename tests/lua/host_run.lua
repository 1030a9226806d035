-- The run command: exit statuses and what goes to stderr, compiled chunks, the --timeout
-- bound, options reaching the platform, and logcat's filters.
require "import"
local t = require "support.check"
local bin = os.getenv("KORVANE_BIN")
local dir = t.tmpdir("run")

local function write(name, text)
  local f = assert(io.open(dir .. "/" .. name, "wb"))
  f:write(text)
  f:close()
  return dir .. "/" .. name
end

-- Runs korvane with args; gives stdout, stderr and the exit status.
local function run(args)
  local cmd = bin .. " " .. args .. " >" .. dir .. "/out 2>" .. dir .. "/err; echo $?"
  local p = io.popen(cmd)
  local status = tonumber(p:read("a"))
  p:close()
  local function slurp(n) local f = io.open(dir .. "/" .. n) local s = f:read("a") f:close() return s end
  return slurp("out"), slurp("err"), status
end

t.case("exit statuses and the error report", function()
  local out, err, status = run("run " .. write("ok.lua", "print('fine', ...)") .. " a b")
  t.eq(out, "fine\ta\tb\n")
  t.eq(status, 0)
  out, err, status = run("run " .. write("bad.lua", "print('before')\nlocal function f() error('boom') end\nf()\n"))
  t.eq(out, "before\n")
  t.eq(status, 1)
  t.ok(err:find("bad.lua:2: boom\nstack traceback:", 1, true), err)
  out, err, status = run("run " .. write("syntax.lua", "x = = 1"))
  t.eq(status, 1)
  t.ok(err:find("syntax.lua:1:", 1, true), err)
  out, err, status = run("run " .. dir .. "/missing.lua")
  t.eq(status, 1)
  t.eq(err, "korvane run: cannot open " .. dir .. "/missing.lua: No such file or directory\n")
  out, err, status = run("run --screen 10 x.lua")
  t.eq(status, 2)
  t.ok(err:find("option --screen needs WIDTHxHEIGHT, got '10'", 1, true), err)
end)

t.case("compiled chunks run and load as modules", function()
  local chunk = string.dump(load("print('compiled', ...) return 7"), true)
  t.eq(chunk:sub(1, 4), "\27Lua")
  write("mod_compiled.lua", chunk)
  local out, err, status = run("run " .. write("main_c.lua", chunk) .. " x")
  t.eq(out, "compiled\tx\n")
  out, err, status = run("run " .. write("use.lua", "print(require 'mod_compiled')"))
  t.eq(out, "compiled\tmod_compiled\t" .. dir .. "/mod_compiled.lua\n7\n")
end)

t.case("options reach the platform", function()
  local script = write("opts.lua", "require 'import'\nprint(activity.getPackageName(), activity.getClass().getName())")
  local out = run("run --package org.example.demo " .. script)
  t.eq(out, "org.example.demo\tandroid.app.Activity\n")
  out = run("run --page-project " .. script)
  t.eq(out, "com.korvane.app\tcom.android.korvane.core.TesselActivity\n")
end)

t.case("finishing the activity ends the run", function()
  local out, err, status = run("run " .. write("finish.lua", "require 'import'\nactivity.finish()\nprint(activity.isFinishing())"))
  t.eq(out, "true\n")
  t.eq(status, 0)
end)

t.case("logcat filters by tag and level", function()
  os.execute("logcat -c")
  local Log = bridge.bindClass("android.util.Log")
  Log.d("app", "debug line")
  Log.e("app", "error line")
  Log.w("other", "warning line")
  print("from print")
  local function logcat(args)
    local p = io.popen("logcat -d " .. args)
    local s = p:read("a")
    p:close()
    return s
  end
  local all = logcat("")
  t.ok(all:find("D/app(", 1, true) and all:find("W/other(", 1, true) and all:find("I/lua(", 1, true), all)
  local errors = logcat("*:E")
  t.ok(errors:find("^E/app%(%d+%): error line\n$"), errors)
  t.ok(not errors:find("debug line", 1, true), "lower levels filtered")
  local lua_only = logcat("-v long lua:* *:S")
  t.ok(lua_only:find("I/lua      ]\nfrom print\n\n$"), lua_only)
  t.ok(not lua_only:find("app", 1, true), "other tags silenced")
  local mixed = logcat("app:W *:S")
  t.ok(mixed:find("error line", 1, true) and not mixed:find("debug line", 1, true), mixed)
  t.ok(mixed:find("^E/app"), "tag filter with level")
end)

t.done()
