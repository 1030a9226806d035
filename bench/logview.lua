-- The log viewer and the debug console's Logcat tab on a system log of 100,000 records: the
-- time from the read to the list filled, and the peak memory over the baseline.
--   korvane run --page-project --package dev.aruzivadu --autoload simple_debug_helper \
--     bench/logview.lua viewer|console
require "import"
local headless = require "headless"
local which = ... or "viewer"
local N = 100000

local function now() return System.nanoTime() / 1e9 end
local function status_kb(field)
  local f = io.open("/proc/self/status")
  local s = f:read("a")
  f:close()
  return tonumber(s:match(field .. ":%s*(%d+)"))
end

local Log = bridge.bindClass("android.util.Log")
local levels = { "v", "d", "i", "w", "e" }
local tags = { "lua", "app", "net", "test", "tcc" }
for i = 1, N do
  Log[levels[i % 5 + 1]](tags[(i // 5) % 5 + 1], "record number " .. i .. " with a message of ordinary length")
end
collectgarbage()
collectgarbage()

local count, t0, base
-- The peak is measured from here: clear_refs "5" resets the process's peak resident size.
local function reset_peak()
  local f = io.open("/proc/self/clear_refs", "w")
  if f then f:write("5") f:close() end
end

if which == "viewer" then
  local root = arg[0]:match("^(.*)/bench/[^/]*$")
  local parent = activity.getUiManager().viewPager.getParent()
  dofile(root .. "/share/korvane/tesselproject/pages/logcat/main.lua")
  headless.idle()
  collectgarbage()
  base = status_kb("VmRSS")
  reset_peak()
  t0 = now()
  onMenuItemClick("All")
  headless.idle()
  count = parent.getChildAt(1).getAdapter().getCount()
else
  local ids = debug.getregistry()["korvane.debug_console"].ids
  headless.idle()
  collectgarbage()
  base = status_kb("VmRSS")
  reset_peak()
  t0 = now()
  ids.logcat_choose_a.getChildAt(0).performClick()  -- All
  headless.idle()
  count = ids.logcat_lv.getAdapter().getCount()
end
local t1 = now()
local peak = status_kb("VmHWM")
print(string.format("%-8s %d records: read to list filled %.3f s, peak memory %.1f MB over the baseline (%d rows)",
                    which, N, t1 - t0, (peak - base) / 1024, count))
