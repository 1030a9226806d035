-- luazh code tools: 去除注释 on texts, 代码高亮 on an EditText (spans at UTF-16 offsets,
-- placed again only where an edit touched, the same as a fresh pass after random edits),
-- 编译文件 writing bytecode that loads back and runs.
require "import"
import "android.widget.*"
import "android.text.*"
import "android.text.style.ForegroundColorSpan"
import "android.text.style.StyleSpan"
require "luazh"
local t = require "support.check"

local BLUE = 0xff0000ff - 0x100000000  -- as the span gives it back, a signed 32-bit int

t.case("去除注释", function()
  for _, c in ipairs {
    {"a = 1 -- note\nb = 2", "a = 1 b = 2"},
    {"x--[[c]]y", "xy"},
    {"a-b", "a-b"},
    {"abc", "abc"},
    {"s = \"--\" .. t\nu = 1", "s = \"u = 1"},
    {"x--[[ unclosed", "x"},
    {"x--[=[ level ]=] y\nz", "xz"},
    {"a --", "a "},
    {"名字 -- 注释\n😀", "名字 😀"},
  } do
    t.eq(去除注释(c[1]), c[2], c[1])
  end
  t.raises("invalid UTF-8 code at byte 2", 去除注释, "ab\xff")
  t.raises("bad argument #1 to '去除注释'", 去除注释, {})
end)

-- {start, end, colour} of every ForegroundColorSpan of the text, in text order.
local function colour_spans(text)
  local out = {}
  local spans = text.getSpans(0, text.length(), ForegroundColorSpan)
  for i = 0, #spans - 1 do
    local s = spans[i]
    out[#out + 1] = {text.getSpanStart(s), text.getSpanEnd(s), s.getForegroundColor()}
  end
  table.sort(out, function(a, b) return a[1] < b[1] or (a[1] == b[1] and a[3] < b[3]) end)
  return out
end

local function editor(text)
  local e = EditText(activity)
  e.setText(text)
  return e
end

t.case("代码高亮 colours global names blue, in UTF-16 units", function()
  local words = {}
  local e = editor("print(x) 😀 local y_print = 名字 type")
  代码高亮(e, words)
  t.eq(words.print, 0xff0000ff, "globals are added to the caller's table")
  t.eq(words.activity, 0xff0000ff, "every global")
  t.same(colour_spans(e.getText()), {
    {0, 5, BLUE},     -- print
    {20, 25, BLUE},   -- the piece after "_" (the emoji before it is two units)
    {31, 35, BLUE},   -- type
  }, "only runs that are globals")
  t.eq(e.getText().getSpanFlags(e.getText().getSpans(0, 5, ForegroundColorSpan)[0]),
       Spanned.SPAN_EXCLUSIVE_EXCLUSIVE, "flags")
end)

t.case("代码高亮 takes the caller's colours; globals win", function()
  local e = editor("local print end")
  代码高亮(e, {["local"] = 0xff00aa00, print = 0x12345678, ["end"] = 7})
  t.same(colour_spans(e.getText()), {{0, 5, 0xff00aa00 - 0x100000000}, {6, 11, BLUE}, {12, 15, 7}})
  local bad = editor("x y")
  t.raises("colour of 'x' is not a number", 代码高亮, bad, {x = "red", y = 1})
  bad.getText().insert(0, "y ")
  t.same(colour_spans(bad.getText()), {}, "a bad table places nothing and leaves no listener")
  t.raises("EditText expected", 代码高亮, TextView(activity), {})
  t.raises("bad argument #2 to '代码高亮'", 代码高亮, editor("x"), nil)
end)

t.case("代码高亮 places its spans again after edits, keeping other spans", function()
  local e = editor("if x then y end")
  local text = e.getText()
  local mine = ForegroundColorSpan(0xff111111)
  local bold = StyleSpan(1)
  text.setSpan(mine, 3, 4, Spanned.SPAN_EXCLUSIVE_EXCLUSIVE)
  text.setSpan(bold, 10, 11, Spanned.SPAN_EXCLUSIVE_EXCLUSIVE)
  local seen = {}
  e.addTextChangedListener(TextWatcher {onTextChanged = function(s) seen[#seen + 1] = tostring(s) end})
  local kw = {["if"] = 1, ["then"] = 2, ["end"] = 3}
  代码高亮(e, kw)
  text.insert(2, "f")   -- "iff": no longer a keyword
  text.insert(15, "d")  -- "endd"
  text.replace(0, 3, "if")
  t.eq(text.toString(), "if x then y endd", "text")
  t.same(colour_spans(text), {{0, 2, 1}, {3, 4, 0xff111111 - 0x100000000}, {5, 9, 2}}, "spans")
  t.eq(text.getSpanStart(bold), 10, "other spans stay")
  t.eq(#seen, 3, "the script's own watcher is still told")
  e.setText("end then")
  t.same(colour_spans(e.getText()), {{0, 3, 3}, {4, 8, 2}}, "a new text is highlighted whole")
  kw["then"] = nil
  kw.x = 9
  e.getText().insert(0, "x ")
  t.same(colour_spans(e.getText()), {{0, 1, 9}, {2, 5, 3}}, "a changed table applies to the whole text")
end)

t.case("代码高亮 after random edits gives the spans of a fresh pass", function()
  math.randomseed(19)
  local pieces = {"local ", "end", " ", "\n", "x", "_", "if", "then", "名", "😀", "print", "(", ")", "e", "n", "d",
                  "--", "re", "turn", "9", "."}
  local parts = {}
  for i = 1, 400 do parts[i] = pieces[math.random(#pieces)] end
  local kw = {["local"] = 1, ["end"] = 2, ["if"] = 3, ["then"] = 4, ["return"] = 5, e = 6, x9 = 7}
  local e = editor(table.concat(parts))
  代码高亮(e, kw)
  local text = e.getText()
  for round = 1, 300 do
    local n = text.length()
    local a = math.random(0, n)
    local b = math.min(n, a + math.random(0, 6))
    local kind = math.random(3)
    local piece = pieces[math.random(#pieces)]
    if kind == 1 then text.insert(a, piece)
    elseif kind == 2 then text.delete(a, b)
    else text.replace(a, b, piece) end
    if round % 10 == 0 or round < 10 then
      local fresh = editor(text.toString())
      代码高亮(fresh, kw)
      t.same(colour_spans(text), colour_spans(fresh.getText()), "round " .. round)
    end
  end
end)

local tmp = os.getenv("KORVANE_TEST_TMP") or os.tmpname()
os.execute("rm -rf '" .. tmp .. "' && mkdir -p '" .. tmp .. "/src'")
local function write(p, s) local f = assert(io.open(p, "wb")); f:write(s); f:close() end
local function slurp(p) local f = io.open(p, "rb"); if not f then return nil end local s = f:read("a"); f:close(); return s end

t.case("编译文件", function()
  local src = tmp .. "/src/main.txt"
  write(src, "local function twice(n)\n  return n * 2\nend\nlocal 名字 = twice(21)\nif 名字 != 42 then error('bad') end\nreturn 名字, function() error('boom') end\n")
  t.eq(编译文件(src), true, "compiled")
  local bytes = slurp(src .. ".Lua")
  t.eq(bytes:sub(1, 4), "\27Lua", "a bytecode file")
  local f = assert(loadfile(src .. ".Lua"))
  local v, thrower = f()
  t.eq(v, 42, "runs")
  t.eq(debug.getinfo(f, "S").source, "@" .. src, "with the chunk name")
  t.raises("main.txt:6: boom", thrower)  -- line information kept

  -- relative to the working folder, with the whole name before ".Lua"
  os.execute("mkdir -p rel && printf 'return 1' > rel/a.lua")
  t.eq(编译文件("rel/a.lua"), true, "relative path")
  t.eq(dofile("rel/a.lua.Lua"), 1, "relative output")

  t.eq(编译文件(tmp .. "/missing.lua"), false, "unreadable source")
  write(tmp .. "/blocked.lua", "return 1")
  os.execute("mkdir -p '" .. tmp .. "/blocked.lua.Lua'")
  t.eq(编译文件(tmp .. "/blocked.lua"), false, "output cannot be opened")
  write(tmp .. "/bad.lua", "x = = 1")
  t.raises("bad.lua:1:", 编译文件, tmp .. "/bad.lua")
  t.eq(slurp(tmp .. "/bad.lua.Lua"), nil, "nothing written for a text that does not compile")
end)

t.done()
