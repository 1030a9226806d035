-- modules.strings: string.split with a limit and zero-width matches, table.slice.
local t = require "support.check"

t.case("loading adds split to the string library and slice to the table library", function()
  local m = require "modules.strings"
  t.eq(string.split, m.split, "string.split")
  t.eq(table.slice, m.slice, "table.slice")
  t.same(("a b"):split(" "), {"a", "b"}, "method call on a text")
  t.eq(type(utf8.find), "function", "extended utf8 loaded")
end)

t.case("split: pieces, limits and empty pieces", function()
  local cases = {
    {"a,b,,c", ",", nil, {"a", "b", "c"}},
    {"a,b,,c", ",", 2, {"a", "b,,c"}},
    {"a,b,,c", ",", 3, {"a", "b", ",c"}},
    {"a,b,,c", ",", 1, {"a,b,,c"}},
    {"a,b,,c", ",", 0, {"a", "b", "c"}},
    {"a,b,,c", ",", -1, {"a", "b", "c"}},
    {"a,b,,c", ",", 10, {"a", "b", "c"}},
    {",a", ",", nil, {"a"}},
    {",,a,,", ",", nil, {"a"}},
    {",,a,b", ",", 2, {"a", "b"}},            -- empty pieces do not count towards the limit
    {"a,", ",", 2, {"a"}},
    {"", ",", nil, {}},
    {",,,", ",", nil, {}},
    {"abc", ",", nil, {"abc"}},
    {"one  two\tthree", "%s+", nil, {"one", "two", "three"}},
    {"k1=v1;k2=v2", "[=;]", nil, {"k1", "v1", "k2", "v2"}},
    {"a.b.c", ".", nil, {}},                 -- a pattern: every character is a separator
    {"a.b.c", "%.", nil, {"a", "b", "c"}},
    {"x--y", "%-%-", nil, {"x", "y"}},
  }
  for _, c in ipairs(cases) do
    t.same(string.split(c[1], c[2], c[3]), c[4],
           string.format("split(%q, %q, %s)", c[1], c[2], tostring(c[3])))
  end
end)

t.case("split: zero-width matches move on by one character", function()
  local cases = {
    {"abc", "", nil, {"a", "b", "c"}},
    {"abc", "", 2, {"a", "bc"}},
    {"", "", nil, {}},
    {"a,b", ",*", nil, {"a", "b"}},
    {"日本語", "", nil, {"日", "本", "語"}},
    {"日本語", ".", nil, {}},
    {"日,本,語", ",", 2, {"日", "本,語"}},
    {"aXbXc", "%f[X]", nil, {"a", "Xb", "Xc"}},
  }
  for _, c in ipairs(cases) do
    t.same(string.split(c[1], c[2], c[3]), c[4],
           string.format("split(%q, %q, %s)", c[1], c[2], tostring(c[3])))
  end
  t.same(string.split("\xff\xfeA", ""), {"\xff", "\xfe", "A"}, "bytes that are not UTF-8")
end)

t.case("split: anchored pattern matches at the start only", function()
  t.same(string.split("--a--b", "^%-%-"), {"a--b"})
  t.same(string.split("a--b", "^%-%-"), {"a--b"})
end)

t.case("split: argument and pattern errors", function()
  t.raises("split' (string expected, got no value)", string.split, "a")
  t.raises("malformed pattern (missing ']')", string.split, "a", "[a")
  t.raises("malformed pattern (ends with '%')", string.split, "a", "%")
  t.raises("number has no integer representation", string.split, "a", ",", 1.5)
end)

t.case("slice: ranges, steps and nil elements", function()
  local t4 = {1, 2, 3, 4}
  local cases = {
    {{t4, 2, 4, 2}, {2, 4}},
    {{t4}, {1, 2, 3, 4}},
    {{t4, 3}, {3, 4}},
    {{t4, nil, 2}, {1, 2}},
    {{t4, 4, 1, -1}, {4, 3, 2, 1}},
    {{t4, 4, 1, -2}, {4, 2}},
    {{t4, 3, 2}, {}},
    {{t4, 0, 6}, {1, 2, 3, 4}},                -- indices without elements are skipped
    {{{1, nil, 3, nil, 5}, 1, 5}, {1, 3, 5}},  -- later elements close up
    {{{}}, {}},
    {{{"a", false, "c"}, 1, 3}, {"a", false, "c"}},  -- false is kept
  }
  for i, c in ipairs(cases) do
    t.same(table.slice(table.unpack(c[1], 1, 4)), c[2], "case " .. i)
  end
  local r = table.slice(t4)
  t.ok(r ~= t4, "a new table")
  local proxy = setmetatable({}, {__index = function(_, k) return k * 10 end,
                                  __len = function() return 3 end})
  t.same(table.slice(proxy), {10, 20, 30}, "reads through __index and __len")
  t.same(table.slice({1, 2, 3}, math.maxinteger - 1, math.maxinteger, 5), {}, "no overflow")
  t.same(table.slice({1, 2, 3}, math.mininteger + 1, math.mininteger, math.mininteger), {},
         "no overflow downwards")
  t.raises("slice' (step is zero)", table.slice, t4, 1, 4, 0)
  t.raises("slice' (table expected, got string)", table.slice, "abc")
end)

t.done()
