-- loadlayout and Layout.load on a 1,000-view layout table (100 vertical linear layouts of 9 text
-- views, ten attributes each), against a plain Lua walk of the same table that reads every key
-- (Layout.load copies no colours: "#..." is a plain text to it, so textColor and background
-- fail as attributes; the table has the same keys for both, the printed errors are silenced);
-- then the first
-- layout pass (measure, layout, listeners) over the views it built, as the window's content,
-- with every text measured afresh (the font system's start, once per process, timed apart),
-- and the later passes.
-- Then the same screen drawn to a PNG at 1080 x 1920.
-- Run: build/korvane run bench/layout.lua [ROUNDS]
require "import"
import "android.widget.*"

local rounds = tonumber(arg and arg[1]) or 20
local clock = os.clock

local function text_view(i, j)
  return {
    TextView,
    layout_width = "match_parent",
    layout_height = "wrap_content",
    layout_weight = 1,
    layout_margin = "2dp",
    text = "row " .. i .. "." .. j,
    textSize = "14sp",
    textColor = "#ff333333",
    gravity = "center_vertical|start",
    padding = "4dp",
    visibility = "visible",
  }
end

local root = {
  LinearLayout,
  orientation = "vertical",
  layout_width = "match_parent",
  layout_height = "match_parent",
}
local views = 1
for i = 1, 111 do
  local group = {
    LinearLayout,
    orientation = "horizontal",
    layout_width = "match_parent",
    layout_height = "wrap_content",
    layout_marginTop = "1dp",
    padding = "8dp",
    gravity = "center",
    background = "#fff0f0f0",
    minimumHeight = "48dp",
    elevation = 2,
  }
  views = views + 1
  for j = 1, 8 do
    group[#group + 1] = text_view(i, j)
    views = views + 1
  end
  root[#root + 1] = group
  if views >= 1000 then break end
end

local pairs, type = pairs, type
local function walk(t)
  local n = 0
  for k, v in pairs(t) do
    n = n + 1
    if type(v) == "table" then n = n + walk(v) end
  end
  return n
end

-- The best of several runs, in seconds.
local function best(f, n)
  local b = math.huge
  for _ = 1, n do
    local t0 = clock()
    f()
    b = math.min(b, clock() - t0)
  end
  return b
end

local target = {}
local load_s = best(function() loadlayout(root, target) end, rounds)
local Layout = require "Layout"
local quiet = function() end
local layout_s = best(function()
  local p = print
  print = quiet
  Layout.load(root, target)
  print = p
end, rounds)
local walk_s = best(function() walk(root) end, rounds * 50)
local per_load = load_s / views * 1e9
local per_walk = walk_s / views * 1e9
print(string.format("views in the layout:          %d", views))
print(string.format("loadlayout:                   %.2f ms  %.0f views/s  %.0f ns/view", load_s * 1e3,
  views / load_s, per_load))
print(string.format("plain Lua walk (every key):   %.3f ms  %.0f views/s  %.0f ns/view", walk_s * 1e3,
  views / walk_s, per_walk))
print(string.format("Layout.load:                  %.2f ms  %.0f views/s  %.0f ns/view", layout_s * 1e3,
  views / layout_s, layout_s / views * 1e9))
print(string.format("loadlayout / walk, per view:  %.1fx (goal <= 20x)", per_load / per_walk))
print(string.format("Layout.load / walk, per view: %.1fx (goal <= 20x)", layout_s / walk_s))
print(string.format("Layout.load / loadlayout:     %.2fx (goal <= 1.2x)", layout_s / load_s))

-- Without the colour texts (the one attribute of the table that Layout.load cannot convert,
-- so each text view costs it a printed error with the table's dump):
for _, group in ipairs(root) do
  if type(group) == "table" then
    for _, view in ipairs(group) do
      if type(view) == "table" then view.textColor = nil end
    end
  end
end
local load2_s = best(function() loadlayout(root, target) end, rounds)
local layout2_s = best(function() Layout.load(root, target) end, rounds)
print(string.format("without textColor: loadlayout %.0f ns/view, Layout.load %.0f ns/view, %.2fx; walk %.1fx and %.1fx",
  load2_s / views * 1e9, layout2_s / views * 1e9, layout2_s / load2_s, load2_s / walk_s, layout2_s / walk_s))

local headless = require "headless"
activity.setContentView(loadlayout(root, {}))
-- The font system starts (fontconfig's configuration and caches, the font files) with the
-- first text a process measures: timed apart with a text of another size, so that the pass
-- still meets its texts and its font size afresh.
local warm = TextView(activity)
warm.setText("font system")
warm.setTextSize(9)
local t0 = clock()
warm.measure(0, 0)
local start_s = clock() - t0
t0 = clock()
headless.layout()
local first_s = clock() - t0
print(string.format("font system start (once per process): %.2f ms", start_s * 1e3))
print(string.format("first layout pass (texts measured afresh): %.2f ms (goal < 5 ms)", first_s * 1e3))
local pass_s = best(function() headless.layout() end, rounds)
print(string.format("layout pass of those views:   %.2f ms  %.0f ns/view (goal < 5 ms)", pass_s * 1e3,
  pass_s / views * 1e9))

-- Drawing: the same screen at 1080 x 1920, laid out and drawn to a PNG (the PNG's encoding
-- and writing included).
local out = os.tmpname()
local draw_s = best(function() headless.snapshot(nil, out) end, math.max(3, rounds // 4))
os.remove(out)
print(string.format("layout + drawing + PNG:       %.2f ms (goal < 100 ms)", draw_s * 1e3))
