-- korvane-run: --sdk 28
-- Build.VERSION follows --sdk; version codes above the device's level are missing.
local t = require "support.check"

local Build = bridge.bindClass("android.os.Build")

t.case("the running level", function()
  t.eq(Build.VERSION.SDK_INT, 28)
  t.eq(Build.VERSION.SDK, "28")
  t.eq(Build.VERSION.RELEASE, "9")
  t.eq(type(Build.MODEL), "string")
  local codes = {BASE = 1, DONUT = 4, JELLY_BEAN_MR2 = 18, KITKAT = 19, LOLLIPOP = 21, M = 23, N = 24,
                 O = 26, O_MR1 = 27, P = 28, CUR_DEVELOPMENT = 10000}
  for name, level in pairs(codes) do t.eq(Build.VERSION_CODES[name], level, name) end
  t.raises("no static field, method or nested class 'Q'", function() return Build.VERSION_CODES.Q end)
end)

t.case("release texts per level, and levels of other runs", function()
  local bin = os.getenv("KORVANE_BIN")
  local script = t.tmpdir("levels") .. "/v.lua"
  t.write_file(script, [[
local B = bridge.bindClass("android.os.Build")
print(B.VERSION.SDK_INT, B.VERSION.RELEASE, pcall(function() return B.VERSION_CODES.TIRAMISU end))]])
  local rows = {{18, "4.3", false}, {19, "4.4", false}, {29, "10", false}, {30, "11", false},
                {33, "13", true}, {34, "14", true}}
  for _, r in ipairs(rows) do
    local p = io.popen("'" .. bin .. "' run --sdk " .. r[1] .. " '" .. script .. "'")
    local out = p:read("a")
    p:close()
    local level, release, has = out:match("^(%d+)\t(%S+)\t(%a+)")
    t.eq(tonumber(level), r[1], "level " .. r[1])
    t.eq(release, r[2], "release at " .. r[1])
    t.eq(has == "true", r[3], "TIRAMISU at " .. r[1])
  end
end)

t.case("members that came with a later level are missing below it", function()
  local Intent = bridge.bindClass("android.content.Intent")
  local Settings = bridge.bindClass("android.provider.Settings")
  local Environment = bridge.bindClass("android.os.Environment")
  t.eq(Intent.ACTION_OPEN_DOCUMENT, "android.intent.action.OPEN_DOCUMENT", "from 19")
  t.eq(Settings.ACTION_MANAGE_OVERLAY_PERMISSION, "android.settings.action.MANAGE_OVERLAY_PERMISSION", "from 23")
  t.eq(Settings.canDrawOverlays(activity), false)
  t.raises("ACTION_MANAGE_ALL_FILES_ACCESS_PERMISSION", function() return Settings.ACTION_MANAGE_ALL_FILES_ACCESS_PERMISSION end)
  t.eq(activity.getDataDir().getName(), activity.getPackageName(), "from 24")
  local script = t.tmpdir("old-level") .. "/old.lua"
  t.write_file(script, [[
local I = bridge.bindClass("android.content.Intent")
local E = bridge.bindClass("android.os.Environment")
print(pcall(function() return I.ACTION_OPEN_DOCUMENT end), I.ACTION_VIEW ~= nil,
      pcall(function() return E.DIRECTORY_DOCUMENTS end), E.DIRECTORY_PICTURES,
      pcall(function() return activity.getDataDir() end))]])
  local p = io.popen("'" .. os.getenv("KORVANE_BIN") .. "' run --sdk 18 '" .. script .. "'")
  local out = p:read("a")
  p:close()
  local cells = {}
  for cell in out:gsub("\n$", ""):gmatch("[^\t]+") do cells[#cells + 1] = cell end
  t.eq(cells[1], "false", "no ACTION_OPEN_DOCUMENT at 18")
  t.eq(cells[2], "true")
  t.eq(cells[3], "false", "no DIRECTORY_DOCUMENTS at 18")
  t.eq(cells[4], "Pictures")
  t.eq(cells[5], "false", "no getDataDir at 18")
  t.ok(cells[6]:find("no field or method 'getDataDir'", 1, true), cells[6])
  t.eq(Environment.DIRECTORY_DOCUMENTS, "Documents", "there at 28")
end)

t.case("System.out and System.err are two print streams; System.exit ends the run", function()
  local System = bridge.bindClass("java.lang.System")
  t.ok(System.out ~= System.err, "two streams")
  t.eq(System.out.getClass().getName(), "java.io.PrintStream")
  local script = t.tmpdir("exit") .. "/e.lua"
  t.write_file(script, [[
local S = bridge.bindClass("java.lang.System")
S.out.print("a") S.out.println(1) S.err.println("e") print("p") S.exit(7) print("never")]])
  local p = io.popen("'" .. os.getenv("KORVANE_BIN") .. "' run '" .. script .. "' 2>/dev/null")
  local out = p:read("a")
  local _, _, status = p:close()
  t.eq(out, "a1\np\n")
  t.eq(status, 7)
end)

t.done()
