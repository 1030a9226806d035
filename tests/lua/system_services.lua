-- System services by name and what they record: clipboard with ClipData, connectivity and
-- wifi, network interfaces, wake locks, downloads, SMS, the device id by level, traffic
-- counters against a local server, and the content resolver over added rows.
require "import"
import "android.content.*"
import "android.net.*"
import "java.net.NetworkInterface"
import "android.os.PowerManager"
import "android.app.DownloadManager"
import "android.telephony.SmsManager"
local t = require "support.check"
local headless = require "headless"
local server = require "fixtures.http.server"
local http = require "http"

-- A Uri where the platform has the class, else the text the simulated calls also take.
local has_uri, Uri = pcall(bridge.bindClass, "android.net.Uri")
local function uri(s) return has_uri and Uri.parse(s) or s end

t.case("services by name", function()
  local names = {
    { Context.CLIPBOARD_SERVICE, "clipboard", "android.content.ClipboardManager" },
    { Context.CONNECTIVITY_SERVICE, "connectivity", "android.net.ConnectivityManager" },
    { Context.WIFI_SERVICE, "wifi", "android.net.wifi.WifiManager" },
    { Context.POWER_SERVICE, "power", "android.os.PowerManager" },
    { Context.DOWNLOAD_SERVICE, "download", "android.app.DownloadManager" },
    { Context.TELEPHONY_SERVICE, "phone", "android.telephony.TelephonyManager" },
    { Context.WINDOW_SERVICE, "window", nil },
  }
  for _, n in ipairs(names) do
    t.eq(n[1], n[2])
    local s = activity.getSystemService(n[1])
    t.ok(s ~= nil, n[2])
    if n[3] then t.eq(s.getClass().getName(), n[3]) end
    t.eq(activity.getSystemService(n[1]), s, n[2] .. " is one object")
  end
  t.eq(activity.getSystemService("no such service"), nil)
end)

t.case("the clipboard and its ClipData", function()
  local cm = activity.getSystemService(Context.CLIPBOARD_SERVICE)
  t.eq(cm.getPrimaryClip(), nil, "empty at start")
  t.eq(cm.getText(), nil)
  cm.setPrimaryClip(ClipData.newPlainText("label", "copied text"))
  local clip = cm.getPrimaryClip()
  t.eq(clip.getDescription().getLabel(), "label")
  t.eq(clip.getItemAt(0).getText(), "copied text")
  t.eq(clip.getItemCount(), 1)
  t.eq(cm.getText(), "copied text")
  t.eq(headless.clipboard(), "copied text", "the service and headless share the clipboard")
  cm.setText("plain")
  t.eq(cm.getPrimaryClip().getItemAt(0).getText(), "plain")
  t.eq(cm.getPrimaryClip().getDescription().getLabel(), nil)
  t.raises("IndexOutOfBoundsException", clip.getItemAt, 1)
end)

t.case("connectivity, wifi and network interfaces", function()
  local cm = activity.getSystemService(Context.CONNECTIVITY_SERVICE)
  local info = cm.getActiveNetworkInfo()
  t.same({ info.getType(), info.getTypeName(), info.isConnected() }, { 1, "WIFI", true }, "wifi until set")
  headless.setNetwork("mobile")
  t.same({ cm.getActiveNetworkInfo().getType(), cm.getActiveNetworkInfo().getTypeName() }, { 0, "MOBILE" })
  local wifi = activity.getSystemService(Context.WIFI_SERVICE)
  t.eq(wifi.disconnect(), false, "not on wifi: nothing to leave")
  t.ok(cm.getActiveNetworkInfo() ~= nil)
  headless.setNetwork("wifi")
  t.eq(wifi.disconnect(), true)
  t.eq(cm.getActiveNetworkInfo(), nil, "disconnected: no network")
  headless.setNetwork("mobile")
  headless.setNetwork(nil)
  t.eq(cm.getActiveNetworkInfo(), nil)
  t.raises("invalid option 'ethernet'", headless.setNetwork, "ethernet")

  local function interfaces()
    local out, e = {}, NetworkInterface.getNetworkInterfaces()
    while e.hasMoreElements() do
      local n = e.nextElement()
      local addrs = {}
      local list = n.getInterfaceAddresses()
      for i = 0, list.size() - 1 do addrs[#addrs + 1] = list.get(i).getAddress().getHostAddress() end
      out[#out + 1] = { n.getName(), n.isUp(), addrs }
    end
    return out
  end
  t.same(interfaces(), { { "lo", true, { "127.0.0.1" } } })
  headless.setNetworkInterfaces({
    { name = "lo", up = true, addresses = { "127.0.0.1", "::1" } },
    { name = "wlan0", up = false, addresses = { "192.168.1.7" } },
    { name = "rmnet0", addresses = {} },
  })
  t.same(interfaces(), { { "lo", true, { "127.0.0.1", "::1" } }, { "wlan0", false, { "192.168.1.7" } }, { "rmnet0", true, {} } })
  -- Another thread lists the same interfaces.
  local seen = bridge.bindClass("java.util.ArrayList")()
  thread(function(l)
    local e = bridge.bindClass("java.net.NetworkInterface").getNetworkInterfaces()
    while e.hasMoreElements() do l.add(e.nextElement().getName()) end
  end, seen)
  t.ok(headless.idle(2000))
  t.eq(seen.size(), 3, "interfaces seen from another thread")
  t.eq(seen.get(1), "wlan0")
  t.raises("name expected", headless.setNetworkInterfaces, { { up = true } })
end)

t.case("wake locks held now", function()
  local pm = activity.getSystemService(Context.POWER_SERVICE)
  local a = pm.newWakeLock(PowerManager.PARTIAL_WAKE_LOCK, "app:sync")
  local b = pm.newWakeLock(PowerManager.SCREEN_BRIGHT_WAKE_LOCK, "app:screen")
  t.same(headless.wakeLocks(), {}, "made, not acquired")
  a.acquire()
  b.acquire()
  a.acquire()
  t.same(headless.wakeLocks(), { { level = 1, tag = "app:sync" }, { level = 10, tag = "app:screen" } })
  b.release()
  a.release()
  t.same(headless.wakeLocks(), { { level = 1, tag = "app:sync" } }, "counted: one acquire left")
  a.release()
  t.eq(a.isHeld(), false)
  t.raises("WakeLock under-locked app:sync", a.release)
  t.eq(pm.isIgnoringBatteryOptimizations(activity.getPackageName()), false)
end)

t.case("downloads and SMS are recorded, nothing leaves", function()
  local dm = activity.getSystemService(Context.DOWNLOAD_SERVICE)
  local r = DownloadManager.Request(uri("http://127.0.0.1:9/file.zip"))
  r.setAllowedNetworkTypes(DownloadManager.Request.NETWORK_WIFI)
    .setDestinationInExternalPublicDir("Download", "app/file.zip")
    .setTitle("file.zip")
    .setNotificationVisibility(DownloadManager.Request.VISIBILITY_VISIBLE_NOTIFY_COMPLETED)
  t.eq(dm.enqueue(r), 1)
  t.eq(dm.enqueue(DownloadManager.Request(uri("http://127.0.0.1:9/b"))), 2)
  local d = headless.downloads()
  t.eq(#d, 2)
  t.eq(tostring(d[1].uri), "http://127.0.0.1:9/file.zip")
  t.same({ d[1].allowedNetworkTypes, d[1].dirType, d[1].subPath, d[1].title, d[1].notificationVisibility },
    { 2, "Download", "app/file.zip", "file.zip", 1 })
  t.same({ d[2].allowedNetworkTypes, d[2].dirType, d[2].title }, { -1, nil, nil }, "unset: -1 and nil")

  local sms = SmsManager.getDefault()
  sms.sendTextMessage("5554", nil, "hello", nil, nil)
  t.same(headless.sms(), { { destinationAddress = "5554", text = "hello" } })
  t.raises("Invalid destinationAddress", sms.sendTextMessage, "", nil, "x", nil, nil)
  t.raises("Invalid message body", sms.sendTextMessage, "5554", nil, "", nil, nil)
  t.eq(#headless.sms(), 1, "refused messages are not recorded")
end)

t.case("the device id by level", function()
  local tm = activity.getSystemService(Context.TELEPHONY_SERVICE)
  t.raises("SecurityException", tm.getDeviceId)
  local dir = t.tmpdir("system_services")
  t.write_file(dir .. "/old.lua", 'require "import"\nprint(activity.getSystemService("phone").getDeviceId())\n')
  local p = io.popen(os.getenv("KORVANE_BIN") .. " run --sdk 28 " .. dir .. "/old.lua 2>&1")
  t.eq(p:read("a"), "000000000000000\n", "below level 29")
  p:close()
end)

t.case("traffic counters count what HTTP received", function()
  local srv = server.start("replies.txt", t.tmpdir("system_services_http"))
  local before = TrafficStats.getTotalRxBytes()
  t.eq(TrafficStats.getTotalRxBytes(), before, "unchanged while nothing downloads")
  t.eq(http.get(srv:url("/ok")), "hello")
  local got = TrafficStats.getTotalRxBytes() - before
  t.eq(got, 69, "status line, headers, blank line and body")
  t.eq(bridge.bindClass("android.zad.TrafficStats").getTotalRxBytes(), TrafficStats.getTotalRxBytes())
  srv:stop()
end)

t.case("the content resolver over added rows", function()
  local cr = activity.getContentResolver()
  t.eq(cr.query(uri("content://sms/inbox"), nil, nil, nil, nil), nil, "nothing added")
  headless.addContent("content://sms/inbox", { address = "5554", body = "hi" })
  headless.addContent("content://sms/inbox", { address = "5556", body = "there", read = "1" })
  local c = cr.query(uri("content://sms/inbox"), nil, nil, nil, nil)
  t.eq(c.getCount(), 2)
  t.eq(c.getColumnCount(), 3, "all columns of all rows")
  t.eq(c.moveToFirst(), true)
  t.eq(c.getString(c.getColumnIndex("body")), "hi")
  t.eq(c.getString(c.getColumnIndexOrThrow("read")), nil, "a column this row lacks")
  t.eq(c.moveToNext(), true)
  t.eq(c.getString(c.getColumnIndexOrThrow("address")), "5556")
  t.eq(c.moveToNext(), false)
  t.eq(c.getColumnIndex("nope"), -1)
  t.raises("column 'nope' does not exist", c.getColumnIndexOrThrow, "nope")
  local p = cr.query(uri("content://sms/inbox"), { "body" }, nil, nil, nil)
  t.eq(p.getColumnCount(), 1, "the projection picks columns")
  p.moveToFirst()
  t.eq(p.getString(0), "hi")
  c.close()
  t.raises("closed", c.getCount)
end)

t.done()
