-- Plain imports of script modules, the dex form and compile, and the native-library searcher.
require "import"
local t = require "support.check"

t.case("a module that returns nothing", function()
  local n = #bridge.imported
  t.eq(import "fixtures.import.returns_nothing", true)
  t.eq(rawget(_G, "returns_nothing"), nil, "stored nowhere")
  t.eq(#bridge.imported, n, "not recorded")
  t.eq(loaded_returns_nothing, 1)
end)

t.case("modules that return a table or a function", function()
  local n = #bridge.imported
  local m = import "fixtures.import.returns_table"
  t.eq(m.kind, "table module")
  t.eq(rawget(_G, "returns_table"), m)
  t.eq(#bridge.imported, n, "a table module is not recorded")
  local f = import "fixtures.import.returns_function"
  t.eq(f(), "function module")
  t.eq(rawget(_G, "returns_function"), f)
  t.eq(bridge.imported[#bridge.imported], "fixtures.import.returns_function")
  local pelmo = import "fixtures.import.simple_debug_helper.pelmo"
  t.eq(rawget(_G, "pelmo"), pelmo)
end)

t.case("module failures", function()
  t.raises("cannot find fixtures.import.returns_false", import, "fixtures.import.returns_false")
  local ok, err = pcall(import, "fixtures.import.fails_loading")
  t.eq(err, "broken module", "raised again unchanged")
  -- a module failing with "no file" counts as absent
  t.raises("cannot find fixtures.import.needs_missing", import, "fixtures.import.needs_missing")
end)

t.case("a module whose load needs a missing module falls through to the class", function()
  local dir = t.tmpdir("shadow")
  os.execute("mkdir -p " .. dir .. "/java/util")
  local f = assert(io.open(dir .. "/java/util/HashMap.lua", "w"))
  f:write('require "no.such.dependency"\n')
  f:close()
  package.path = dir .. "/?.lua;" .. package.path
  t.eq(import "java.util.HashMap", bridge.bindClass("java.util.HashMap"))
end)

t.case("dex form: a class from an extra dex file", function()
  local n = #bridge.imported
  local G = import "fixtures/import/extra.dex:com.example.Greeter"
  t.eq(tostring(G), "class com.example.Greeter")
  t.eq(rawget(_G, "Greeter"), G)
  t.eq(bridge.imported[n + 1], "fixtures/import/extra.dex:com.example.Greeter")
  local g = G()
  g.add("hi")
  t.eq(g.size(), 1, "behaves as its base class")
  t.ok(bridge.instanceof(g, ArrayList))
  t.eq(g.getClass().getName(), "com.example.Greeter")
  t.eq(tostring(import "fixtures/import/extra.dex:com.example.Outer$Inner"), "class com.example.Outer$Inner")
  t.eq(tostring(rawget(_G, "Inner")), "class com.example.Outer$Inner", "stored under the part after $")
  t.eq(_G["com.example.Plain"], nil, "the dex form does not add the loader to the search")
  t.raises("java.lang.ClassNotFoundException", import, "fixtures/import/extra.dex:com.example.Missing")
  t.raises("java.io.FileNotFoundException", import, "fixtures/import/nothing.dex:com.example.Greeter")
end)

t.case("compile adds a dex file to class resolution", function()
  compile "fixtures/import/extra.dex"
  compile "fixtures/import/extra.dex"
  t.eq(tostring(_G["com.example.Plain"]), "class com.example.Plain", "full names resolve")
  t.eq(bridge.loaded["com.example.Plain"], _G["com.example.Plain"], "cached")
  import "com.example.*"
  t.eq(tostring(Plain), "class com.example.Plain", "short names resolve")
  t.eq(tostring(Outer_Inner), "class com.example.Outer$Inner", "massaged for dex loaders too")
  t.raises("java.io.FileNotFoundException", compile, "fixtures/import/none.dex")
end)

t.case("the native-library searcher reports what it looked for", function()
  local searchers = package.searchers
  t.eq(searchers[5]("mylib"), "\n\tno file ./libs/libmylib.so", "appended after the four standard searchers")
  local ok, err = pcall(require, "some.native.mod")
  t.ok(err:find("\n\tno file ./libs/libsome.native.mod.so", 1, true), err)
end)

t.done()
