-- IconDrawable's square cut, scaling and colour filters read back as pixels; loadGif's
-- drawable for a path and its background for a view at the next layout pass.
require "import"
import "android.widget.*"
import "android.view.*"
local headless = require "headless"
local t = require "support.check"

local here = debug.getinfo(1, "S").source:sub(2):match("(.*)/")
local icon = here .. "/fixtures/layout/icon.png"   -- 3 × 2
local tall = "fixtures/layout2/tall.png"           -- 2 × 3, beside this script

t.case("gif: the global loadGif and java.io", function()
  require "gif"
  t.eq(type(loadGif), "function")
  t.eq(File ~= nil, true, "java.io.* imported")
  local d = loadGif(icon)
  t.ok(d ~= nil and d.getBitmap().getWidth() == 3, "a drawable at once for a path")
  t.eq(loadGif(here .. "/no-such.gif"), nil)
end)

t.case("gif: a view's background at the next layout pass; width 0 takes the image's", function()
  local env = {}
  activity.setContentView(loadlayout({LinearLayout, orientation = "vertical",
    {View, id = "fixed", layout_width = 40, layout_height = 30},
    {View, id = "empty", layout_width = 0, layout_height = 0},
    {View, id = "missing", layout_width = 10, layout_height = 10},
  }, env))
  headless.layout()
  t.eq(loadGif(env.fixed, icon), nil)
  loadGif(env.empty, icon)
  loadGif(env.missing, here .. "/no-such.gif")
  t.eq(env.fixed.getBackground(), nil, "nothing before the layout pass")
  headless.layout()
  local bg = env.fixed.getBackground()
  t.ok(bg ~= nil, "the background after it")
  t.same({env.fixed.getWidth(), env.fixed.getHeight()}, {40, 30}, "a fixed size stays")
  t.eq(env.empty.getLayoutParams().width, 3, "width 0 takes the image's width")
  t.eq(env.empty.getLayoutParams().height, 2)
  headless.layout()
  t.same({env.empty.getWidth(), env.empty.getHeight()}, {3, 2})
  t.eq(env.fixed.getBackground(), bg, "later passes do nothing")
  t.eq(env.missing.getBackground(), nil)
end)

-- IconDrawable draws through the graphics classes (bitmaps made by matrix, porter-duff
-- filters); on a platform without them the case says so and checks nothing.
local have_graphics = pcall(bridge.bindClass, "android.graphics.PorterDuffColorFilter")
    and pcall(bridge.bindClass, "android.graphics.Matrix")

t.case("IconDrawable: top-left square, dp size, filters", function()
  if not have_graphics then
    print("IconDrawable: the platform has no PorterDuffColorFilter or Matrix; not checked")
    return
  end
  local IconDrawable = require "IconDrawable"
  local density = activity.getResources().getDisplayMetrics().density
  local d = IconDrawable(tall)
  local b = d.getBitmap()
  t.eq(b.getWidth(), math.floor(24 * density + 0.5), "24 dp by default")
  t.eq(b.getHeight(), b.getWidth(), "the top square")
  t.eq(b.getPixel(0, b.getHeight() - 1), -65536, "red: the green row is cut off")
  t.eq(d.getColorFilter(), nil, "no colour: no filter")
  for _, none in ipairs({"none", 0}) do
    t.eq(IconDrawable(tall, none).getColorFilter(), nil, tostring(none))
  end
  t.eq(IconDrawable(tall, nil, 10).getBitmap().getWidth(), math.floor(10 * density + 0.5))
  local grey = IconDrawable(tall, false).getColorFilter()
  t.ok(grey ~= nil, "false: the grey filter")
  t.eq(grey.getColor() & 0xffffffff, 0xff5f6368)
  t.eq(IconDrawable(tall, 0xff00ff00).getColorFilter().getColor() & 0xffffffff, 0xff00ff00)
  t.raises("", IconDrawable, "fixtures/layout/icon.png")  -- wider than tall
end)

t.done()
