-- The import environment: short class names, wildcard imports, package and path proxies,
-- the command proxy on os, env_import and its string form.
local env_import = require "import"
local t = require "support.check"

t.case("set-up and module value", function()
  t.eq(type(env_import), "function")
  t.eq(require "import", env_import, "a second load gives the cached value")
  t.eq(type(bridge.loaded), "table")
  t.eq(type(bridge.imported), "table")
  t.eq(type(import), "function")
  for _, name in ipairs { "enum", "each", "getids", "compile" } do
    t.eq(type(_G[name]), "function", name)
  end
end)

t.case("short names resolve through the initial packages and are cached twice", function()
  t.eq(rawget(_G, "ArrayList"), nil, "not yet stored")
  local AL = ArrayList
  t.eq(tostring(AL), "class java.util.ArrayList")
  t.eq(rawget(_G, "ArrayList"), AL, "stored in the environment")
  t.eq(bridge.loaded["java.util.ArrayList"], AL, "stored in the loaded-class cache")
  t.eq(tostring(String), "class java.lang.String")
  t.eq(NoSuchClassAnywhere, nil, "an unresolved name reads as nothing")
  t.eq(rawget(_G, "NoSuchClassAnywhere"), nil, "failures are not remembered")
end)

t.case("an underscore in a name binds the nested class", function()
  t.eq(tostring(ArrayList_Itr), "class java.util.ArrayList$Itr")
  t.eq(bridge.loaded["java.util.ArrayList$Itr"], ArrayList_Itr, "cached under the massaged name")
end)

t.case("wildcard imports", function()
  t.eq(Activity, nil, "android.app is not an initial package")
  local p1 = import "android.app.*"
  t.eq(p1.__name, "android.app.")
  t.eq(tostring(Activity), "class android.app.Activity")
  t.eq(rawget(_G, "Service"), nil)
  local n = #bridge.imported
  local p2 = import "android.app.*"
  t.ok(p1 ~= p2, "a fresh package proxy each time")
  t.eq(#bridge.imported, n, "no duplicate in the imported-names list")
  t.eq(p2.Service, bridge.bindClass("android.app.Service"))
  t.eq(rawget(p2, "Service"), p2.Service, "a package proxy stores what it bound")
  local err = t.raises("Nope is not in android.app.", function() return p2.Nope end)
  t.ok(err:find("^.-import_environment%.lua:%d+: Nope is not in android%.app%.$"), "positioned: " .. err)
end)

t.case("a wildcard import of a package without simulated classes warns in the system log", function()
  local function warnings()
    local p = io.popen("logcat -d lua:W '*:S'")
    local text = p:read("a")
    p:close()
    return text
  end
  os.execute("logcat -c")
  local proxy = import "android.widgt.*"
  t.eq(proxy.__name, "android.widgt.", "still imported: a dex file may bring the classes")
  import "org.example.nothing.*"
  import "android.widget.*"
  import "android.*"  -- holds android.R
  import "org.*"
  local log = warnings()
  t.ok(log:find('W/lua%(%d+%): import "android%.widgt%.%*": no simulated class is in package android%.widgt; did you mean android%.widget%.%*%?\n'), log)
  t.ok(log:find('import "org.example.nothing.*": no simulated class is in package org.example.nothing\n', 1, true), log)
  t.ok(log:find('import "org.*": no simulated class is in package org\n', 1, true), "subpackages do not count: " .. log)
  t.ok(not log:find('"android.widget.*"', 1, true) and not log:find('"android.*"', 1, true), "packages with classes are quiet")
end)

t.case("import of a full class name and of nested classes", function()
  local Itr = import "java.util.ArrayList$Itr"
  t.eq(tostring(Itr), "class java.util.ArrayList$Itr")
  t.eq(rawget(_G, "Itr"), Itr, "stored under the last component")
  t.eq(bridge.imported[#bridge.imported], "java.util.ArrayList$Itr")
  import "java.util.HashMap"
  t.eq(rawget(_G, "HashMap"), bridge.bindClass("java.util.HashMap"))
  local err = t.raises("cannot find no.such.Thing", import, "no.such.Thing")
  t.eq(err, "cannot find no.such.Thing")
  local ok, err2 = pcall(function() import "no.such.Other" end)
  t.ok(not ok and err2:find("import_environment%.lua:%d+: cannot find no%.such%.Other$"), "at the caller's line: " .. tostring(err2))
end)

t.case("import into another table and of lists", function()
  local target = {}
  t.eq(import("java.util.ArrayList", target), ArrayList)
  t.eq(target.ArrayList, ArrayList)
  local results = import { "java.util.HashMap", "java.util.*", "java.lang.System" }
  t.eq(results[1], bridge.bindClass("java.util.HashMap"))
  t.eq(results[2].__name, "java.util.")
  t.eq(results[3], bridge.bindClass("java.lang.System"))
  t.eq(select("#", import(42)), 0, "a number imports nothing")
  t.eq(select("#", import(nil)), 0)
  local before = rawget(_G, "Service")
  t.raises("cannot find not.a.Class", import, { "java.util.ArrayList", "not.a.Class", "android.app.Service" })
  t.eq(rawget(_G, "Service"), before, "elements after the failing one are not imported")
end)

t.case("env_import", function()
  local e = env_import()
  t.eq(type(e), "table")
  t.eq(e.ArrayList, ArrayList, "a new environment resolves short names")
  t.eq(type(e.import), "function")
  t.eq(type(e.getids), "function")
  t.eq(e.Activity, nil, "starts from the initial package list, not the global one")
  local mine = { keep = 1 }
  t.eq(env_import(mine), mine)
  t.eq(mine.keep, 1)
  t.eq(mine.HashMap, bridge.bindClass("java.util.HashMap"))
  -- a table's own missing-key behaviour is replaced
  local odd = setmetatable({}, { __index = function() return "old" end })
  env_import(odd)
  t.eq(odd.NotAClassHere, nil)
  -- wildcard prefixes of an environment's import go to that environment
  e.import "android.app.*"
  t.eq(e.Service, bridge.bindClass("android.app.Service"))
  -- the string form resolves against the initial packages only and stores nothing
  t.eq(env_import("ArrayList"), ArrayList)
  t.eq(env_import("Activity"), nil, "wildcard imports made elsewhere do not count")
  t.eq(select("#", env_import("NoSuchThing")), 0)
end)

t.case("path proxy on the bridge namespace", function()
  t.eq(bridge.java.util.ArrayList, ArrayList)
  local p = bridge.android.widgetz
  t.eq(type(p), "table")
  t.eq(p.__name, "android.widgetz.")
  t.eq(bridge.android.widgetz, p, "the same read gives the same proxy")
  t.eq(type(bridge.lodaed), "table", "a misspelled field reads as a path proxy")
  t.eq(bridge.lodaed.__name, "lodaed.")
end)

t.case("command proxy on os", function()
  t.eq(os.echo("hello", "world", 3), "hello world 3\n")
  t.eq(os.echo(), "\n", "without arguments the trailing blank stays")
  local p = os.printf
  t.eq(p.__cmd, "printf ")
  t.eq(os.printf["%s-%s"].__cmd, "printf %s-%s ")
  t.ok(os.printf ~= os.printf, "proxies are not cached")
  t.eq(os.sh("-c", "'exit 3'"), "", "the exit status is not reported")
  t.eq(type(os.time()), "number", "the os functions stay")
end)

t.done()
