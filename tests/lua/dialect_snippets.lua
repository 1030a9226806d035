-- The script dialect on the stock interpreter: each snippet's result through load, the lines
-- of compile and run-time errors, names as written in messages and debug information, and
-- the rule that a text valid as stock Lua is never translated.
local t = require "support.check"

local function run(code, ...)
  local f, err = load(code, "=s")
  if not f then error(err, 0) end
  return f(...)
end

t.case("snippets and their results", function()
  local cases = {
    {"local 名字 = 1; return 名字 + 1", 2},
    {"截取 = function(s) return #s end; return 截取('abc')", 3},
    {"local t = {名 = 1}; t.名 = t.名 + 1; return t['名']", 2},
    {"local t = {n = 5}; function t:方法(x) return self.n + x end; return t:方法(1)", 6},
    {"local t = {n = 5, 方法 = function(self, s) return s .. self.n end}; return t:方法 'v'", "v5"},
    {"local n, t = 0, {}; function t.取() n = n + 1; return t end; t.取():取(); return n", 2},
    {"local o = {名 = {值 = 7}}; function o.名.取(x) return x end; return o.名.取(o.名.值)", 7},
    {"local 甲, 乙 = 3, 4; local function 加(x, y) return x + y end; return 加(甲, 乙)", 7},
    {"return !nil && 1 || 2", 1},
    {"return !true || !false", true},
    {"return 1 != 2, 'a' != 'a'", true},
    {"return 1 + 2 == 3 && 2 < 3 || false", true},
    {"local s = 0; for i = 1, 10 do if i % 2 == 0 then continue end; s = s + i end; return s", 25},
    {"local s, i = 0, 0; while i < 5 do i = i + 1; if i == 3 then continue end; s = s + i end; return s", 12},
    {"local s, i = 0, 0; repeat i = i + 1; if i == 2 then continue end; local sq = i * i; s = s + sq until i >= 4; return s", 26},
    {"local i = 0; repeat local j = i; i = i + 1; if j < 3 then continue end until j >= 3; return i", 4},
    {"local n = 0; for _, v in ipairs{1, 2, 3} do for k = 1, 3 do if k == v then continue end n = n + 1 end end; return n", 6},
    {"local function f(v) switch v case 1, 2 return 'low' case 3 return 'three' default return 'other' end end; return f(1) .. f(2) .. f(3) .. f(9)", "lowlowthreeother"},
    {"local n = 0; local function s() n = n + 1; return 2 end; switch s() case 1 case 2 case 3 end; return n", 1},
    {"local r; switch 5 case 4 r = 4 end; return r", nil},
    {"local r = {}; for i = 1, 4 do switch i case 2 continue default r[#r + 1] = i end end; return table.concat(r, ',')", "1,3,4"},
    {"local f = lambda x, y: x * y; return f(6, 7)", 42},
    {"local f, n = lambda: 1, 2; return f() + n", 3},  -- the body is one expression
    {"local f = lambda ...: select('#', ...); return f(1, nil, 3)", 3},
    {"return (lambda 名: 名 .. '!')('hi')", "hi!"},
    {"local t = {}; ::上:: t[#t + 1] = 1; if #t < 3 then goto 上 end; return #t", 3},
  }
  for i, c in ipairs(cases) do
    local ok, got = pcall(run, c[1])
    t.ok(ok, "case " .. i .. " raised: " .. tostring(got))
    t.eq(got, c[2], "case " .. i .. ": " .. c[1])
  end
end)

t.case("compile errors: the stock message for stock text, the line of the fault", function()
  local cases = {
    {"x = = 1", "s:1: unexpected symbol near '='"},                   -- no dialect construct
    {"local continue = 1\ngoto nowhere", "s:2: no visible label 'nowhere' for <goto> at line 2"},
    {"local 名 = 1\nx = = 1", "s:2: unexpected symbol near '='"},
    {"x = !y\n\ncontinue", "s:3: 'continue' not inside a loop near 'continue'"},
    {"repeat\n  if x then continue end\n  local 完 = true\nuntil 完",
     "s:2: 'continue' jumps into the scope of local '完', which 'until' uses"},
    {"local a = !b\nswitch a\ncase 1\n", "s:4: 'end' expected (to close 'switch' at line 2) near '<eof>'"},
    {"local 名 = 1\ndo goto 跳 local 里 = 1 ::跳:: print(里) end",
     "s:2: <goto 跳> at line 2 jumps into the scope of local '里'"},
  }
  for _, c in ipairs(cases) do
    local f, err = load(c[1], "=s")
    t.eq(f, nil, c[1])
    t.eq(err, c[2], c[1])
  end
  local f, err = load("a = !b", "=s", "b")
  t.eq(err, "attempt to load a text chunk (mode is 'b')", "mode b refuses any text")
end)

t.case("run-time errors keep their lines and the names as written", function()
  local code = "local 名字\n\nlocal 表 = {}\nreturn function(k)\n  if k == 1 then return 名字.x end\n" ..
               "  if k == 2 then return 表.字段.x end\n  if k == 3 then return 全局.x end\n" ..
               "  local 本地 = nil; return 本地.x\nend"
  local f = assert(load(code, "=s"))()
  t.raises("s:5: attempt to index a nil value (upvalue '名字')", f, 1)
  t.raises("s:6: attempt to index a nil value (field '字段')", f, 2)
  t.raises("s:7: attempt to index a nil value (global '全局')", f, 3)
  t.raises("s:8: attempt to index a nil value (local '本地')", f, 4)
  local g = assert(load("local function 函数(参数)\n  error('boom')\nend\nreturn function() 函数() end", "=s"))()
  local _, tb = xpcall(g, debug.traceback)
  t.ok(tb:find("s:2: boom", 1, true), tb)
  t.ok(tb:find("in upvalue '函数'", 1, true) and not tb:find("__u8_", 1, true), tb)
  local names = assert(load([[
    local 甲, 乙 = 1, 2
    local got = {}
    for i = 1, 2 do got[i] = debug.getlocal(1, i) end
    return got]], "=s"))()
  t.same(names, {"甲", "乙"}, "debug.getlocal")
end)

t.case("stock text is never translated", function()
  local cases = {
    {"local continue = 3; return continue", 3},
    {"local function switch(x) return x * 2 end; return switch(21)", 42},
    {"local function switch(t) return #t end; return switch{1, 2}", 2},
    {"local lambda = {m = function(self) return 7 end}; return lambda:m()", 7},
    {"local case, default = 1, 2; return case + default", 3},
    {"local s = '!= && || !'; --[[ continue ]] return s", "!= && || !"},
  }
  for _, c in ipairs(cases) do t.eq(run(c[1]), c[2], c[1]) end
  -- a stock function's debug information is the compiler's own, names included
  local f = assert(load("local __u8_0 = 1; return debug.getlocal(1, 1)", "=s"))
  t.eq(f(), "__u8_0", "a stock script's own name is kept")
  -- in a dialect script too: names and strings that look like mangled ones stay as written
  local g = assert(load("local __u8_0 = '__u8_0'; local 名 = __u8_0 .. '!'; " ..
                        "return 名, debug.getlocal(1, 1)", "=s"))
  t.same({g()}, {"__u8_0!", "__u8_0", "__u8_0"}, "the script's own __u8_ names")
  local h = assert(load([[local 名 = "\95_u8_0"; return 名 .. "\x5f_u8_0"]], "=s"))
  t.eq(h(), "__u8_0__u8_0", "strings that spell a mangled name through escapes")
end)

t.case("printstack shows the names as written", function()
  require "import"
  local printed
  local saved = print
  print = function(s) printed = s end
  assert(load("local 变量 = 'v'; printstack()", "=s"))()
  print = saved
  t.ok(printed:find("变量", 1, true) and not printed:find("__u8_", 1, true), printed)
end)

t.done()
