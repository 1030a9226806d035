-- korvane-run: --sdk 18
-- luazh: window functions below the platform levels that bring their members; a short name
-- the script has not imported fails as on the device.
require "import"
import "android.widget.*"
import "android.view.*"
require "luazh"
local t = require "support.check"

t.case("a missing import fails when the function runs", function()
  t.raises("global 'Build'", 状态栏颜色, 0xff000000)
end)

import "android.os.*"

t.case("below 19, 21 and 23 nothing changes", function()
  local window = activity.getWindow()
  沉浸状态栏()
  状态栏颜色(0xff000000)
  状态栏亮色()
  t.eq(window.getAttributes().flags, 0, "no flags")
  t.eq(window.getDecorView().getSystemUiVisibility(), 0, "no system UI flags")
  全屏()
  t.eq(window.getDecorView().getSystemUiVisibility() ~= 0, true, "全屏 works without cut-out support")
end)

t.done()
