-- Every way a text becomes a chunk takes dialect text: load (string, reader function, env),
-- loadfile, dofile, require's Lua and .aly searchers, import, thread and task sources,
-- console.build and `korvane build`.
require "import"
local headless = require "headless"
local t = require "support.check"
local console = require "console"

local here = debug.getinfo(1, "S").source:sub(2):match("^(.*)/[^/]*$")
local fixtures = here .. "/fixtures/dialect"

t.case("load: strings, reader functions, env and mode", function()
  t.eq(load("return !false && 名")(), nil, "global 名 is nil")
  local env = {名 = "env"}
  t.eq(load("return !false && 名", "=c", "t", env)(), "env", "env is the chunk's _ENV")
  local pieces = {"local 甲 = 1\n", "return 甲 != 2", nil}
  local i = 0
  t.eq(load(function() i = i + 1; return pieces[i] end)(), true, "reader pieces")
  local f, err = load(function() error("reader broke") end)
  t.eq(f, nil)
  t.ok(err:find("reader broke", 1, true), err)
  t.eq(select(2, load(function() return {} end)), "reader function must return a string")
  t.eq(load(string.dump(load("return 7")), "=b", "b")(), 7, "binary chunks pass")
end)

t.case("loadfile and dofile: dialect files, a first line starting with #", function()
  t.eq(loadfile(fixtures .. "/shebang.lua")(21), 42)
  t.eq(dofile(fixtures .. "/shebang.lua"), "none")
  local f, err = loadfile(fixtures .. "/broken.lua")
  t.eq(f, nil)
  t.eq(err, fixtures .. "/broken.lua:3: 'continue' not inside a loop near 'continue'")
  t.raises(fixtures .. "/broken.lua:3:", dofile, fixtures .. "/broken.lua")
  local _, missing = loadfile(fixtures .. "/absent.lua")
  t.eq(missing, "cannot open " .. fixtures .. "/absent.lua: No such file or directory")
  t.eq(loadfile(fixtures .. "/shebang.lua", "t", {})(1), 2, "mode and env")
end)

t.case("require and import of dialect modules", function()
  local m = require "fixtures.dialect.模块"
  t.eq(m.加(1, 2), 3)
  t.eq(m:名(), "模块")
  local err = t.raises("error loading module 'fixtures.dialect.broken' from file", require,
                       "fixtures.dialect.broken")
  t.ok(err:find("broken.lua:3: 'continue' not inside a loop", 1, true), err)
  local imported = import "fixtures.dialect.模块"
  t.eq(imported, m, "import gives the module")
  local panel = require "fixtures.dialect.panel"
  t.eq(panel["标题"], "title", ".aly layout in the dialect")
  t.eq(panel[2].text, "hi!")
end)

t.case("thread and task sources given as text or file", function()
  local list = ArrayList()
  thread(fixtures .. "/worker.lua", list)
  thread("local 列表 = ... 列表.add(!nil && 'text')", list)
  local got
  task("local 数 = ... return 数 != 1 && 数 * 10", 4, function(r) got = r end)
  t.ok(headless.idle(), "the run settles")
  local items = bridge.astable(list)
  table.sort(items)
  t.same(items, {"odd 1", "odd 3", "text"})
  t.eq(got, 40, "task result")
end)

t.case("console.build and korvane build compile dialect scripts", function()
  local dir = t.tmpdir("dialect_build")
  local script = t.write_file(dir .. "/main.lua", "local 数 = ...\nreturn 数 != nil && 数 + 1\n")
  t.eq(console.build(script), script .. "c")
  t.eq(loadfile(script .. "c", "b")(41), 42, "bytecode of the translated script")
  local bad = t.write_file(dir .. "/bad.lua", "local 数 = 1\n\nswitch 数 case 1 x = = 1 end\n")
  local out, msg = console.build(bad)
  t.eq(out, nil)
  t.ok(msg:find("bad.lua:3:", 1, true), msg)
  os.remove(script .. "c")
  local bin = os.getenv("KORVANE_BIN") or "korvane"
  t.ok(os.execute("'" .. bin .. "' build '" .. script .. "' >/dev/null"), "korvane build")
  t.eq(loadfile(script .. "c", "b")(1), 2)
end)

t.done()
