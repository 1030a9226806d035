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

-- The names in dir that are not in the list: what a command left behind.
local function leftovers(known)
  local p = io.popen("cd '" .. dir .. "' && ls -A")
  local extra = {}
  for name in p:lines() do
    if not known[name] then extra[#extra + 1] = name end
  end
  p:close()
  return table.concat(extra, " ")
end

t.case("fmt refuses what is not a script and leaves it as it was", function()
  write(dir .. "/prog.lua", "return 1\n")
  os.execute("cd '" .. dir .. "' && '" .. korvane .. "' build prog.lua >/dev/null")
  os.execute("cp '" .. korvane .. "' '" .. dir .. "/binary'")
  local binary = read(dir .. "/binary")
  local cases = {
    { "binary", binary, "binary: holds a zero byte, not a script" },
    { "prog.luac", read(dir .. "/prog.luac"), "prog.luac: a compiled chunk, not a script" },
    { "zero.lua", "do\n  x = 1 -- \0\nend\n", "zero.lua: holds a zero byte, not a script" },
    { "late_zero.lua", ("do\n  x = 1\nend\n"):rep(10000) .. "\0", "late_zero.lua: holds a zero byte, not a script" },
    { "bad.lua", "do\n  x = = 1\nend\n", "bad.lua:2: unexpected symbol near '='" },
    { "open.lua", "do\n  x = [[\n", "open.lua:3: unfinished long string (starting at line 2)" },
  }
  local known = { stdin = true, stdout = true, stderr = true }
  for name in leftovers({}):gmatch("%S+") do known[name] = true end
  for _, c in ipairs(cases) do
    local name, content, message = c[1], c[2], c[3]
    write(dir .. "/" .. name, content)
    for _, args in ipairs { "fmt " .. name, "fmt --check " .. name } do
      local code, out, err = run(args)
      t.eq(code, 1, args .. ": status")
      t.eq(out, "", args .. ": nothing named")
      t.ok(err:find("korvane fmt: " .. message, 1, true), args .. ": message " .. err)
      t.ok(read(dir .. "/" .. name) == content, args .. ": untouched")
    end
    local code, out = run("fmt -", content)
    t.eq(code, 1, name .. " on standard input: status")
    t.eq(out, "", name .. " on standard input: nothing written")
    known[name] = true
  end
  t.eq(leftovers(known), "", "no temporary file left")
end)

t.case("fmt writes nothing when its output is not the same program", function()
  -- KORVANE_FMT_TEST_ALTER adds its text to the formatted output before the check.
  write(dir .. "/alter.lua", messy)
  for _, args in ipairs { "fmt alter.lua", "fmt --check alter.lua", "fmt -" } do
    local cmd = "cd '" .. dir .. "' && KORVANE_FMT_TEST_ALTER='\nx = 1\n' '" .. korvane .. "' "
      .. args .. " <alter.lua >stdout 2>stderr"
    local _, _, code = os.execute(cmd)
    t.eq(code, 1, args .. ": status")
    t.eq(read(dir .. "/stdout"), "", args .. ": nothing printed")
    t.ok(read(dir .. "/stderr"):find(": internal error: the formatted text is not the same program", 1, true),
      args .. ": " .. read(dir .. "/stderr"))
    t.eq(read(dir .. "/alter.lua"), messy, args .. ": untouched")
  end
  -- An addition that changes nothing of the program passes the check.
  local _, _, code = os.execute("cd '" .. dir .. "' && KORVANE_FMT_TEST_ALTER='\n-- note\n' '"
    .. korvane .. "' fmt alter.lua")
  t.eq(code, 0, "a comment added")
  t.eq(read(dir .. "/alter.lua"), tidy .. "\n-- note\n", "written")
end)

t.case("fmt takes the script dialect and keeps it dialect text", function()
  local src = "local 名字 = 1\nfor i = 1, 3 do\nif i != 2 && !false then continue end\nend\n"
  write(dir .. "/dialect.lua", src)
  local code, _, err = run("fmt dialect.lua")
  t.eq(code, 0, "status " .. err)
  t.eq(read(dir .. "/dialect.lua"),
    "local 名字 = 1\nfor i = 1, 3 do\n    if i != 2 && !false then continue end\n    end\n", "re-indented, not translated")
  write(dir .. "/dialect_bad.lua", "local 名字 = = 1\n")
  code, _, err = run("fmt dialect_bad.lua")
  t.eq(code, 1, "a dialect text that does not compile is refused")
  t.ok(err:find("dialect_bad.lua:1:", 1, true), err)
  t.eq(read(dir .. "/dialect_bad.lua"), "local 名字 = = 1\n", "untouched")
end)

t.case("fmt keeps the strings that run over lines", function()
  local src = "do\n  local s = [[\n  keep  \n\tthis]]\n  local u = \"a\\\n   b\" .. 'c\\z\n     d'\nend\n"
  write(dir .. "/strings.lua", src)
  local code, out, err = run("fmt strings.lua")
  t.eq(code, 0, "status " .. err)
  t.eq(read(dir .. "/strings.lua"),
    "do\n    local s = [[\n  keep  \n\tthis]]\n    local u = \"a\\\n   b\" .. 'c\\z\n     d'\n    end\n")
end)

t.case("fmt streams its output: memory does not grow with the depth", function()
  -- Every comment line opens one level: 8000 lines give 128 MB of indentation, in a process
  -- allowed 60 MB of address space.
  write(dir .. "/deep.lua", ("-- do\n"):rep(8000) .. "x = 1\n")
  local _, _, code = os.execute("cd '" .. dir .. "' && (ulimit -v 60000 && '" .. korvane
    .. "' fmt deep.lua) 2>stderr")
  t.eq(code, 0, "status: " .. read(dir .. "/stderr"))
  local f = assert(io.open(dir .. "/deep.lua", "rb"))
  t.eq(f:seek("end"), 6 * 8000 + 6 + 4 * 7999 * 8000 / 2 + 4 * 8000, "size")
  f:seek("set", f:seek("end") - 4 * 8000 - 6)
  t.eq(f:read("a"), (" "):rep(4 * 8000) .. "x = 1\n", "last line")
  f:close()
  os.remove(dir .. "/deep.lua")
end)

t.done()
