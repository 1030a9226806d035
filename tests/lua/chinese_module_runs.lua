-- The page module in nested page-project runs: one-time dialogs marked in the data folder for
-- later runs (several built before any is shown keep every mark), the installer intent by
-- platform level and package, and both ways 退出程序 ends.
local t = require "support.check"

local bin = os.getenv("KORVANE_BIN")

-- Runs source as a page script in dir with options; returns its output and exit status.
local function run_page(dir, source, options)
  t.write_file(dir .. "/main.lua", 'require "import"\n' .. source)
  local p = io.popen("cd '" .. dir .. "' && '" .. bin .. "' run --page-project --autoload chinese_module "
    .. (options or "") .. " main.lua 2>&1")
  local out = p:read("a")
  local _, _, status = p:close()
  return out, status
end

local first_run = [[
local headless = require "headless"
local mark = function() return tostring(activity.getSharedData("ONE-TIME-DIALOG-MARK")) end
local d5 = 泡沫对话框(5)
print("built", mark())
d5.设置标题("five").显示()
print("shown", mark())
local d7 = 泡沫对话框(activity, 7).设置标题("seven")
local d8 = 泡沫对话框(8).设置标题("eight")
泡沫对话框(9).设置标题("never shown")
d8.显示()
d7.show()
泡沫对话框(12).显示()
print("all", mark(), #headless.dialogs())
]]

local second_run = [[
local headless = require "headless"
local chain = 泡沫对话框(5)
print(chain.设置标题("again").显示().anything(1, 2) == chain, #headless.dialogs())
print(泡沫对话框(activity, 7).显示() ~= nil, #headless.dialogs())
泡沫对话框(1).设置标题("one").显示()
泡沫对话框(9).显示()
print(#headless.dialogs(), headless.dialogInfo(headless.dialogs()[1]).title)
print(activity.getSharedData("ONE-TIME-DIALOG-MARK"))
]]

t.case("one-time dialogs across two runs with one data folder", function()
  local dir = t.tmpdir("chinese_module_once")
  local out, status = run_page(dir, first_run)
  t.eq(status, 0, out)
  t.eq(out, "built\t|\nshown\t||5\nall\t||5|8|7|12\t4\n")
  out, status = run_page(dir, second_run)
  t.eq(status, 0, out)
  t.eq(out, "true\t0\ntrue\t0\n2\tone\n||5|8|7|12|1|9\n")
  local other = t.tmpdir("chinese_module_once_other")
  out = run_page(other, 'print(泡沫对话框(5).显示() ~= nil, #require("headless").dialogs())')
  t.eq(out, "true\t1\n", "a fresh data folder has no marks")
end)

t.case("the installer intent by platform level and package", function()
  local dir = t.tmpdir("chinese_module_apk")
  local script = [[
安装APK("/sdcard/dl/app.apk")
local i = require("headless").intents()[1].intent
print(i.getDataString(), i.getFlags(), i.getType())
]]
  local cases = {
    {"--sdk 23", "file:///sdcard/dl/app.apk\t268435456\tapplication/vnd.android.package-archive\n"},
    {"--sdk 24 --package com.example.one", "^content://com%.example%.one%.FileProvider/.*\t268435457\t"},
    {"--sdk 33 --package org.two", "^content://org%.two%.FileProvider/.*\t268435457\t"},
  }
  for _, c in ipairs(cases) do
    local out, status = run_page(dir, script, c[1])
    t.eq(status, 0, out)
    if c[2]:sub(1, 1) == "^" then t.ok(out:find(c[2]), c[1] .. ": " .. out)
    else t.eq(out, c[2], c[1]) end
  end
end)

t.case("加载Js below level 19 loads the script as a javascript: URL", function()
  local dir = t.tmpdir("chinese_module_js")
  local out, status = run_page(dir, [[
加载Js("go()", function() print("no callback below 19") end)
返回网页顶部()
require("headless").idle()
print(获取网址())
]], "--sdk 18")
  t.eq(status, 0, out)
  t.eq(out, "javascript:scrollTo(0,0)\n")
end)

t.case("退出程序: the page ends in the environment's own app, the process elsewhere", function()
  local dir = t.tmpdir("chinese_module_exit")
  local script = [[
print("before")
退出程序()
print("after", activity.isFinishing())
]]
  local out, status = run_page(dir, script, "--package dev.aruzivadu")
  t.eq(status, 0, out)
  t.eq(out, "before\nafter\ttrue\n")
  out, status = run_page(dir, script, "--package com.example.app")
  t.eq(status, 0, out)
  t.eq(out, "before\n", "System.exit(0) ends the run")
  -- The exit guard replaces the global System; the module calls it through that name.
  out, status = run_page(dir, 'System = {exit = function(n) print("guarded", n) end}\n' .. script,
    "--package com.example.app")
  t.eq(status, 0, out)
  t.eq(out, "before\nguarded\t0\nafter\tfalse\n")
end)

t.done()
