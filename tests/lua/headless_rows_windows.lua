-- Window rows: the display's size through Point, following headless.resize.
require "import"
import "android.graphics.Point"
local t = require "support.check"
local headless = require "headless"

t.case("Display.getSize and getRealSize fill a Point", function()
  local display = activity.getWindowManager().getDefaultDisplay()
  local p = Point()
  display.getSize(p)
  t.same({ p.x, p.y }, { 1080, 1920 })
  headless.resize(1920, 1080)
  display.getRealSize(p)
  t.same({ p.x, p.y }, { 1920, 1080 }, "after resize")
  t.eq(tostring(p), "Point(1920, 1080)")
  t.ok(Point(3, 4).equals(Point(3, 4)), "equal points")
  t.eq(Point(3, 4).equals(3, 5), false)
  p.set(1, 2)
  p.offset(10, 20)
  p.negate()
  t.same({ p.x, p.y }, { -11, -22 })
  t.raises("outSize is null", display.getSize, nil)
  t.eq(display.getRotation(), 0)
end)

t.done()
