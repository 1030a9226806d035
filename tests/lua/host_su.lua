-- The root shell stand-in `su` on the shells' PATH: runs its input lines (or -c CMD) in one
-- sh, no password, until exit or end of input, logging each command line under "su".
local t = require "support.check"

local function sh(cmd)
  local p = io.popen(cmd)
  local out = p:read("a")
  local _, _, status = p:close()
  return out, status
end

t.case("lines run in one shell until exit; state carries over", function()
  local dir = t.tmpdir("su")
  t.write_file(dir .. "/in.txt", "cd '" .. dir .. "'\nX=42\necho \"$X $(pwd)\"\nid -u >/dev/null && echo ok\nexit 3\necho never\n")
  local out, status = sh("su < '" .. dir .. "/in.txt'")
  t.eq(out, "42 " .. dir .. "\nok\n")
  t.eq(status, 3, "exit status of the shell")
  out, status = sh("printf 'echo one\\necho zwei\\303\\244\\n' | su")
  t.eq(out, "one\nzweiä\n", "until end of input, bytes as given")
  t.eq(status, 0)
  out, status = sh("su -c 'echo via -c; exit 5'")
  t.eq(out, "via -c\n")
  t.eq(status, 5)
  t.eq(sh("su root -c 'echo as root'"), "as root\n")
  t.eq(sh("echo 'echo err >&2; echo out' | su 2>/dev/null"), "out\n", "stderr is the caller's")
end)

t.case("each command line goes to the system log before it runs", function()
  sh("logcat -c")
  sh("printf 'true first\\ntrue second\\nexit\\n' | su")
  sh("su -c 'true third'")
  local log = sh("logcat -d su:I '*:S'")
  local lines = {}
  for line in log:gmatch("[^\n]+") do lines[#lines + 1] = line end
  t.eq(#lines, 4, log)
  t.ok(lines[1]:find("I/su", 1, true) and lines[1]:find("true first", 1, true), lines[1])
  t.ok(lines[2]:find("true second", 1, true), lines[2])
  t.ok(lines[3]:find("exit", 1, true), lines[3])
  t.ok(lines[4]:find("true third", 1, true), lines[4])
end)

t.done()
