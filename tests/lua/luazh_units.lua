-- korvane-run: --density 2 --scaled-density 3.5
-- luazh: all four unit functions read the scaled density, the dp ones too.
require "import"
import "android.widget.*"
require "luazh"
local t = require "support.check"

t.case("scaled density 3.5 over density 2", function()
  for _, c in ipairs {{dp2px, 10, 35.5}, {sp2px, 10, 35.5}, {px2dp, 35, 10.5}, {px2sp, 7, 2.5}, {dp2px, -1, -3.0}} do
    t.eq(c[1](c[2]), c[3], tostring(c[2]))
  end
end)

t.done()
