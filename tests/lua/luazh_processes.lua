-- luazh processes: 执行二进制 makes the named file runnable and starts only it, also for
-- names holding shell syntax, as root through su under the editor's project folders;
-- 结束二进制 kills by name through su's root shell, or with pkill when there is no su;
-- 判断root权限 with and without a working su; nothing waits on su's standard input.
-- The calls run in nested runs, whose script folders and PATHs the cases choose.
require "import"
local t = require "support.check"

local bin = assert(os.getenv("KORVANE_BIN"), "KORVANE_BIN names the binary")
local tmp = assert(os.getenv("KORVANE_TEST_TMP"), "KORVANE_TEST_TMP names a scratch folder")
local function q(s) return "'" .. s:gsub("'", "'\\''") .. "'" end
assert(os.execute("rm -rf " .. q(tmp) .. " && mkdir -p " .. q(tmp)))
local function write(p, s) local f = assert(io.open(p, "wb")); f:write(s); f:close() end
local function exists(p) local f = io.open(p, "rb"); if f then f:close() end return f ~= nil end
local function sh(cmd) local p = io.popen(cmd); local out = p:read("a"); p:close(); return out end
-- Polls for a file for up to 5 seconds (the started files are not waited for).
local function wait_for(p)
  os.execute("i=0; while [ ! -e " .. q(p) .. " ] && [ $i -lt 200 ]; do sleep 0.025; i=$((i+1)); done")
  return exists(p)
end
local function evil_files() return sh("find " .. q(tmp) .. " -name 'EVIL*'") end

-- Runs lines of Lua (after loading luazh) as the main script of a page in folder dir, from
-- the working folder tmp. opts: env (assignments before the command), korvane (the binary),
-- open_input (standard input a pipe that stays open for 30 s, so that anything reading it
-- waits). Returns the output and the seconds it took.
local function nested(dir, lines, opts)
  opts = opts or {}
  assert(os.execute("mkdir -p " .. q(dir)))
  write(dir .. "/main.lua", "require 'import'\nimport 'android.widget.*'\nrequire 'luazh'\n" .. lines .. "\n")
  local run = (opts.env or "") .. " " .. q(opts.korvane or bin) .. " run --virtual-time " .. q(dir .. "/main.lua")
  local cmd = "cd " .. q(tmp) .. " && " .. run .. " 2>&1"
  if opts.open_input then
    cmd = "cd " .. q(tmp) .. " && rm -f input && mkfifo input && { sleep 30 > input & s=$!; " .. run ..
          " < input 2>&1; kill $s; rm -f input; }"
  end
  local t0 = os.time()
  local out = sh(cmd)
  return out, os.time() - t0
end

local names = {"plain", "a;touch EVIL1", "$(touch EVIL2)", "`touch EVIL3`", "it's", "d\"q", "sp ace",
               "new\nline", "x' ; touch EVIL4 ; '"}

-- Each file appends a line to its own marker; the names as a Lua list for a nested script.
local function plant(dir, markers)
  assert(os.execute("mkdir -p " .. q(dir) .. " " .. q(markers)))
  local list = {}
  for i, n in ipairs(names) do
    write(dir .. "/" .. n, "#!/bin/sh\necho ran >> " .. q(markers .. "/m" .. i) .. "\n")
    list[#list + 1] = string.format("%q", n)
  end
  return "{" .. table.concat(list, ",") .. "}"
end

local function check_ran(dir, markers, label)
  for i, n in ipairs(names) do
    t.ok(wait_for(markers .. "/m" .. i), label .. ": ran " .. n)
    t.eq(sh("stat -c %a " .. q(dir .. "/" .. n)), "777\n", label .. ": mode of " .. n)
  end
  t.eq(evil_files(), "", label .. ": nothing else ran")
end

t.case("执行二进制 outside the project folders", function()
  local dir, markers = tmp .. "/plain", tmp .. "/markers_plain"
  local list = plant(dir, markers)
  local out = nested(dir, "for i, n in ipairs(" .. list .. ") do 执行二进制(n, i == 1 and '已启动' or nil) end\n" ..
                          "local h = require 'headless'\nprint(#h.toasts(), h.toasts()[1].text)")
  t.eq(out, "1\t已启动\n", "the message, once")
  check_ran(dir, markers, "directly")
end)

t.case("执行二进制 in a project folder runs through su", function()
  os.execute("logcat -c")
  local dir, markers = tmp .. "/sdcard/Morvid/project/app", tmp .. "/markers_root"
  local list = plant(dir, markers)
  local out = nested(dir, "for _, n in ipairs(" .. list .. ") do 执行二进制(n) end")
  t.eq(out, "", "no output")
  check_ran(dir, markers, "through su")
  local log = sh("logcat -d su:I '*:S'")
  for _, n in ipairs(names) do
    local path = q(dir .. "/" .. n)
    t.ok(log:find("): chmod 777 " .. path, 1, true), "chmod logged for " .. n)
    t.ok(log:find("): " .. path, 1, true), "start logged for " .. n)
  end
end)

-- A process of its own name (a copy of sleep) running for 30 s; its pid.
local function victim(name)
  local path = tmp .. "/" .. name
  assert(os.execute("cp /bin/sleep " .. q(path)))
  return tonumber(sh("(" .. q(path) .. " 30 >/dev/null 2>&1 & echo $!)"))
end
local function gone(pid)
  return os.execute("i=0; while [ $i -lt 200 ]; do if [ ! -e /proc/" .. pid .. " ] || " ..
                    "grep -q '^State:.*Z' /proc/" .. pid .. "/status; then exit 0; fi; " ..
                    "sleep 0.025; i=$((i+1)); done; exit 1")
end

-- A PATH without su: the tools the nested run uses, and a copy of the binary without the
-- simulated device's tools beside it.
local nosu = tmp .. "/nosu"
assert(os.execute("mkdir -p " .. q(nosu .. "/bin") .. " " .. q(tmp .. "/failing")))
for _, tool in ipairs {"sh", "chmod", "pkill", "sleep", "cat"} do
  assert(os.execute("ln -sf \"$(command -v " .. tool .. ")\" " .. q(nosu .. "/bin/" .. tool)))
end
assert(os.execute("ln -f " .. q(bin) .. " " .. q(nosu .. "/korvane") .. " 2>/dev/null || cp " .. q(bin) .. " " ..
                  q(nosu .. "/korvane")))
write(tmp .. "/failing/su", "#!/bin/sh\nexit 1\n")
assert(os.execute("chmod 755 " .. q(tmp .. "/failing/su")))

t.case("结束二进制 through su's root shell, with su's input at its end", function()
  os.execute("logcat -c")
  local name = "k9;touch EVIL5"
  local pid = victim(name)
  -- standard input that never ends: a su reading it would wait for 30 s
  local out, took = nested(tmp .. "/kill_root", "结束二进制(" .. string.format("%q", name) .. ", '已结束')\n" ..
                                                "print(require('headless').toasts()[1].text)", {open_input = true})
  t.eq(out, "已结束\n", "the message")
  t.ok(took < 20, "no wait on su's input")
  t.ok(gone(pid), "killed")
  t.ok(sh("logcat -d su:I '*:S'"):find("): killall -9 -- " .. q(name), 1, true), "killall through su")
  t.eq(evil_files(), "", "nothing else ran")
end)

t.case("结束二进制 with pkill when there is no su", function()
  local name = "k9 $(touch EVIL6)"
  local pid = victim("k9x;touch EVIL6")
  local out = nested(tmp .. "/kill_plain", "结束二进制(" .. string.format("%q", name) .. ")\n" ..
                                          "结束二进制('k9x;touch EVIL6')",
                     {env = "PATH=" .. q(nosu .. "/bin"), korvane = nosu .. "/korvane"})
  t.eq(out, "", "no output")
  t.ok(gone(pid), "killed by name")
  t.eq(evil_files(), "", "nothing else ran")
  -- a name that starts with "-" is a name, not an option of pkill
  pid = victim("-k9dash")
  nested(tmp .. "/kill_dash", "结束二进制('-k9dash')", {env = "PATH=" .. q(nosu .. "/bin"), korvane = nosu .. "/korvane"})
  t.ok(gone(pid), "a name starting with '-' is killed")
end)

t.case("判断root权限", function()
  for _, c in ipairs {
    {"the simulated device's su", "", bin, "true\n"},
    {"no su on the PATH", "PATH=" .. q(nosu .. "/bin"), nosu .. "/korvane", "false\n"},
    {"a su that fails", "PATH=" .. q(tmp .. "/failing") .. ":" .. q(nosu .. "/bin"), nosu .. "/korvane", "false\n"},
  } do
    local out, took = nested(tmp .. "/root_check", "print(判断root权限())", {env = c[2], korvane = c[3], open_input = true})
    t.eq(out, c[4], c[1])
    t.ok(took < 20, c[1] .. ": no wait on su's input")
  end
end)

t.done()
