-- Device identity rows: the secure settings (the device id) and the Build texts the device
-- report prints.
require "import"
import "android.provider.Settings$Secure"
import "android.os.Build"
local t = require "support.check"

t.case("Settings.Secure", function()
  local cr = activity.getContentResolver()
  t.eq(Secure.ANDROID_ID, "android_id")
  local id = Secure.getString(cr, Secure.ANDROID_ID)
  t.ok(type(id) == "string" and id:match("^%x+$") and #id == 16, "16 hex digits: " .. tostring(id))
  t.eq(Secure.getString(cr, "android_id"), id, "the same id every time")
  t.eq(Secure.getString(cr, Secure.DEFAULT_INPUT_METHOD), nil, "a setting nobody set")
  t.eq(Secure.getInt(cr, "accessibility_enabled", 7), 7)
  t.raises("android.provider.Settings$SettingNotFoundException: accessibility_enabled", Secure.getInt, cr,
           "accessibility_enabled")
end)

t.case("Build texts of the device report", function()
  for _, name in ipairs({ "MODEL", "PRODUCT", "DISPLAY", "BRAND", "DEVICE", "CPU_ABI", "HARDWARE", "HOST", "ID",
                          "MANUFACTURER" }) do
    t.eq(type(Build[name]), "string", name)
  end
  t.eq(Build.VERSION.CODENAME, "REL")
end)

t.case("java.lang.Runtime resolves by its short name", function()
  local r = Runtime.getRuntime()
  t.eq(r, Runtime.getRuntime(), "one runtime")
  t.ok(r.availableProcessors() >= 1)
  t.eq(r.maxMemory(), 256 * 1024 * 1024)
  t.ok(r.totalMemory() > 0 and r.totalMemory() <= r.maxMemory())
  t.ok(r.freeMemory() >= 0 and r.freeMemory() <= r.totalMemory())
  local script = t.write_file(t.tmpdir("rows_runtime") .. "/exit.lua", 'require "import" io.write("before") Runtime.getRuntime().exit(3) print("after")')
  local p = io.popen("'" .. os.getenv("KORVANE_BIN") .. "' run '" .. script .. "'; echo \" $?\"")
  t.eq(p:read("a"), "before 3\n", "exit ends the run with its status, output flushed")
  p:close()
end)

t.done()
