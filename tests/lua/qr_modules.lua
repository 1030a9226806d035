-- The qr.* helpers: guarded reads, theme colours by name, theme overlays by id, and the stored
-- edge-to-edge choice with its insets listener (portrait and landscape, old and new levels).
require "import"
import "android.view.*"
local t = require "support.check"
local headless = require "headless"

t.case("Force reads a member or gives nothing", function()
  local Force = require "qr.core.Force"
  t.eq(Force.get({a = 1}, "a"), 1)
  t.eq(Force.get(View, "NO_SUCH_FIELD"), nil, "a missing field")
  t.eq(Force.get(View, "VISIBLE"), 0)
  t.eq(Force.get(setmetatable({}, {__index = function() error("boom") end}), "x"), nil)
end)

t.case("Colors: members of MaterialColors, else theme colours, computed each read", function()
  local Colors = require "qr.material.Colors"
  local MaterialColors = bridge.bindClass("com.google.android.material.color.MaterialColors")
  t.eq(type(Colors.getColor), "function", "a static method is the member, not a colour")
  t.eq(Colors.getColor(activity, 1, 7), MaterialColors.getColor(activity, 1, 7))
  t.eq(Colors.ALPHA_MEDIUM, MaterialColors.ALPHA_MEDIUM)
  local R = bridge.bindClass("com.google.android.material.R$attr")
  t.eq(Colors.colorPrimary, MaterialColors.getColor(activity, R.colorPrimary, android.R.attr.state_enabled))
  t.eq(math.type(Colors.colorPrimary), "integer")
  t.eq(rawget(Colors, "colorPrimary"), nil, "nothing cached")
  t.eq(Colors.textColorPrimary, MaterialColors.getColor(activity, android.R.attr.textColorPrimary,
                                                         android.R.attr.state_enabled), "a platform attribute")
end)

t.case("ThemeOverlayUtils keeps overlays by id and applies them in id order", function()
  local O = require "qr.preferences.ThemeOverlayUtils"
  t.eq(O.getThemeOverlay(5), 0, "never set")
  local before = #headless.appliedStyles()
  O.applyThemeOverlays(activity)
  t.eq(#headless.appliedStyles(), before, "nothing stored, nothing applied")
  O.setThemeOverlay(9, 0x7f0f0009)
  O.setThemeOverlay(2, 0x7f0f0002)
  O.setThemeOverlay(5, 0x7f0f0005)
  O.setThemeOverlay(5, 0)
  t.eq(O.getThemeOverlay(5), 0, "an overlay of 0 removes the id")
  t.eq(O.getThemeOverlay(9), 0x7f0f0009)
  O.applyThemeOverlays(activity)
  local applied = headless.appliedStyles()
  t.same({applied[#applied - 1], applied[#applied]}, {0x7f0f0002, 0x7f0f0009})
  O.clearThemeOverlay(2)
  t.eq(O.getThemeOverlay(2), 0)
  O.clearThemeOverlays(activity)
  t.eq(O.getThemeOverlay(9), 0, "all cleared")
  t.eq(require "qr.preferences.ThemeOverlayUtils", O, "one set per interpreter")
end)

local bin = os.getenv("KORVANE_BIN")
local function run(dir, data, sdk, source)
  t.write_file(dir .. "/script.lua", source)
  local p = io.popen("cd '" .. dir .. "' && '" .. bin .. "' run --virtual-time --sdk " .. sdk ..
                     " --data '" .. data .. "' script.lua 2>&1")
  local out = p:read("a")
  p:close()
  return out
end

local script = [[
require "import"
local headless = require "headless"
local W = require "qr.windowpreferences.WindowPreferencesManager"
local m = W(activity)
assert(m == W(activity), "the same module table")
local decor = activity.getWindow().getDecorView()
io.write("start=", tostring(m.isEdgeToEdgeEnabled()))
m.applyEdgeToEdgePreference(activity.getWindow())
decor.setPadding(1, 1, 1, 1)
headless.resize(1080, 1920)
headless.applyInsets(10, 20, 30, 40)
io.write(" portrait=", decor.getPaddingLeft(), ",", decor.getPaddingTop(), ",", decor.getPaddingRight(), ",", decor.getPaddingBottom())
headless.resize(1920, 1080)
headless.applyInsets(10, 20, 30, 40)
io.write(" landscape=", decor.getPaddingLeft(), ",", decor.getPaddingTop(), ",", decor.getPaddingRight(), ",", decor.getPaddingBottom())
m.toggleEdgeToEdgeEnabled()
io.write(" toggled=", tostring(m.isEdgeToEdgeEnabled()))
io.write(" stored=", tostring(m.getSharedPreferences().contains("edge_to_edge_enabled")), "\n")
]]

t.case("WindowPreferencesManager: default by level, kept across runs, landscape insets", function()
  local dir = t.tmpdir("winprefs")
  local new = run(dir, dir .. "/data30", 30, script)
  t.eq(new, "start=true portrait=1,1,1,1 landscape=10,0,30,40 toggled=false stored=true\n")
  local again = run(dir, dir .. "/data30", 30, script)
  t.eq(again, "start=false portrait=1,1,1,1 landscape=1,1,1,1 toggled=true stored=true\n",
       "the toggle persists; disabled removes the listener")
  local old = run(dir, dir .. "/data29", 29, script)
  t.eq(old, "start=false portrait=1,1,1,1 landscape=1,1,1,1 toggled=true stored=true\n",
       "below level 30 the default is off")
  local third = run(dir, dir .. "/data29", 29, script)
  t.eq(third, "start=true portrait=1,1,1,1 landscape=10,0,30,40 toggled=false stored=true\n",
       "stable insets below level 30")
end)

t.done()
