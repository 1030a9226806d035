-- luazh: from level 24 files handed to other apps go through the app's file provider.
-- korvane-run: --sdk 24 --package com.example.one
require "import"
import "android.widget.*"
import "android.os.*"
require "luazh"
local t = require "support.check"
local headless = require "headless"

t.case("安装app hands a readable content URI, not a file URI", function()
  安装app("/sdcard/app.apk")
  local intent = headless.intents()[1].intent
  t.ok(intent.getDataString():match("^content://com%.example%.one%.FileProvider/"), "content URI")
  t.eq(intent.getType(), "application/vnd.android.package-archive", "type")
  t.eq(intent.getFlags(), 0x10000001, "new task and read permission")
end)

t.case("shared files and local media too; URLs stay as they are", function()
  分享文件("/sdcard/photo.jpg")
  local outer = headless.intents()[#headless.intents()].intent
  local inner = outer.getParcelableExtra("android.intent.extra.INTENT")
  t.ok(tostring(inner.getParcelableExtra("android.intent.extra.STREAM")):match("^content://com%.example%.one%.FileProvider/"), "shared file")
  t.eq(inner.getFlags() & 1, 1, "readable")
  t.eq(inner.getType(), "image/jpeg", "type")
  for _, c in ipairs {{播放本地音乐, "/sdcard/a.mp3", "^content://"}, {播放本地视频, "/sdcard/v.mp4", "^content://"},
                      {在线播放视频, "http://h/v.mp4", "^http://h/v%.mp4$"}} do
    c[1](c[2])
    local i = headless.intents()[#headless.intents()].intent
    t.ok(i.getDataString():match(c[3]), "data of " .. c[2] .. ": " .. i.getDataString())
  end
end)

t.done()
