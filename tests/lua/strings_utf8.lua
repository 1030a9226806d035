-- The extended utf8 library of every interpreter: find and sub count characters.
local t = require "support.check"

t.case("sub counts characters, with string.sub's index rules", function()
  local s = "añb日c"
  local cases = {
    {{s, 1, 1}, "a"}, {{s, 2, 2}, "ñ"}, {{s, 2, 4}, "ñb日"}, {{s, 4}, "日c"},
    {{s, -2}, "日c"}, {{s, -1, -1}, "c"}, {{s, 0}, s}, {{s, -100, 2}, "añ"},
    {{s, 3, 2}, ""}, {{s, 6}, ""}, {{s, 2, 100}, "ñb日c"}, {{"", 1}, ""},
    {{"a\xffb", 2, 2}, "\xff"},          -- a byte that is not UTF-8 is one character
    {{"\xe6\x97b", 2, 3}, "\x97b"},      -- so is each byte of a cut sequence
  }
  for i, c in ipairs(cases) do t.eq(utf8.sub(table.unpack(c[1])), c[2], "case " .. i) end
end)

t.case("find gives character positions for plain and pattern searches", function()
  local s = "日本語のテキスト"
  local cases = {
    {{s, "語"}, {3, 3}},
    {{s, "テキ"}, {5, 6}},
    {{s, "テキ", 6}, {}},
    {{s, "の", -5}, {4, 4}},
    {{s, "の", -4}, {}},
    {{s, ""}, {1, 0}},
    {{s, "", 9}, {9, 8}},
    {{s, "", 10}, {}},
    {{s, "."}, {1, 1}},
    {{s, "..", 7}, {7, 8}},
    {{s, "[本語]+"}, {2, 3}},
    {{s, "[^日]"}, {2, 2}},
    {{s, "の(.)(.)"}, {4, 6, "テ", "キ"}},
    {{s, "()の()"}, {4, 4, 4, 5}},
    {{s, "^本"}, {}},
    {{s, "^本", 2}, {2, 2}},
    {{s, "ト$"}, {8, 8}},
    {{s, "[一-龥]+"}, {1, 3}},             -- a range of code points
    {{"a.b", ".", 1, true}, {2, 2}},
    {{"x1y22", "%d+"}, {2, 2}},
    {{"ab日cd", "%a+", 3}, {4, 5}},
    {{"é", "%a"}, {}},                       -- classes know ASCII only
    {{"f(a(b)c)d", "%b()"}, {2, 8}},
    {{"«a«b»c»", "%b«»"}, {1, 7}},
    {{"THE (quick) fox", "%f[%a]%a+", 5}, {6, 10}},
    {{"日日本", "(日)%1"}, {1, 2, "日"}},
    {{"añañb", "(añ)%1"}, {1, 4, "añ"}},
    {{"aaab", "a-b"}, {1, 4}},
    {{"日本?", "本?%?"}, {2, 3}},
    {{"\xe3\x81\x81", "\xe3"}, {}},          -- no match inside a character
    {{"a\xe3b", "\xe3"}, {2, 2}},            -- but a lone byte is found
  }
  for i, c in ipairs(cases) do t.same({utf8.find(table.unpack(c[1], 1, 4))}, c[2], "case " .. i) end
end)

t.case("find raises the string library's pattern errors", function()
  local cases = {
    {"[a", "malformed pattern (missing ']')"},
    {"a%", "malformed pattern (ends with '%')"},
    {"%b", "malformed pattern (missing arguments to '%b')"},
    {"%fa", "missing '[' after '%f' in pattern"},
    {"(a", "unfinished capture"},
    {"a).", "invalid pattern capture"},
    {"%1", "invalid capture index %1"},
    {string.rep("a?", 300) .. string.rep("a", 300), "pattern too complex"},
  }
  for _, c in ipairs(cases) do t.raises(c[2], utf8.find, string.rep("a", 300), c[1]) end
end)

-- On ASCII text a character is a byte, so find must agree with string.find exactly:
-- random texts and patterns over the pattern items, captures, anchors and init values.
t.case("find agrees with string.find on ASCII", function()
  math.randomseed(8)
  local atoms = {"a", "b", ".", "%a", "%d", "[ab]", "[^a]", "[a-c]", "%s", "%W", "[%d_]", "%.",
                 "[]]", "%b()", "%f[%a]"}
  local suffixes = {"", "", "*", "+", "-", "?"}
  local chars = {"a", "b", "c", "1", " ", "(", ")", "_", ".", "]", "A"}
  local function pick(list) return list[math.random(#list)] end
  local function render(ok, ...)
    local out = {tostring(ok)}
    for i = 1, select("#", ...) do out[#out + 1] = tostring((select(i, ...))) end
    return table.concat(out, ",")
  end
  for i = 1, 3000 do
    local p, text = {math.random(5) == 1 and "^" or ""}, {}
    for _ = 1, math.random(0, 5) do
      local a = pick(atoms)
      if a:sub(1, 2) ~= "%b" and a:sub(1, 2) ~= "%f" then a = a .. pick(suffixes) end
      local r = math.random(6)
      p[#p + 1] = r == 1 and "(" .. a .. ")" or r == 2 and "()" .. a or a
    end
    if p[2] and p[2]:sub(1, 1) == "(" and math.random(2) == 1 then p[#p + 1] = "%1" end
    if math.random(5) == 1 then p[#p + 1] = "$" end
    for _ = 1, math.random(0, 12) do text[#text + 1] = pick(chars) end
    local s, pat, init = table.concat(text), table.concat(p), math.random(-3, #text + 2)
    t.eq(render(pcall(utf8.find, s, pat, init)), render(pcall(string.find, s, pat, init)),
         string.format("find(%q, %q, %d)", s, pat, init))
  end
end)

t.case("the rest of the utf8 library is unchanged", function()
  t.eq(utf8.len("日本"), 2)
  t.eq(utf8.char(26085), "日")
end)

t.done()
