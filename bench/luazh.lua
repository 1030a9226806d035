-- 截取, 替换 and 字符串长度 on a 1 MB text, next to the same work written with
-- string.match/string.gsub/utf8.len in plain Lua, in the same run.
--   korvane run bench/luazh.lua [rounds]
require "import"
import "android.widget.*"
require "luazh"

local rounds = tonumber(arg and arg[1]) or 20
local parts = {}
local words = {"alpha ", "你好 ", "k=v; ", "a.b.c ", "(x) ", "世界 "}
local size = 0
local i = 0
while size < 1024 * 1024 do
  i = i + 1
  local w = words[i % #words + 1]
  parts[#parts + 1] = w
  size = size + #w
end
parts[#parts + 1] = "<<START>>payload<<END>>"
local text = table.concat(parts)

local function escape(s) return (s:gsub("[%p]", "%%%0")) end
local function lua_cut(s, a, b) return s:match(escape(a) .. "(.-)" .. b) end
local function lua_replace(s, a, b) return (s:gsub(escape(a), (b:gsub("%%", "%%%%")))) end

local function time(f)
  local best = math.huge
  for _ = 1, 3 do
    local t0 = os.clock()
    for _ = 1, rounds do f() end
    best = math.min(best, os.clock() - t0)
  end
  return best / rounds * 1000
end

local cases = {
  {"截取", function() return 截取(text, "<<START>>", escape("<<END>>")) end,
           function() return lua_cut(text, "<<START>>", escape("<<END>>")) end},
  {"替换", function() return 替换(text, "a.b", "[%]") end,
           function() return lua_replace(text, "a.b", "[%]") end},
  {"字符串长度", function() return 字符串长度(text) end, function() return utf8.len(text) end},
}
print(string.format("%-12s %12s %12s  (1 MB text, ms per call, best of 3 x %d)", "function", "luazh", "plain Lua", rounds))
for _, c in ipairs(cases) do
  assert(c[2]() == c[3](), c[1] .. " differs from the plain-Lua result")
  print(string.format("%-12s %12.3f %12.3f", c[1], time(c[2]), time(c[3])))
end
