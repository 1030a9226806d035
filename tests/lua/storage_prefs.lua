-- Storage that outlives a run: shared preferences and the shared-data store are real files
-- in the app's data folder (.korvane/<package>/ of the working folder, or --data DIR), read
-- back by the next run in that folder.
local t = require "support.check"

local bin = os.getenv("KORVANE_BIN")

-- Runs source as a script in folder dir (its working folder); returns output and exit status.
local function run_in(dir, source, options)
  local script = dir .. "/script.lua"
  t.write_file(script, source)
  local p = io.popen("cd '" .. dir .. "' && '" .. bin .. "' run " .. (options or "") .. " script.lua 2>&1")
  local out = p:read("a")
  local _, _, status = p:close()
  return out, status
end

local writer = [[
local p = activity.getSharedPreferences("settings", activity.MODE_PRIVATE)
print(p.contains("name"), p.getString("name", "none"))
local e = p.edit().putString("name", "Zoë \"q\"\n").putInt("count", 2147483647).putLong("big", 9007199254740993)
e.putBoolean("on", true).putFloat("ratio", 0.5).putString("gone", "x").remove("gone")
print(e.commit())
activity.setSharedData("ONE-TIME-DIALOG-MARK", "|1|2")
activity.setSharedData("n", 7)
]]

local reader = [[
local p = activity.getSharedPreferences("settings", 0)
print(p.getString("name", nil), p.getInt("count", 0), p.getLong("big", 0), p.getBoolean("on", false),
      p.getFloat("ratio", 0), p.contains("gone"), p.getString("gone", nil))
print(activity.getSharedData("ONE-TIME-DIALOG-MARK"), math.type(activity.getSharedData("n")), activity.getSharedData("none"))
p.edit().clear().putString("after", "clear").apply()
local all = bridge.astable(p.getAll())
print(all.after, all.name)
]]

t.case("preferences and shared data written by one run are read by the next", function()
  local dir = t.tmpdir("two-runs")
  local out, status = run_in(dir, writer)
  t.eq(status, 0, out)
  t.eq(out, "false\tnone\ntrue\n")
  local f = io.open(dir .. "/.korvane/com.korvane.app/shared_prefs/settings.json")
  t.ok(f, "the preferences file is in the data folder")
  f:close()
  out, status = run_in(dir, reader)
  t.eq(status, 0, out)
  t.eq(out, "Zoë \"q\"\n\t2147483647\t9007199254740993\ttrue\t0.5\tfalse\tnil\n|1|2\tinteger\tnil\nclear\tnil\n")
end)

t.case("a fresh working folder has no data folder until something is written", function()
  local dir = t.tmpdir("fresh")
  local out = run_in(dir, 'print(activity.getSharedPreferences("s", 0).getInt("k", -1), activity.getSharedData("k"))')
  t.eq(out, "-1\tnil\n")
  t.eq(io.open(dir .. "/.korvane"), nil, "reading writes nothing")
end)

t.case("--data chooses the data folder; the package names the default one", function()
  local dir = t.tmpdir("data-option")
  local out, status = run_in(dir, 'activity.setSharedData("k", "v") print(activity.getFilesDir().getPath())',
                             "--data elsewhere/app")
  t.eq(status, 0, out)
  t.eq(out, dir .. "/elsewhere/app/files\n")
  t.eq(run_in(dir, 'print(activity.getSharedData("k"))', "--data elsewhere/app"), "v\n")
  t.eq(run_in(dir, 'print(activity.getSharedData("k"))'), "nil\n", "the default folder is another one")
  t.eq(run_in(dir, 'print(activity.getCacheDir().getPath())', "--package org.example.x"),
       dir .. "/.korvane/org.example.x/cache\n")
end)

t.case("typed getters refuse a value of another type; bad names and values are refused", function()
  local p = activity.getSharedPreferences("typed", 0)
  p.edit().putString("s", "text").putInt("i", 3).commit()
  t.raises("java.lang.ClassCastException: java.lang.String cannot be cast to java.lang.Integer", p.getInt, "s", 0)
  t.raises("java.lang.Integer cannot be cast to java.lang.Boolean", p.getBoolean, "i", false)
  t.eq(p.getString("s", nil), "text", "the stored value is kept")
  t.raises("contains a path separator", activity.getSharedPreferences, "../escape", 0)
  t.raises("IllegalArgumentException", activity.setSharedData, "k", activity)
end)

t.case("a damaged preferences file counts as empty and is replaced", function()
  local dir = t.tmpdir("damaged")
  os.execute("mkdir -p '" .. dir .. "/.korvane/com.korvane.app/shared_prefs'")
  t.write_file(dir .. "/.korvane/com.korvane.app/shared_prefs/s.json", "{not json")
  local out = run_in(dir, [[
local p = activity.getSharedPreferences("s", 0)
print(p.getInt("k", -1), p.edit().putInt("k", 1).commit())]])
  t.eq(out, "-1\ttrue\n")
  t.eq(run_in(dir, 'print(activity.getSharedPreferences("s", 0).getInt("k", -1))'), "1\n")
  out = run_in(dir, [[print(activity.getSharedPreferences("s", 0).edit().putString("b", "a\255z").commit())]])
  t.eq(out, "true\n", "a text that is no UTF-8 is stored")
  t.eq(run_in(dir, 'print(activity.getSharedPreferences("s", 0).getString("b", nil))'), "a\239\191\189z\n",
       "read back with U+FFFD in place of the bad byte")
end)

t.done()
