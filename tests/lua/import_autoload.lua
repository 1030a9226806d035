-- korvane-run: --page-project --autoload fixtures.import.auto_a,fixtures.import.auto_broken,fixtures.import.auto_c
-- Auto-load in a page project: modules of the host's list are imported in order; a failure
-- ends the step silently.
require "import"
local t = require "support.check"

t.case("auto-load imports the list up to the first failure", function()
  t.eq(activity.getClass().getSimpleName(), "TesselActivity")
  t.eq(type(auto_a), "function")
  t.eq(auto_a(), "auto a")
  t.eq(rawget(_G, "auto_c"), nil, "names after the failing one are not imported")
  t.eq(bridge.imported[#bridge.imported], "fixtures.import.auto_a", "recorded after the set-up's own imports")
end)

t.case("outside a page project nothing is auto-loaded", function()
  local script = t.tmpdir("plain") .. "/main.lua"
  local f = assert(io.open(script, "w"))
  f:write('require "import"\nprint(activity.getClass().getSimpleName(), table.concat(bridge.imported, ","))\n')
  f:close()
  local bin = os.getenv("KORVANE_BIN")
  local p = io.popen(bin .. " run --autoload fixtures.import.auto_a " .. script)
  t.eq(p:read("a"), "Activity\tloadbitmap,loadlayout\n", "only the set-up's own imports")
  p:close()
  p = io.popen(bin .. " run --service --page-project --autoload a " .. script .. " 2>&1")
  t.ok(p:read("a"):find("attempt to index a nil value (global 'activity')", 1, true), "a service has no activity")
  p:close()
end)

t.done()
