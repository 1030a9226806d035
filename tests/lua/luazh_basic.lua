-- luazh: loading, basic tools, unit conversion and colour values.
require "import"
import "android.widget.*"
import "android.view.*"
import "android.os.*"
local t = require "support.check"

t.case("loading defines globals and the load-time pieces", function()
  t.eq(require "luazh", true, "require gives no table")
  for _, name in ipairs {"截取", "替换", "字符串长度", "sjj", "取小数点后n位", "随机数", "执行代码",
                         "shell脚本", "打印", "dp2px", "px2dp", "px2sp", "sp2px", "转16进制", "颜色字体"} do
    t.eq(type(_G[name]), "function", name)
  end
  t.eq(后台运行, 返回桌面, "an alias is the same function")
  t.eq(结束程序, 关闭页面, "an alias is the same function")
  t.ok(Animator and ValueAnimator and AccelerateDecelerateInterpolator, "animation classes imported")
  t.eq(SnackerBar.shouldDismiss, true, "prototype")
  t.eq(type(indefiniteDismiss), "function", "indefiniteDismiss")
  local bar = SnackerBar.build()
  t.eq(bar.shouldDismiss, true, "read through the prototype")
  t.eq(bar.textView.getText(), "", "message view")
  t.eq(bar.actionView.getText(), "DONE", "button text")
end)

-- The same rules written with the interpreter's own functions.
local function escape(s) return (s:gsub("[%p]", "%%%0")) end
local function ref_cut(text, a, b) return text:match(escape(a) .. "(.-)" .. b) end
local function ref_replace(text, a, b) return (text:gsub(escape(a), (b:gsub("%%", "%%%%")))) end

t.case("markers against the plain-Lua reading on random texts", function()
  local alphabet = {"a", "b", ".", "%", "(", ")", "[", "]", "-", "+", "*", "?", "^", "$", "你", " ", "="}
  math.randomseed(7)
  local function random_text(n)
    local parts = {}
    for i = 1, n do parts[i] = alphabet[math.random(#alphabet)] end
    return table.concat(parts)
  end
  for _ = 1, 400 do
    local text, a, b = random_text(math.random(0, 30)), random_text(math.random(1, 3)), random_text(math.random(0, 3))
    t.eq(替换(text, a, b), ref_replace(text, a, b), "替换 " .. text .. " " .. a .. " " .. b)
    local endm = escape(b)
    t.eq(截取(text, a, endm), ref_cut(text, a, endm), "截取 " .. text .. " " .. a .. " " .. endm)
  end
  t.eq(替换("abc", "", "-"), ("abc"):gsub("", "-"), "empty search text")
end)

t.case("截取 and 替换 edge cases", function()
  t.eq(截取("k=v;", "k=", "$"), "v;", "end marker is pattern syntax")
  t.eq(截取("a[1]b", "[", "]"), "1", "a lone ] matches itself")
  t.eq(截取("a1b2", "a", "%d"), "", "end marker as a class")
  t.eq(截取("x(1)y", "(", "%)"), "1", "escaped start marker")
  t.raises("invalid pattern capture", 截取, "k=v)", "=", ")")
  t.eq(截取("abc", "z", "c"), nil, "no match")
  t.eq(替换("a.b.c", ".", "%"), "a%b%c", "both literal")
  t.eq(select("#", 替换("aa", "a", "b")), 1, "the text alone")
end)

t.case("字符串长度 and sjj", function()
  t.eq(字符串长度("你好"), 2, "characters")
  t.eq(字符串长度("a\255b"), 3, "invalid UTF-8: bytes")
  t.eq(字符串长度(""), 0, "empty")
  local s = "你好世界"
  for _, c in ipairs {
    {{2, 3}, "好世"}, {{2}, "好世界"}, {{2, -2}, "好世"}, {{1, 0}, ""}, {{0, 1}, "你"},
    {{5}, ""}, {{-1}, "界"}, {{-2, -1}, "世界"}, {{"2", "3"}, "好世"}, {{1, 4}, "你好世界"},
  } do
    t.eq(sjj(s, table.unpack(c[1])), c[2], "sjj " .. table.concat(c[1], ","))
  end
  t.raises("bad argument #2", sjj, s)
  t.raises("bad argument #2", sjj, s, 6)
  t.raises("bad argument #3", sjj, s, 1, 5)
end)

t.case("取小数点后n位 rounds the text form, ties away from zero", function()
  for _, c in ipairs {
    {2.675, 2, 2.68}, {1.005, 2, 1.01}, {-2.5, 0, -3.0}, {2.5, 0, 3.0}, {1234.5, -2, 1200.0},
    {1250, -2, 1300.0}, {-1250, -2, -1300.0}, {0.125, 2, 0.13}, {-0.125, 2, -0.13},
    {9.995, 2, 10.0}, {-0.4, 0, 0.0}, {42, 3, 42.0}, {"3.14159", 3, 3.142}, {1e20, 2, 1e20},
    {0.0001, 2, 0.0}, {99.5, -3, 0.0}, {500, -3, 1000.0},
  } do
    local r = 取小数点后n位(c[1], c[2])
    t.eq(math.type(r), "float", "float result")
    t.eq(r, c[3], "取小数点后n位(" .. tostring(c[1]) .. ", " .. c[2] .. ")")
  end
  t.raises("NumberFormatException", 取小数点后n位, "abc", 2)
end)

t.case("随机数, 执行代码, shell脚本, 打印", function()
  for _ = 1, 50 do
    local r = 随机数(3, 5)
    t.ok(r >= 3 and r <= 5 and math.type(r) == "integer", "in range")
  end
  t.raises("interval is empty", 随机数, 5, 3)
  local printed = {}
  local old = print
  print = function(v) printed[#printed + 1] = v end
  t.eq(执行代码("x_from_code = 1"), true, "ran")
  t.eq(x_from_code, 1, "global set")
  t.eq(执行代码("x = = 1"), false, "compile error")
  t.ok(printed[1]:find("^执行代码失败: ") and printed[1]:find("unexpected symbol", 1, true), "compiler's message: " .. printed[1])
  t.eq(执行代码("error('boom')"), false, "run error")
  t.ok(printed[2]:find("boom", 1, true), "run error text")
  t.eq(执行代码("中文变量 = 2"), true, "the script dialect compiles")
  t.eq(中文变量, 2, "its global")
  打印(12, 13)
  t.eq(printed[3], 12, "打印 prints its single argument")
  print = old
  t.eq(shell脚本("printf 'a\\nb'"), "a\nb", "shell output")
end)

t.case("units use the scaled density and keep the fraction", function()
  t.eq(dp2px(10), 30.5, "dp2px")
  t.eq(sp2px(1), 3.5, "sp2px")
  t.eq(px2dp(30), 10.5, "px2dp")
  t.eq(px2sp(31), 31 / 3 + 0.5, "px2sp")
end)

t.case("colour texts and coloured text", function()
  for _, c in ipairs {
    {"#ff0000", 4294901760}, {"80ff0000", 0x80FF0000}, {"255", 255}, {"#fff", 0}, {"#", 0},
    {"", 0}, {"zzzzzz", 0}, {"#12345", 12345}, {"0x10", 16}, {"#80FF0000", 0x80FF0000}, {"-5", 0},
  } do
    t.eq(转16进制(c[1]), c[2], "转16进制 " .. c[1])
  end
  t.eq(转16进制(nil), 0, "missing")
  local s = 颜色字体("你好", 0xffff0000)
  local spans = s.getSpans(0, s.length(), bridge.bindClass("android.text.style.ForegroundColorSpan"))
  t.eq(#spans, 1, "one span")
  t.eq(spans[0].getForegroundColor(), -65536, "its colour")
  t.eq(s.getSpanStart(spans[0]), 0, "start")
  t.eq(s.getSpanEnd(spans[0]), 2, "end")
  t.eq(s.getSpanFlags(spans[0]), 34, "SPAN_EXCLUSIVE_INCLUSIVE")
end)

t.done()
