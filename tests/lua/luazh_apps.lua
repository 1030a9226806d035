-- luazh: installed apps through the package manager, and the system screens as intents.
-- korvane-run: --sdk 23
require "import"
import "android.widget.*"
import "android.view.*"
import "android.os.*"
require "luazh"
local t = require "support.check"
local headless = require "headless"

local function last_intent()
  local all = headless.intents()
  return all[#all]
end

headless.installPackage {packageName = "com.example.notes", label = "笔记", launchActivity = "com.example.notes.Main"}
headless.installPackage {packageName = "com.example.bare", label = "无入口"}
local own = activity.getPackageName()

t.case("安装判断 and its alias", function()
  t.eq(安装判断("com.example.notes"), true, "installed")
  t.eq(是否安装APP(own), true, "the app itself")
  t.eq(安装判断("com.example.missing"), false, "missing")
end)

t.case("打开app and 启动应用 start launch intents; nothing without one", function()
  local before = #headless.intents()
  打开app("com.example.notes")
  t.eq(last_intent().intent.getComponent().getClassName(), "com.example.notes.Main", "launched")
  打开app("com.example.bare")
  启动应用("无入口")
  启动应用("nobody has this label")
  t.eq(#headless.intents(), before + 1, "nothing else started")
  启动应用("笔记")
  t.eq(last_intent().intent.getComponent().getPackageName(), "com.example.notes", "by label")
end)

t.case("intents of the system screens", function()
  local rows = {
    {卸载app, {"com.example.notes"}, "android.intent.action.DELETE", "package:com.example.notes", -1},
    {打开应用详情, {}, "android.settings.APPLICATION_DETAILS_SETTINGS", "package:" .. own, 100},
    {设置权限, {}, "android.settings.APPLICATION_DETAILS_SETTINGS", "package:" .. own, 100},
    {打开已下载软件列表, {}, "android.settings.MANAGE_APPLICATIONS_SETTINGS", nil, -1},
    {安装app, {"/sdcard/a b.apk"}, "android.intent.action.VIEW", "file:///sdcard/a b.apk", -1},
  }
  for i, r in ipairs(rows) do
    r[1](table.unpack(r[2]))
    local e = last_intent()
    t.eq(e.intent.getAction(), r[3], "action " .. i)
    t.eq(e.intent.getDataString(), r[4], "data " .. i)
    t.eq(e.requestCode, r[5], "request code " .. i)
  end
  local e = last_intent().intent
  t.eq(e.getType(), "application/vnd.android.package-archive", "package type")
  t.eq(e.getFlags() & 0x10000000, 0x10000000, "new task")
end)

t.case("打开系统设置 makes the intent and starts nothing", function()
  local before = #headless.intents()
  local intent = 打开系统设置()
  t.eq(intent.getAction(), "android.settings.SETTINGS", "action")
  t.eq(#headless.intents(), before, "not started")
end)

t.case("获取签名 reads the app's own first signature, whatever the argument", function()
  headless.installPackage {packageName = own, label = own, signatures = {"3082abcd"}}
  t.eq(获取签名("com.example.notes"), "3082abcd", "own signature")
  headless.installPackage {packageName = own, label = own}
  t.eq(获取签名(), "", "none")
end)

t.done()
