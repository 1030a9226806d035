-- su(...): command lines run in one root shell, the output lines joined with "\n"; commands
-- reach the shell as their UTF-8 bytes; much error output cannot stall it.
local t = require "support.check"
t.eq(require "su", true, "the module gives no value")
t.eq(type(su), "function", "it defines the global su")

t.case("command sets and what they return", function()
  local dir = t.tmpdir("device_su")
  t.write_file(dir .. "/a.txt", "")
  t.write_file(dir .. "/b.txt", "")
  local rows = {
    -- commands, output
    {{}, ""},
    {{"true"}, ""},
    {{"echo one", "echo two"}, "one\ntwo"},
    {{"id -u >/dev/null && echo id-ok", "ls '" .. dir .. "'"}, "id-ok\na.txt\nb.txt"},
    {{"X=5", "echo $X"}, "5", },
    {{"printf 'a\\n\\nb\\n\\n'"}, "a\n\nb\n"},
    {{"printf 'no break'"}, "no break"},
    {{"printf 'cr\\r\\nlf\\rend'"}, "cr\nlf\nend"},
    {{"echo before", "exit", "echo after"}, "before"},
    {{"echo err >&2", "echo out"}, "out"},
    {{42}, ""},
  }
  for i, r in ipairs(rows) do
    t.eq(su(table.unpack(r[1])), r[2], "case " .. i)
  end
end)

t.case("commands are sent as UTF-8 text, so Chinese stays text", function()
  -- Cutting to 8 bits would make 上 a line break and 主 a ';'.
  t.eq(su("echo 上主; echo ä"), "上主\nä")
  t.eq(su("X='主'", "echo \"[$X]\""), "[主]")
end)

t.case("much error output does not stall the shell", function()
  local out = su("i=0; while [ $i -lt 2000 ]; do echo 'error line with some length to fill the pipe' >&2; i=$((i+1)); done",
                 "echo done")
  t.eq(out, "done")
  local big = su("head -c 300000 /dev/zero | tr '\\0' 'y'")
  t.eq(#big, 300000, "a large output arrives whole")
end)

t.case("without a root shell the start fails", function()
  -- A copy of the host with no toolbin beside it, on an empty PATH, has no su to start.
  local exe = io.popen("readlink /proc/$PPID/exe"):read("l")
  local dir = t.tmpdir("device_su_none")
  t.write_file(dir .. "/s.lua", 'require "su"; local ok, e = pcall(su, "echo"); io.write(tostring(ok), " ", e)')
  os.execute("cp '" .. exe .. "' '" .. dir .. "/korvane'")
  local p = io.popen("env PATH=/nonexistent '" .. dir .. "/korvane' run '" .. dir .. "/s.lua' 2>&1")
  local out = p:read("a")
  p:close()
  t.ok(out:find("false", 1, true) and out:find('Cannot run program "su": error=2', 1, true), out)
end)

t.done()
