-- korvane-run: --sdk 20
-- Window members that come with later platform levels are missing below them.
require "import"
import "android.view.*"
local t = require "support.check"

t.case("below level 21, 28 and 30", function()
  local window = activity.getWindow()
  t.raises("getStatusBarColor", function() return window.getStatusBarColor() end)
  t.raises("layoutInDisplayCutoutMode", function() return window.getAttributes().layoutInDisplayCutoutMode end)
  t.raises("systemBars", function() return WindowInsets.Type.systemBars() end)
  t.eq(window.getAttributes().flags, 0, "older members are there")
end)

t.done()
