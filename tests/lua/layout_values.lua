-- Layout values: constant names, flag combinations, colours, dimensions and fractions of the
-- screen as loadlayout converts them for a generic setter (read back through View.getTag).
require "import"
local t = require "support.check"
local View = bridge.bindClass("android.view.View")

local function converted(text)
  return loadlayout({ View, tag = text }).getTag()
end

local function f32(x) return (string.unpack("f", string.pack("f", x))) end

t.case("a table of conversions", function()
  local cases = {
    -- sizes and names shared by several families
    { "match", -1 }, { "fill", -1 }, { "match_parent", -1 }, { "fill_parent", -1 },
    { "wrap", -2 }, { "wrap_content", -2 }, { "center", 17 }, { "inherit", 0 },
    { "phon", 4 }, { "phone", 3 }, { "none", 0 }, { "gone", 8 }, { "vertical", 1 },
    { "end", 8388613 }, { "outsideInset", 0x03000000 },
    -- app-bar scroll flags come from the platform's constants
    { "scroll", 1 }, { "enterAlways", 4 }, { "snapMargins", 32 }, { "noScroll", 0 },
    -- flag combinations
    { "top|left", 51 }, { "top|", 48 }, { "scroll|enterAlways|snap", 21 },
    { "actionDone|flagNoExtractUi", 6 | 0x10000000 },
    { "top|nope", "top|nope" }, { "|top", "|top" }, { "top||left", "top||left" }, { "|", "|" },
    { "flagForceAscii", 2147483648 },
    -- texts that stay texts
    { "a", "a" }, { "hello world", "hello world" }, { "", 0 },
    -- numbers as the interpreter reads them
    { "10", 10 }, { "0x10", 16 }, { " 7 ", 7 }, { "1e2", 100.0 }, { "-3.5", -3.5 }, { "10\0dp", "10\0dp" },
    -- colours
    { "#fff", -16773121 }, { "#ff0000", -65536 }, { "#0", -16777216 },
    { "#80000000", -2147483648 }, { "#7fffffff", 2147483647 }, { "#ff3f51b5", -12627531 },
    { "#123456789", "#123456789" }, { "#", "#" }, { "#ffg", "#ffg" },
    -- dimensions with the default metrics (density 3, scaled density 3, xdpi 480)
    { "10dp", 30.0 }, { "10sp", 30.0 }, { "12px", 12.0 }, { "1in", 480.0 }, { "-2dp", -6.0 },
    { ".5dp", 1.5 }, { "72pt", f32(72 * 480 * f32(1 / 72)) }, { "1mm", f32(480 * f32(1 / f32(25.4))) },
    { "10ab", "10ab" }, { "10d", "10d" }, { "dp", "dp" },
    -- fractions of the 1080x1920 screen
    { "50%w", 540.0 }, { "25%h", 480.0 }, { "-10%w", -108.0 }, { "33.3%w", 33.3 * 1080 / 100 },
    { "50%x", "50%x" },
    -- booleans
    { "true", true }, { "false", false },
  }
  for _, c in ipairs(cases) do
    local got = converted(c[1])
    t.eq(got, c[2], string.format("%q", c[1]))
    t.eq(math.type(got), math.type(c[2]), string.format("number kind of %q", c[1]))
  end
end)

t.case("non-text values pass unchanged", function()
  local f = function() end
  t.eq(converted(f), f)
  t.eq(converted(12), 12)
  t.eq(converted(true), true)
end)

t.case("a number part that is not a number is an error of the conversion", function()
  local printed = {}
  local old = print
  print = function(s) printed[#printed + 1] = s end
  local v = loadlayout({ View, tag = "1.2.3dp" })
  print = old
  t.eq(#printed, 1, "printed as an attribute error")
  t.ok(printed[1]:find('invalid number "1.2.3" in "1.2.3dp"', 1, true), printed[1])
  t.eq(v.getTag(), nil, "the setter was not called")
  t.raises('invalid number "1..5" in "1..5%w"', loadlayout, { View, layout_width = "1..5%w" })
end)

t.case("the screen size is the one read when the loader loaded", function()
  local m = activity.getResources().getDisplayMetrics()
  t.eq(m.widthPixels, 1080)
  local lp = loadlayout({ View, layout_width = "50%w", layout_height = "10%h" }).getLayoutParams()
  t.eq(lp.width, 540)
  t.eq(lp.height, 192)
  t.eq(loadlayout({ View, layout_width = "33.3%w" }).getLayoutParams().width, 359, "pixels truncated to int")
end)

t.done()
