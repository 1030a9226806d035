-- The `korvane` command line through the real binary: help and version, usage errors (exit 2),
-- scripts that cannot be opened (the system's reason, exit 1, never an abort), --timeout and
-- logcat outside a run.
local t = require "support.check"

local korvane = assert(os.getenv("KORVANE_BIN"), "KORVANE_BIN names the binary")
local dir = t.tmpdir("cli_command")
local write, read = t.write_file, t.read_file

-- Runs `korvane ARGS` in dir through the shell; gives the exit status, stdout and stderr.
local function run(args)
  local line = args:gsub("%f[%w]korvane%f[%W]", "'" .. korvane .. "'", 1)
  local cmd = "cd '" .. dir .. "' && " .. line
  local _, _, code = os.execute(cmd .. " >stdout 2>stderr </dev/null")
  return code, read(dir .. "/stdout"), read(dir .. "/stderr")
end

local long_name = string.rep("n", 5000) .. ".lua"
write(dir .. "/ok.lua", "print('ran', ...)\n")
os.execute("cd '" .. dir .. "' && mkdir -p folder.lua && ln -sf loop2.lua loop1.lua && " ..
           "ln -sf loop1.lua loop2.lua && touch locked.lua && chmod 000 locked.lua")
local root = io.popen("id -u"):read("l") == "0"

t.case("each case: exit status, and a plain piece of stdout and of stderr", function()
  local cases = {
    -- help and version go to stdout, exit 0
    {"korvane --version", 0, "^korvane %d+%.%d+%.%d+ %(Lua 5%.3", "^$"},
    {"korvane --help", 0, "\n  run %[", "^$"},
    {"korvane help", 0, "\n  logcat %[", "^$"},
    {"korvane help run", 0, "^usage: korvane run ", "^$"},
    {"korvane run --help", 0, "%-%-timeout SECONDS", "^$"},
    {"korvane run -h", 0, "^usage: korvane run ", "^$"},
    {"korvane build --help", 0, "^usage: korvane build FILE", "^$"},
    {"korvane logcat --help", 0, "^usage: korvane logcat ", "^$"},
    {"korvane fmt --help", 0, "^usage: korvane fmt ", "^$"},
    -- usage errors: reason and usage on stderr, exit 2
    {"korvane", 2, "^$", "^usage: korvane COMMAND"},
    {"korvane frobnicate", 2, "^$", "^korvane: unknown command 'frobnicate'\nusage:"},
    {"korvane help frobnicate", 2, "^$", "unknown command 'frobnicate'"},
    {"korvane run", 2, "^$", "^korvane run: no script given\nusage: korvane run "},
    {"korvane run --frob ok.lua", 2, "^$", "^korvane run: unknown option %-%-frob\n"},
    {"korvane run --screen 10 ok.lua", 2, "^$", "needs WIDTHxHEIGHT, got '10'"},
    {"korvane run --density", 2, "^$", "option %-%-density needs a value"},
    {"korvane run --timeout 0 ok.lua", 2, "^$", "needs a number of seconds more than 0, got '0'"},
    {"korvane run --timeout -3 ok.lua", 2, "^$", "more than 0, got '%-3'"},
    {"korvane run --timeout nan ok.lua", 2, "^$", "more than 0, got 'nan'"},
    {"korvane run --timeout soon ok.lua", 2, "^$", "needs a number, got 'soon'"},
    {"korvane build", 2, "^$", "^korvane build: no file given\nusage:"},
    {"korvane fmt", 2, "^$", "no file given"},
    {"env KORVANE_SYSTEM_LOG=x korvane logcat -z", 2, "^$", "^logcat: unknown option '%-z'\n"},
    {"env KORVANE_SYSTEM_LOG=x korvane logcat foo:Q", 2, "^$", "Invalid filter expression 'foo:Q'"},
    -- scripts that cannot be opened: the system's reason, exit 1
    {"korvane run missing.lua", 1, "^$", "^korvane run: cannot open missing.lua: No such file"},
    {"korvane run folder.lua", 1, "^$", "^korvane run: cannot open folder.lua: Is a directory\n$"},
    {"korvane run " .. long_name, 1, "^$", ": File name too long\n$"},
    {"korvane run loop1.lua", 1, "^$", "^korvane run: cannot open loop1.lua: Too many levels of"},
    {"korvane run /dev/null", 1, "^$", ": cannot open /dev/null: not a regular file\n$"},
    {"korvane run " .. long_name .. "/x.lua", 1, "^$", ": File name too long\n$"},
    -- what runs
    {"korvane run --timeout 5 ok.lua a b", 0, "^ran\ta\tb\n$", "^$"},
    {"korvane run -- ok.lua", 0, "^ran\n$", "^$"},
    {"env -u KORVANE_SYSTEM_LOG korvane logcat -d", 1, "^$", "^logcat: no current run"},
    {"env -u KORVANE_SYSTEM_LOG korvane logcat -c", 1, "^$", "^logcat: no current run"},
  }
  if not root then  -- root reads every file
    cases[#cases + 1] = {"korvane run locked.lua", 1, "^$", ": Permission denied\n$"}
  end
  for _, c in ipairs(cases) do
    local code, out, err = run(c[1])
    local label = c[1]:sub(1, 80)
    t.eq(code, c[2], label .. ": status")
    t.ok(out:find(c[3]), label .. ": stdout " .. string.format("%q", out:sub(1, 200)))
    t.ok(err:find(c[4]), label .. ": stderr " .. string.format("%q", err:sub(1, 200)))
  end
end)

t.case("logcat inside a run reads that run's log", function()
  local code, out = run("korvane run --virtual-time ok.lua x && true")
  t.eq(code, 0, "the run")
  -- this scenario is itself a run: its shells find logcat and its log
  local p = io.popen("logcat -d lua:I '*:S' 2>&1; echo \"status $?\"")
  local text = p:read("a")
  p:close()
  t.ok(text:find("status 0\n$"), "logcat in a run: " .. text)
end)

t.done()
