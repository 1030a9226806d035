-- luazh: from level 24 a package file goes to the installer through the app's file provider.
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
