-- luazh: loading needs the widget classes its snack bar layout names; nothing else runs.
require "import"
local t = require "support.check"

t.case("without the import environment, loading says what is missing", function()
  local script = t.tmpdir("luazh_loading") .. "/bare.lua"
  t.write_file(script, 'require "luazh"')
  local p = io.popen("'" .. os.getenv("KORVANE_BIN") .. "' run '" .. script .. "' 2>&1")
  local out = p:read("a")
  p:close()
  t.ok(out:find('luazh needs the import environment: require "import" first', 1, true), out)
end)

t.case("without android.widget imported, loading fails", function()
  t.raises("LinearLayout", require, "luazh")
end)

t.case("once imported, it loads and the snack bar is laid out to the screen width", function()
  package.loaded.luazh = nil
  import "android.widget.*"
  t.eq(select("#", import "luazh"), 1, "import loads it too")
  t.eq(type(截取), "function", "defined")
  local bar = SnackerBar.build()
  t.eq(bar.bckView.getLayoutParams().width, 1080, "full screen width")
  t.eq(bar.bckView.getChildCount(), 2, "message and button")
  local other = SnackerBar.build()
  t.ok(other.view ~= bar.view, "a new view tree per object")
  bar.shouldDismiss = false
  bar.dismiss = function() error("held bars are not dismissed") end
  indefiniteDismiss(bar)
  local dismissed = false
  other.dismiss = function() dismissed = true end
  indefiniteDismiss(other)
  t.eq(dismissed, false, "the check waits 2 seconds")
  require("headless").run(2000)
  t.eq(dismissed, true, "dismissed when no finger holds it")
  bar.dismiss = function() end
  bar.shouldDismiss = true
end)

t.done()
