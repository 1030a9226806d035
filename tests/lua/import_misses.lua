-- Unset globals after import: failed short-name lookups are remembered, and every change that
-- could make such a name resolve makes it resolve at once.
local env_import = require "import"
local t = require "support.check"

t.case("a package import makes a missed short name resolve", function()
  for _ = 1, 3 do t.eq(Button, nil, "missed, and missed again") end
  import "android.widget.*"
  t.eq(tostring(Button), "class android.widget.Button")
end)

t.case("a dex file added with compile makes a missed name resolve", function()
  for _ = 1, 3 do t.eq(_G["com.example.Plain"], nil) end
  compile "fixtures/import/extra.dex"
  t.eq(tostring(_G["com.example.Plain"]), "class com.example.Plain")
end)

t.case("a name the script puts into the loaded-class cache resolves", function()
  t.eq(MadeUpName, nil)
  bridge.loaded.MadeUpName = "from the cache"
  t.eq(MadeUpName, "from the cache")
end)

t.case("each environment keeps its own misses", function()
  local env = env_import({})
  t.eq(env.EditText, nil)
  env.import "android.widget.*"
  t.eq(tostring(env.EditText), "class android.widget.EditText")
  t.eq(env.EditTextX, nil)
  local other = env_import({})
  t.eq(other.EditText, nil, "the package was imported into the first environment only")
end)

t.case("many distinct misses stay correct", function()
  for i = 1, 10000 do t.eq(_ENV["Missing" .. i], nil) end
  t.eq(tostring(ArrayList), "class java.util.ArrayList")
  t.eq(Missing1, nil)
end)
