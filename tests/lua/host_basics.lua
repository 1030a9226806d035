-- The host: print goes to stdout and the system log, the search path starts with the
-- script directory, the logcat command reads the log from the shell.
local t = require "support.check"

t.case("print reaches the system log under the tag lua", function()
  print("marker-" .. 42, nil, true)
  local p = io.popen("logcat -d -v long lua:* *:S")
  local out = p:read("a")
  p:close()
  t.ok(out:find("I/lua      ]\nmarker-42\tnil\ttrue\n\n", 1, true), "long record")
  t.ok(out:find("^%[ %d%d%-%d%d %d%d:%d%d:%d%d%.%d%d%d +%d+: *%d+ I/lua +%]\n"), "header")
end)

t.case("logcat -c clears the log", function()
  os.execute("logcat -c")
  local p = io.popen("logcat -d")
  t.eq(p:read("a"), "", "after clear")
  p:close()
end)

t.case("module search path starts with the script directory", function()
  local first = package.path:match("^[^;]*")
  t.eq(first, arg[0]:match("^(.*)/[^/]*$") .. "/?.lua")
end)

t.done()
