-- System services of the simulated device, row by row: the wifi service's connection and switch.
local t = require "support.check"
local headless = require "headless"

-- Runs body in a run at each level; its printed line is compared with the row's expectation.
local function at_levels(name, body, rows)
  local script = t.write_file(t.tmpdir(name) .. "/probe.lua", body)
  for _, r in ipairs(rows) do
    local p = io.popen("'" .. os.getenv("KORVANE_BIN") .. "' run --virtual-time --sdk " .. r[1] .. " '" .. script .. "' 2>&1")
    t.eq(p:read("a"), r[2] .. "\n", name .. " at level " .. r[1])
    p:close()
  end
end

t.case("WifiManager.getConnectionInfo", function()
  local wifi = activity.getSystemService("wifi")
  headless.setNetworkInterfaces({
    { name = "lo", up = true, addresses = { "127.0.0.1" } },
    { name = "rmnet0", up = false, addresses = { "10.0.0.9" } },
    { name = "wlan0", up = true, addresses = { "fe80::1", "192.168.1.7" } },
  })
  local info = wifi.getConnectionInfo()
  local rows = {
    { "getSSID", "<unknown ssid>" }, { "getBSSID", "02:00:00:00:00:00" }, { "getMacAddress", "02:00:00:00:00:00" },
    -- 192.168.1.7 with its first byte lowest, as Formatter.formatIpAddress reads it
    { "getIpAddress", 0x0701a8c0 }, { "getNetworkId", 0 },
  }
  for _, r in ipairs(rows) do t.eq(info[r[1]](), r[2], r[1]) end
  t.eq(bridge.bindClass("android.net.wifi.WifiInfo").LINK_SPEED_UNITS, "Mbps")
  headless.setNetwork("mobile")
  t.eq(wifi.getConnectionInfo().getIpAddress(), 0, "no address off wifi")
  t.eq(wifi.getConnectionInfo().getNetworkId(), -1)
  headless.setNetwork("wifi")
  t.raises("no field or method 'getFrequencyBand'", function() return info.getFrequencyBand() end)
end)

t.case("WifiManager.setWifiEnabled by level", function()
  local W = bridge.bindClass("android.net.wifi.WifiManager")
  t.eq(W.WIFI_STATE_DISABLED, 1)
  t.eq(W.WIFI_STATE_ENABLED, 3)
  at_levels("wifi", [[
local w = activity.getSystemService("wifi")
local n = activity.getSystemService("connectivity")
local before = w.isWifiEnabled()
local answer = w.setWifiEnabled(false)
print(before, answer, w.isWifiEnabled(), w.getWifiState(), n.getActiveNetworkInfo() ~= nil)]],
    { { 28, "true\ttrue\tfalse\t1\tfalse" }, { 29, "true\tfalse\ttrue\t3\ttrue" } })
end)

t.case("TrafficStats sent and mobile counters, under both names", function()
  local server = require "fixtures.http.server"
  local http = require "http"
  local srv = server.start("replies.txt", t.tmpdir("rows_traffic"))
  local rows = {}
  for _, name in ipairs({ "android.net.TrafficStats", "android.zad.TrafficStats" }) do
    local T = bridge.bindClass(name)
    local sent, mobile = T.getTotalTxBytes(), T.getMobileRxBytes()
    t.eq(http.get(srv:url("/ok")), "hello")
    rows[#rows + 1] = { name, T.getTotalTxBytes() - sent, mobile, T.getMobileRxBytes(), T.getUidTxBytes(1000) == T.getTotalTxBytes() }
  end
  local request = #srv:last()
  t.ok(request > 0, "the server saw the request")
  t.same(rows, { { "android.net.TrafficStats", request, 0, 0, true }, { "android.zad.TrafficStats", request, 0, 0, true } },
         "bytes sent: request line, headers and body; no mobile traffic on wifi")
  headless.setNetwork("mobile")
  local T = bridge.bindClass("android.net.TrafficStats")
  t.eq(T.getMobileRxBytes(), T.getTotalRxBytes(), "all traffic is mobile on a mobile network")
  headless.setNetwork("wifi")
  srv:stop()
end)

t.case("WallpaperManager", function()
  local W = bridge.bindClass("android.app.WallpaperManager")
  local w = W.getInstance(activity)
  t.eq(w, activity.getSystemService(bridge.bindClass("android.content.Context").WALLPAPER_SERVICE), "one service")
  local d = w.getDrawable()
  t.eq(d.getIntrinsicWidth(), 1080, "the default picture has the screen's size")
  t.eq(d.getBitmap().getPixel(0, 0) >> 24 & 0xff, 0xff, "opaque")
  local B = bridge.bindClass("android.graphics.Bitmap")
  local mine = B.createBitmap(4, 3, B.Config.ARGB_8888)
  w.setBitmap(mine)
  t.eq(w.getDrawable().getBitmap(), mine)
  w.clear()
  t.eq(w.getDrawable().getIntrinsicHeight(), 1920, "clear brings the default back")
  t.raises("NullPointerException", w.setBitmap, nil)
end)

t.case("MediaStore columns over an added row, as the gallery picker reads it", function()
  local MediaStore = bridge.bindClass("android.provider.MediaStore")
  local Uri = bridge.bindClass("android.net.Uri")
  t.eq(MediaStore.Images.ImageColumns.DATA, "_data")
  t.eq(MediaStore.Video.Media.DATA, "_data", "inherited by the media tables")
  t.eq(MediaStore.Images.Media.EXTERNAL_CONTENT_URI.toString(), "content://media/external/images/media")
  t.eq(MediaStore.EXTRA_OUTPUT, "output")
  headless.addContent("content://media/external/images/media/7", { _data = "/sdcard/DCIM/a.jpg", _display_name = "a.jpg" })
  local c = activity.getContentResolver().query(Uri.parse("content://media/external/images/media/7"), nil, nil, nil, nil)
  t.eq(c.moveToFirst(), true)
  t.eq(c.getString(c.getColumnIndex(MediaStore.Images.ImageColumns.DATA)), "/sdcard/DCIM/a.jpg")
  c.close()
end)

t.case("the soft keyboard, the window token and the vibrator", function()
  local Context = bridge.bindClass("android.content.Context")
  local im = activity.getSystemService(Context.INPUT_METHOD_SERVICE)
  local edit = bridge.bindClass("android.widget.EditText")(activity)
  t.eq(edit.getWindowToken(), nil, "not attached yet")
  t.eq(edit.isAttachedToWindow(), false)
  activity.setContentView(edit)
  t.ok(edit.getWindowToken(), "attached through the decor view")
  t.eq(edit.getWindowToken(), activity.getWindow().getDecorView().getWindowToken(), "one window, one token")
  local rows = { -- call, answer, shown after
    { function() return im.showSoftInput(edit, im.SHOW_IMPLICIT) end, true, true },
    { function() return im.showSoftInput(edit, 0) end, false, true },
    { function() return im.hideSoftInputFromWindow(edit.getWindowToken(), 0) end, true, false },
    { function() return im.hideSoftInputFromWindow(edit.getWindowToken(), 0) end, false, false },
    { function() return im.hideSoftInputFromWindow(nil, 0) end, false, false },
  }
  for i, r in ipairs(rows) do
    t.eq(r[1](), r[2], "row " .. i)
    t.eq(im.isActive(), r[3], "row " .. i .. " shown")
  end
  im.toggleSoftInput(0, 0)
  t.eq(im.isActive(), true)
  local v = activity.getSystemService(Context.VIBRATOR_SERVICE)
  t.ok(bridge.instanceof(v, bridge.bindClass("android.os.Vibrator")))
  t.eq(v.hasVibrator(), true)
  v.vibrate(100)
  v.vibrate({ 0, 100, 50 }, -1)
  v.cancel()
end)

t.done()
