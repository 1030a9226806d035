-- luazh: Wi-Fi, SMS, sharing, QQ links, downloads, media playback, clipboard and settings.
-- korvane-run: --sdk 23
require "import"
import "android.widget.*"
import "android.os.*"
require "luazh"
local t = require "support.check"
local headless = require "headless"

local own = activity.getPackageName()
local function last_intent()
  local all = headless.intents()
  return all[#all]
end
local function chosen()
  local outer = last_intent().intent
  t.eq(outer.getAction(), "android.intent.action.CHOOSER", "through a chooser")
  t.eq(tostring(outer.getCharSequenceExtra("android.intent.extra.TITLE")), "分享到:", "chooser title")
  return outer.getParcelableExtra("android.intent.extra.INTENT")
end

t.case("Wi-Fi and the active network", function()
  t.eq(判断WiFi是否连接(), true, "wifi")
  headless.setNetwork("mobile")
  t.eq(判断WiFi是否连接(), true, "mobile data counts")
  headless.setNetwork(nil)
  t.eq(判断WiFi是否连接(), false, "none")
  headless.setNetwork("wifi")
  断开网络()
  t.eq(判断WiFi是否连接(), false, "disconnected")
  local wifi = activity.getSystemService("wifi")
  关闭WIFI()
  t.eq(wifi.isWifiEnabled(), false, "off")
  开启WIFI()
  t.eq(wifi.isWifiEnabled(), true, "on")
end)

t.case("发送短信 sends both as text, no centre or reports", function()
  发送短信(10086, 42)
  local s = headless.sms()[1]
  t.eq(s.destinationAddress, "10086", "number")
  t.eq(s.text, "42", "text")
  t.eq(s.scAddress, nil, "no centre")
  t.eq(s.sentIntent, nil, "no sent report")
  t.eq(s.deliveryIntent, nil, "no delivery report")
end)

t.case("分享 and 分享文件 through the chooser", function()
  分享(123)
  local i = chosen()
  t.eq(i.getAction(), "android.intent.action.SEND", "send")
  t.eq(i.getType(), "text/plain", "text")
  t.eq(i.getStringExtra("android.intent.extra.SUBJECT"), "分享", "subject")
  t.eq(i.getStringExtra("android.intent.extra.TEXT"), "123", "text converted")
  t.eq(i.getFlags() & 0x10000000, 0x10000000, "new task")
  for _, c in ipairs {{"/sdcard/photo.jpg", "image/jpeg"}, {"/sdcard/data", "*/*"},
                      {"/sdcard/a.tar.gz", "*/*"}, {"/sdcard/v1.2/notes.txt", "text/plain"}} do
    分享文件(c[1])
    i = chosen()
    t.eq(i.getType(), c[2], "type of " .. c[1])
    t.eq(tostring(i.getParcelableExtra("android.intent.extra.STREAM")), "file://" .. c[1], "stream " .. c[1])
  end
end)

t.case("links and media as ACTION_VIEW", function()
  local rows = {
    {QQ聊天, 12345, "mqqwpa://im/chat?chat_type=wpa&uin=12345", nil},
    {加群, 678, "mqqapi://card/show_pslcard?src_type=internal&version=1&uin=678&card_type=group&source=qrcode", nil},
    {播放本地音乐, "/sdcard/a.mp3", "file:///sdcard/a.mp3", "audio/mp3"},
    {在线播放音乐, "http://h/a.mp3", "http://h/a.mp3", "audio/mp3"},
    {播放本地视频, "/sdcard/v.mp4", "file:///sdcard/v.mp4", "video/mp4"},
    {在线播放视频, "http://h/v.mp4", "http://h/v.mp4", "video/mp4"},
  }
  for _, r in ipairs(rows) do
    r[1](r[2])
    local i = last_intent().intent
    t.eq(i.getAction(), "android.intent.action.VIEW", "view " .. r[3])
    t.eq(i.getDataString(), r[3], "data")
    t.eq(i.getType(), r[4], "type of " .. r[3])
  end
end)

t.case("系统下载文件 enqueues the request and returns nothing", function()
  t.eq(select("#", 系统下载文件("http://h/f.zip", "Download", "f.zip")), 0, "no result")
  local d = headless.downloads()[1]
  t.eq(tostring(d.uri), "http://h/f.zip", "url")
  t.eq(d.allowedNetworkTypes, 3, "mobile and wifi")
  t.eq(d.dirType, "Download", "folder")
  t.eq(d.subPath, "f.zip", "name")
  t.eq(d.notificationVisibility, 1, "notify when completed")
end)

t.case("clipboard, overlay and battery settings", function()
  t.eq(获取剪切板(), nil, "empty")
  写入剪切板(3.5)
  t.eq(tostring(获取剪切板()), "3.5", "written as text")
  t.eq(headless.clipboard(), "3.5", "on the device")
  t.eq(判断悬浮窗权限(), false, "not granted")
  获取悬浮窗权限()
  local e = last_intent()
  t.eq(e.intent.getAction(), "android.settings.action.MANAGE_OVERLAY_PERMISSION", "overlay screen")
  t.eq(e.intent.getDataString(), "package:" .. own, "for the app")
  t.eq(e.requestCode, 100, "for a result")
  ignoreBatteryOptimization()
  e = last_intent()
  t.eq(e.intent.getAction(), "android.settings.REQUEST_IGNORE_BATTERY_OPTIMIZATIONS", "battery request")
  t.eq(e.intent.getDataString(), "package:" .. own, "for the app")
end)

t.done()
