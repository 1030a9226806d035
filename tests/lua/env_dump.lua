-- dump: the exact text of values, tables (indents, key forms, paths for tables met before,
-- _G and the loaded-modules table) and strings in their quoted-literal form.
require "import"
local t = require "support.check"

local NL = "\r\n"
local function I(d) return string.rep(" ", 2 * (2 * d - 1)) end

t.case("plain values", function()
  local cases = {
    { 5, "5 ;" },
    { -7, "-7 ;" },
    { 1.5, "1.5 ;" },
    { 3.0, "3.0 ;" },
    { -0.0, "-0.0 ;" },
    { 2.0 ^ 53, "9.007199254741e+15 ;" },
    { math.mininteger, "-9223372036854775808 ;" },
    { true, "true ;" },
    { false, "false ;" },
    { print, tostring(print) .. " ;" },
  }
  for _, c in ipairs(cases) do t.eq(dump(c[1]), c[2], tostring(c[1])) end
  t.eq(dump(nil), "nil ;")
  local list = ArrayList()
  list.add(1)
  list.add("a")
  t.eq(dump(list), "[1, a] ;", "a platform object shows its text")
  local co = coroutine.create(function() end)
  t.eq(dump(co), tostring(co) .. " ;")
end)

t.case("strings in their quoted-literal form", function()
  local cases = {
    { "plain", [["plain" ;]] },
    { 'say "hi"', [["say \"hi\"" ;]] },
    { "back\\slash", [["back\\slash" ;]] },
    { "two\nlines", '"two\\\nlines" ;' },
    { "cr\r", [["cr\13" ;]] },
    { "nul\0end", [["nul\0end" ;]] },
    { "nul\0" .. "1", [["nul\0001" ;]] },
    { "\1x\0319", [["\1x\0319" ;]] },
    { "del\127", [["del\127" ;]] },
    { "tab\t", [["tab\9" ;]] },
    { "utf8 \u{4e2d}", '"utf8 \u{4e2d}" ;' },
  }
  for _, c in ipairs(cases) do t.eq(dump(c[1]), c[2], string.format("%q", c[1])) end
  for _, c in ipairs(cases) do
    t.eq(load("return " .. c[2]:sub(1, -3))(), c[1], "reads back: " .. string.format("%q", c[1]))
  end
end)

t.case("strings: every byte that needs an escape, at every place in a longer text", function()
  local specials = { 0, 1, 9, 10, 13, 31, 34, 92, 127, 128, 200, 255 }
  for _, c in ipairs(specials) do
    for at = 0, 19 do
      for _, after in ipairs { "b", "7" } do
        local s = string.rep("a", at) .. string.char(c) .. string.rep(after, 19 - at)
        local want = string.format("%q", s) .. " ;"
        if dump(s) ~= want then t.eq(dump(s), want, string.format("byte %d at %d", c, at)) end
      end
    end
  end
  local long = string.rep("plain text, ", 1000)
  t.eq(dump(long .. "\n" .. long), string.format("%q", long .. "\n" .. long) .. " ;", "long runs")
end)

t.case("tables: indents, key forms and values", function()
  t.eq(dump({}), "{" .. NL .. I(1) .. "}" .. " ;", "empty table")
  t.eq(dump({ a = { 1 } }),
       "{" .. NL .. I(1) .. '["a"]\t= {' .. NL .. I(2) .. "[1]\t= 1 ;" .. NL .. I(2) .. "} ;" ..
       NL .. I(1) .. "} ;", "the example")
  local deep = dump({ { { "x" } } })
  t.eq(deep, "{" .. NL .. I(1) .. "[1]\t= {" .. NL .. I(2) .. "[1]\t= {" .. NL .. I(3) ..
             '[1]\t= "x" ;' .. NL .. I(3) .. "} ;" .. NL .. I(2) .. "} ;" .. NL .. I(1) .. "} ;")
  t.eq(#I(3), 10)
  local keys = {
    { 1, "[1]" },
    { 1.5, "[1.5]" },
    { "10", "[10]" },
    { "0x1F", "[0x1F]" },
    { " 7 ", "[ 7 ]" },
    { "1e3", "[1e3]" },
    { "name", '["name"]' },
    { 'q"uote', '["q"uote"]' },
    { "", '[""]' },
    { "12a", '["12a"]' },
    { true, '["true"]' },
  }
  for _, c in ipairs(keys) do
    t.eq(dump({ [c[1]] = 0 }), "{" .. NL .. I(1) .. c[2] .. "\t= 0 ;" .. NL .. I(1) .. "} ;",
         "key " .. tostring(c[1]))
  end
end)

t.case("tables met before show their path", function()
  local s = {}
  t.eq(dump({ s, s }),
       "{" .. NL .. I(1) .. "[1]\t= {" .. NL .. I(2) .. "} ;" .. NL .. I(1) .. "[2]\t= [1];" ..
       NL .. I(1) .. "} ;", "a shared subtable")
  t.eq(dump({ { s }, s }),
       "{" .. NL .. I(1) .. "[1]\t= {" .. NL .. I(2) .. "[1]\t= {" .. NL .. I(3) .. "} ;" .. NL ..
       I(2) .. "} ;" .. NL .. I(1) .. "[2]\t= [1][1];" .. NL .. I(1) .. "} ;", "the path is the key chain")
  local c = {}
  c.self = c
  t.eq(dump(c),
       "{" .. NL .. I(1) .. '["self"]\t= {' .. NL .. I(2) .. '["self"]\t= ["self"];' .. NL .. I(2) ..
       "} ;" .. NL .. I(1) .. "} ;", "the outermost table shows once more inside itself")
  local a, b = {}, {}
  a[1], b[1] = b, a
  t.eq(dump({ a }),
       "{" .. NL .. I(1) .. "[1]\t= {" .. NL .. I(2) .. "[1]\t= {" .. NL .. I(3) .. "[1]\t= [1];" ..
       NL .. I(3) .. "} ;" .. NL .. I(2) .. "} ;" .. NL .. I(1) .. "} ;", "a cycle through two tables")
end)

t.case("tables met before among many, made far apart in memory", function()
  -- Enough tables to grow the set of tables met several times, made in batches with other
  -- allocations between them, then met again in another order: every second meeting is a path.
  local first, later, keep = {}, {}, {}
  for i = 1, 6000 do
    first[i] = { i }
    if i % 500 == 0 then keep[#keep + 1] = string.rep("x", 1 << 16) .. i end
  end
  for i = 1, #first do later[i] = first[#first + 1 - i] end
  local text = dump({ first, later })
  local want = { "{", NL, I(1), "[1]\t= {" }
  for i = 1, #first do
    want[#want + 1] = NL .. I(2) .. "[" .. i .. "]\t= {" .. NL .. I(3) .. "[1]\t= " .. i .. " ;" ..
                      NL .. I(3) .. "} ;"
  end
  want[#want + 1] = NL .. I(2) .. "} ;" .. NL .. I(1) .. "[2]\t= {"
  for i = 1, #later do
    want[#want + 1] = NL .. I(2) .. "[" .. i .. "]\t= [1][" .. (#first + 1 - i) .. "];"
  end
  want[#want + 1] = NL .. I(2) .. "} ;" .. NL .. I(1) .. "} ;"
  t.eq(text == table.concat(want), true, "every table of the second list is a path")
  t.eq(#keep, 12)
end)

t.case("the global table, the loaded-modules table and text conversions", function()
  t.eq(dump({ _G }), "{" .. NL .. I(1) .. "1\t=_G ;" .. NL .. I(1) .. "} ;")
  t.eq(dump({ env = _G }), "{" .. NL .. I(1) .. "env\t=_G ;" .. NL .. I(1) .. "} ;")
  t.eq(dump({ package.loaded }), "{" .. NL .. I(1) .. "} ;", "left out")
  local named = setmetatable({}, { __tostring = function() return "Point(1,2)" end })
  t.eq(dump(named), "Point(1,2) ;")
  t.eq(dump({ named, named }),
       "{" .. NL .. I(1) .. "[1]\t= Point(1,2) ;" .. NL .. I(1) .. "[2]\t= [1];" .. NL .. I(1) .. "} ;")
  local plain_mt = setmetatable({ 1 }, { __index = {} })
  t.eq(dump(plain_mt), "{" .. NL .. I(1) .. "[1]\t= 1 ;" .. NL .. I(1) .. "} ;", "other metatables do not count")
  t.raises("'__tostring' must return a string",
           dump, setmetatable({}, { __tostring = function() return {} end }))
end)

t.case("dump of the global table itself", function()
  local text = dump(_G)
  t.ok(text:find('\r\n  _G\t=_G ;', 1, true), "its _G entry")
  t.ok(text:find('\r\n  ["package"]\t= {', 1, true), "package shown")
  t.ok(not dump(package):find('["loaded"]', 1, true), "package.loaded left out")
  t.ok(dump(package):find('["preload"]', 1, true), "the rest of package shown")
end)

t.case("nesting bound", function()
  local top = {}
  local cur = top
  for _ = 1, 2000 do
    cur[1] = {}
    cur = cur[1]
  end
  t.ok(#dump(top) > 2000 * 8, "2000 levels render")
  for _ = 1, 9000 do
    cur[1] = {}
    cur = cur[1]
  end
  t.raises("dump: tables nested deeper than 10000 levels", dump, top)
end)

t.case("reals read exactly as the interpreter prints them", function()
  local values = { 0.0, -0.0, 1.0, -1.5, 0.1, 0.3, 0.001, 0.0001, 1e13, 1e14, 99999999999999.0,
                   12345678901.234, 1 / 3, 1e-5, -0.125, 1e100, 2 ^ 53, 0.1 + 0.2, 1e11 + 0.001 }
  math.randomseed(11)
  for _ = 1, 20000 do
    values[#values + 1] = math.random(-10 ^ 9, 10 ^ 9) / 10 ^ math.random(0, 4)
    values[#values + 1] = math.random() * 10 ^ math.random(-6, 16)
  end
  for _, x in ipairs(values) do
    local want = tostring(x) .. " ;"
    if dump(x) ~= want then t.eq(dump(x), want, string.format("%.17g", x)) end
  end
end)

t.done()
