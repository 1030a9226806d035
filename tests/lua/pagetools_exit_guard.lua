-- korvane-run: --page-project --package dev.aruzivadu --autoload block_exit_when_debug
-- The exit guard: in the page host's own package every exit request finishes the activity
-- and the run goes on; elsewhere os.exit and System.exit end the process with their status.
require "import"
local t = require "support.check"

t.case("the System proxy: methods called, fields read once, unknown names raise", function()
  local now = System.currentTimeMillis()
  t.eq(math.type(now), "integer")
  t.ok(math.abs(now - os.time() * 1000) < 5000, "the current time in milliseconds")
  local out = System.out
  t.ok(out ~= nil and out == System.out, "out is kept")
  t.eq(rawget(System, "out"), out, "read once, kept under the name")
  t.ok(System.err ~= out, "err is another stream")
  t.eq(System.getProperty("line.separator"), "\n")
  local f = System.noSuchThing
  t.eq(type(f), "function")
  t.raises("noSuchThing", f, 1)
end)

t.case("guarded: os.exit and System.exit finish the activity, the run goes on", function()
  t.eq(activity.isFinishing(), false)
  t.eq(select("#", os.exit(0)), 0, "no results")
  t.eq(activity.isFinishing(), true)
  System.exit(3)
  t.eq(activity.isFinishing(), true)
end)

t.case("nested runs: guarded and unguarded packages", function()
  local dir = t.tmpdir("exit_guard")
  local script = t.write_file(dir .. "/main.lua", [[
require "import"
import "block_exit_when_debug.module"
local how = ...
if how == "os" then os.exit(7) else System.exit(5) end
print("after exit")
]])
  local bin = os.getenv("KORVANE_BIN") or "korvane"
  local function run(opts, how)
    local p = io.popen(string.format("cd '%s' && '%s' run --virtual-time %s '%s' %s 2>&1; echo status $?", dir, bin, opts, script, how))
    local out = p:read("a")
    p:close()
    return out
  end
  local cases = {
    { "--page-project --package dev.aruzivadu", "os", "after exit\nstatus 0\n" },
    { "--page-project --package dev.aruzivadu", "system", "after exit\nstatus 0\n" },
    { "--page-project --package com.example.app", "os", "status 7\n" },
    { "--package com.example.app", "system", "status 5\n" },
  }
  for _, c in ipairs(cases) do t.eq(run(c[1], c[2]), c[3], c[1] .. " " .. c[2]) end
end)

t.done()
