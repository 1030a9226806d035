-- `korvane fmt` and `korvane build` run through the shell: in-place re-indenting, --check,
-- standard input, compiling scripts and layout files, exit statuses and messages.
local t = require "support.check"

local dir = t.tmpdir("console_cli")
local korvane = os.getenv("PATH"):match("^([^:]*)/toolbin:") .. "/korvane"
local fixtures = arg[0]:match("^(.*)/[^/]*$") .. "/fixtures/console"

local write, read = t.write_file, t.read_file

-- Runs `korvane ARGS` in dir; gives the exit status, stdout and stderr.
local function run(args, stdin)
  local cmd = "cd '" .. dir .. "' && "
  if stdin then
    write(dir .. "/stdin", stdin)
    cmd = cmd .. "'" .. korvane .. "' " .. args .. " <stdin"
  else
    cmd = cmd .. "'" .. korvane .. "' " .. args
  end
  local _, _, code = os.execute(cmd .. " >stdout 2>stderr")
  return code, read(dir .. "/stdout"), read(dir .. "/stderr")
end

local messy = "function f()\r\n  return 1\r\nend\r\n"
local tidy = "function f()\r\n    return 1\r\n    end\r\n"

t.case("fmt re-indents in place and keeps mode and links", function()
  write(dir .. "/a.lua", messy)
  write(dir .. "/b.lua", tidy)
  os.execute("cd '" .. dir .. "' && chmod 751 a.lua && ln -sf a.lua link.lua")
  local code, out, err = run("fmt link.lua b.lua")
  t.eq(code, 0, "status")
  t.eq(out .. err, "", "quiet")
  t.eq(read(dir .. "/a.lua"), tidy, "formatted through the link")
  t.eq(read(dir .. "/b.lua"), tidy, "already formatted")
  local p = io.popen("cd '" .. dir .. "' && stat -c %a a.lua && test -L link.lua && echo link")
  t.eq(p:read("a"), "751\nlink\n", "mode and link kept")
  p:close()
end)

t.case("fmt --check names the files that would change and writes nothing", function()
  write(dir .. "/a.lua", messy)
  write(dir .. "/b.lua", tidy)
  local code, out = run("fmt --check a.lua b.lua")
  t.eq(code, 1, "status with a change")
  t.eq(out, "a.lua\n", "named")
  t.eq(read(dir .. "/a.lua"), messy, "untouched")
  code, out = run("fmt --check b.lua")
  t.eq(code, 0, "status without a change")
  t.eq(out, "", "nothing named")
end)

t.case("fmt - filters standard input to standard output", function()
  local code, out = run("fmt -", messy)
  t.eq(code, 0)
  t.eq(out, tidy)
end)

t.case("fmt reports unreadable files and bad usage", function()
  local code, out, err = run("fmt none.lua")
  t.eq(code, 1, "missing file")
  t.eq(err, "korvane fmt: none.lua: No such file or directory\n")
  code, out, err = run("fmt")
  t.eq(code, 2, "no file")
  t.ok(err:find("korvane fmt: no file given", 1, true), err)
  code = run("fmt --frob a.lua")
  t.eq(code, 2, "unknown option")
end)

t.case("build compiles scripts and layout files and reports each failure", function()
  os.execute("cp -r '" .. fixtures .. "/layout' '" .. dir .. "/layout'")
  write(dir .. "/ok.lua", "return 7\n")
  write(dir .. "/bad.lua", "return return\n")
  local code, out, err = run("build ok.lua bad.lua layout/main.aly layout/broken.aly")
  t.eq(code, 1, "status")
  t.eq(out, "ok.luac\nlayout/main.alyc\n", "output paths")
  t.eq(err, "bad.lua:1: unexpected symbol near 'return'\n"
    .. "layout/broken.aly:3: '}' expected near 'text'\n", "messages")
  t.eq(loadfile(dir .. "/ok.luac", "b")(), 7, "compiled script runs")
  t.eq(loadfile(dir .. "/layout/main.alyc", "b", { LinearLayout = 1, TextView = 2 })()[1], 1,
    "compiled layout runs")
  t.eq(read(dir .. "/bad.luac"), nil, "no output for a failure")
  code, out = run("build ok.lua")
  t.eq(code, 0, "all compiled")
end)

t.done()
