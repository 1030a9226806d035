-- luazh: toasts, the card toast and the one-button dialog.
require "import"
import "android.widget.*"
import "android.view.*"
import "android.os.*"
require "luazh"
local t = require "support.check"
local headless = require "headless"

local function last_toast()
  local all = headless.toasts()
  return all[#all]
end

t.case("提示 shows a short text toast of any value", function()
  for _, c in ipairs {{"hi", "hi"}, {12, "12"}, {true, "true"}} do
    提示(c[1])
    local toast = last_toast()
    t.eq(toast.text, c[2], "text of " .. tostring(c[1]))
    t.eq(toast.duration, Toast.LENGTH_SHORT, "short")
    t.eq(toast.view, nil, "a text toast")
  end
end)

t.case("MD提示 builds a card around the message, defaults and given values", function()
  MD提示("消息")
  local v = last_toast().view
  t.eq(v.getCardElevation(), 4, "default elevation")
  t.eq(v.getRadius(), 8, "default radius")
  local mess = v.getChildAt(0)
  t.eq(tostring(mess.getText()), "消息", "message")
  t.eq(mess.getCurrentTextColor(), -1, "white text")
  t.eq(last_toast().duration, Toast.LENGTH_SHORT, "short")
  MD提示(42, 0xff0000ff, 0xff00ff00, 10, 3)
  v = last_toast().view
  t.eq(v.getCardElevation(), 10, "elevation")
  t.eq(v.getRadius(), 3, "radius")
  t.eq(tostring(v.getChildAt(0).getText()), "42", "text of a number")
  t.eq(v.getChildAt(0).getCurrentTextColor(), 0xff00ff00 - 0x100000000, "text colour")
end)

t.case("弹窗1: title, message, one button that calls back and closes", function()
  local called = 0
  弹窗1("标题", "内容", "好", function() called = called + 1 end)
  local dialogs = headless.dialogs()
  local d = dialogs[#dialogs]
  local info = headless.dialogInfo(d)
  t.eq(info.title, "标题", "title")
  t.eq(info.message, "内容", "message")
  t.eq(info.positive, "好", "button")
  t.eq(info.negative, nil, "no second button")
  t.eq(d.isShowing(), true, "shown")
  d.getButton(-1).performClick()
  headless.idle(100)
  t.eq(called, 1, "callback")
  t.eq(d.isShowing(), false, "closed")
  弹窗1("a", "b", "c")
  dialogs = headless.dialogs()
  d = dialogs[#dialogs]
  d.getButton(-1).performClick()
  t.eq(d.isShowing(), false, "closes without a callback")
end)

t.done()
