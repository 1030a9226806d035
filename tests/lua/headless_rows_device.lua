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

t.done()
