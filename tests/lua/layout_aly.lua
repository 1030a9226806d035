-- .aly layout files: the searcher after the native-library searcher, module tables kept,
-- compiled layout files, syntax errors with the file's full path, missing files.
require "import"
import "android.widget.*"
local t = require "support.check"

local here = debug.getinfo(1, "S").source:sub(2):match("(.*)/")

t.case("the searcher comes last and layout modules are loaded once", function()
  local searchers = package.searchers
  t.eq(#searchers, 6, "four standard ones, the native-library searcher, the .aly searcher")
  local a = require "fixtures.layout.screen"
  t.eq(require "fixtures.layout.screen", a, "the same table object")
  local root = {}
  local v = loadlayout("fixtures.layout.screen", root)
  t.eq(v.getChildCount(), 2)
  t.eq(root.title.getText(), "hello")
  t.eq(tostring(v.getChildAt(1).getClass()), "class android.widget.Button", "a string child is a module")
end)

t.case("a syntax error names the file's full path", function()
  local ok, err = pcall(require, "fixtures.layout.broken")
  t.ok(not ok)
  t.ok(err:find(here .. "/fixtures/layout/broken.aly:3:", 1, true), err)
  t.ok(not err:find("[string", 1, true), "the chunk name display is replaced: " .. err)
end)

t.case("compiled layout files and missing files", function()
  local dir = t.tmpdir("layout_aly")
  local f = assert(io.open(dir .. "/compiled.aly", "wb"))
  f:write(string.dump(load("return { TextView, text = 'compiled' }"), true))
  f:close()
  package.path = dir .. "/?.lua;" .. package.path
  t.eq(loadlayout("compiled").getText(), "compiled")
  local bad = assert(io.open(dir .. "/truncated.aly", "wb"))
  bad:write(string.dump(load("return {}")):sub(1, 12))
  bad:close()
  t.raises("truncated", require, "truncated")
  local err = t.raises("module 'no_such_layout' not found", require, "no_such_layout")
  t.ok(err:find(dir .. "/no_such_layout.aly", 1, true), "the tried .aly files are listed: " .. err)
end)

t.done()
