-- 去除注释 and 代码高亮 of luazh on a 1 MB script (the stock Lua 5.3 test files that are valid
-- UTF-8, concatenated), beside the usual plain-Lua comment strip with two string.gsub
-- passes, in the same run; then the re-highlight after a one-character edit of that text.
-- Three rounds; medians.
--   korvane run bench/luazh_code.lua [calls per round]
require "import"
import "android.widget.*"
require "luazh"

local calls = tonumber(arg and arg[1]) or 10
local files = {"all", "api", "attrib", "big", "bitwise", "calls", "closure", "code", "constructs", "coroutine", "db",
               "errors", "events", "files", "gc", "goto", "literals", "locals", "main", "math", "nextvar", "pm",
               "sort", "strings", "tpack", "utf8", "vararg", "verybig"}
local parts = {}
for _, name in ipairs(files) do
  local f = io.open("tests/lua53/" .. name .. ".lua", "rb")
  if f then
    local s = f:read("a")
    f:close()
    if utf8.len(s) then parts[#parts + 1] = s end
  end
end
local one = table.concat(parts, "\n")
local text = one
while #text < 1024 * 1024 do text = text .. "\n" .. one end
text = text:sub(1, 1024 * 1024)
while not utf8.len(text) do text = text:sub(1, -2) end  -- do not end inside a character

local function lua_strip(s)
  s = s:gsub("%-%-%[%[.-%]%]", "")
  return (s:gsub("%-%-[^\n]*\n?", ""))
end

local keywords = {}
for _, k in ipairs {"and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if", "in",
                    "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"} do
  keywords[k] = 0xffaa5500
end

local function median(xs)
  table.sort(xs)
  return xs[(#xs + 1) // 2]
end

-- ms per call of f, median of three rounds of n calls; setup runs before each call, untimed.
local function time(n, f, setup)
  local rounds = {}
  for r = 1, 3 do
    local total = 0
    for _ = 1, n do
      local state = setup and setup()
      local t0 = os.clock()
      f(state)
      total = total + (os.clock() - t0)
    end
    rounds[r] = total / n * 1000
  end
  return median(rounds)
end

local function highlighted_editor()
  local e = EditText(activity)
  e.setText(text)
  e.getText()  -- the Editable is made before the clock starts
  return e
end

local strip = time(calls, function() 去除注释(text) end)
local plain = time(calls, function() lua_strip(text) end)
local highlight = time(calls, function(e) 代码高亮(e, keywords) end, highlighted_editor)

-- One-character edits in the middle of the highlighted text: an insertion, then a deletion,
-- each followed by the listener's pass; beside the same edits of a text without highlighter.
local e = highlighted_editor()
代码高亮(e, keywords)
local edited = e.getText()
local bare = highlighted_editor().getText()
local mid = edited.length() // 2
local function edits(t) return function() t.insert(mid, "x") t.delete(mid, mid + 1) end end
local edit = time(calls * 10, edits(edited)) / 2
local edit_bare = time(calls * 10, edits(bare)) / 2

import "android.text.style.ForegroundColorSpan"
print(string.format("1 MB script, %d words coloured; ms per call, median of 3 rounds", #edited.getSpans(0, edited.length(), ForegroundColorSpan)))
print(string.format("%-28s %10.3f", "去除注释", strip))
print(string.format("%-28s %10.3f", "plain-Lua gsub strip", plain))
print(string.format("%-28s %10.3f", "代码高亮 (whole text)", highlight))
print(string.format("%-28s %10.3f", "edit + re-highlight", edit))
print(string.format("%-28s %10.3f", "edit, no highlighter", edit_bare))
print(string.format("去除注释 %.1fx and 代码高亮 %.1fx faster than the plain-Lua strip", plain / strip, plain / highlight))
