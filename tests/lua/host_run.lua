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

t.case("stock interpreter behaviour: print, arg, -e and os.exit", function()
  -- print goes through whatever the global tostring is, and insists on a string
  local out, err, status = run("run " .. write("tostr.lua", [[
    local stock = tostring
    tostring = function(v) return "<" .. stock(v) .. ">" end
    print(1, nil, "x")
    tostring = function() return 7 end
    print("numbers pass")
    tostring = function() return {} end
    print("tables do not")]]))
  t.eq(out, "<1>\t<nil>\t<x>\n7\n")
  t.eq(status, 1)
  t.ok(err:find("'tostring' must return a string to 'print'", 1, true), err)
  -- arg's negative indices hold the command line before the script, the executable lowest
  local show_arg = write("showarg.lua", [[
    local i = 0
    while arg[i - 1] do i = i - 1 end
    local words = {}
    for k = i, #arg do words[#words + 1] = arg[k] end
    print(i, table.concat(words, " "))]])
  out = run("run --virtual-time --sdk 30 " .. show_arg .. " a b")
  t.eq(out, "-5\t" .. bin .. " run --virtual-time --sdk 30 " .. show_arg .. " a b\n")
  -- so the program found there runs statements as the stock interpreter does
  local cases = {
    { "-e 'print(1 + 1)'", "2\n", 0 },
    { "-e 'x = 5' -e 'print(x)'", "5\n", 0 },
    { "-e 'os.exit(20, true)'", "", 20 },
    { "-e 'os.exit(false)'", "", 1 },
    { "-e 'io.write(\"unflushed\") os.exit(true)'", "unflushed", 0 },
    { "-e 'error(\"no\")'", "", 1 },
    { "-e 'y = 1' " .. show_arg .. " z", "-3\t" .. bin .. " -e y = 1 " .. show_arg .. " z\n", 0 },
    { "-e", "", 2 },
    { "-e 'x = 1' -z", "", 2 },
  }
  for _, c in ipairs(cases) do
    out, err, status = run(c[1])
    t.eq(out, c[2], c[1])
    t.eq(status, c[3], c[1] .. " status")
  end
  -- os.exit while runtime work is still running ends the process cleanly, output flushed
  out, err, status = run("run " .. write("exit_busy.lua", [[
    require "import"
    thread(function() while true do end end)
    timer(function() end, 0, 10)
    io.write("partial")
    os.exit(3)]]))
  t.eq(out, "partial")
  t.eq(status, 3)
end)

t.case("a nil global close to a class name gets a hint line", function()
  -- script text, the hint expected on the second line of stderr (nil: none)
  local cases = {
    { "require 'import' Buton()", "hint: did you mean Button? (import android.widget.*)" },
    { "require 'import' print(TextVeiw.x)", "hint: did you mean TextView? (import android.widget.*)" },
    { "local b = LinearLayout()", "hint: did you mean LinearLayout? (import android.widget.*)" },
    { "ArrayList()", 'hint: did you mean ArrayList? (require "import")' },
    { "require 'import' timer(function() Buton() end, 0, 0)", "hint: did you mean Button? (import android.widget.*)" },
    { "require 'import' Xyzzy()", nil },
    { "local t = {} t.Buton()", nil },
    { "error('Buton')", nil },
  }
  for i, c in ipairs(cases) do
    local _, err, status = run("run " .. write("hint" .. i .. ".lua", c[1]))
    t.eq(status, 1, c[1])
    t.eq(err:match("^[^\n]*\n([^\n]*)"), c[2] or "stack traceback:", c[1])
  end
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
