-- enum, each, getids and printstack.
require "import"
local t = require "support.check"

local function collect(iter)
  local out = {}
  for v in iter do out[#out + 1] = v end
  return out
end

t.case("enum over platform enumerations", function()
  local v = Vector()
  v.add("a")
  v.addElement(2)
  t.same(collect(enum(v.elements())), { "a", 2 })
  local list = ArrayList()
  list.add(1)
  list.add(nil)
  list.add(3)
  t.same(collect(enum(Collections.enumeration(list))), { 1 }, "a null element ends the loop")
  t.same(collect(enum(Vector().elements())), {}, "empty")
  local e = Vector().elements()
  local f = enum(e)
  t.eq(select("#", f()), 0, "nothing after the end")
  t.eq(select("#", f()), 0, "still nothing")
  t.raises("enumeration expected", enum, {})
end)

t.case("each over platform iterables", function()
  local list = ArrayList()
  for _, x in ipairs { "x", "y", "z" } do list.add(x) end
  t.same(collect(each(list)), { "x", "y", "z" })
  local map = HashMap()
  map.put("k1", 1)
  map.put("k2", 2)
  t.same(collect(each(map.keySet())), { "k1", "k2" })
  t.same(collect(each(map.values())), { 1, 2 })
  local v = Vector()
  v.add(1)
  v.add(nil)
  v.add(2)
  t.same(collect(each(v)), { 1 }, "a null element ends the loop")
  t.raises("iterable expected", each, "text")
  t.raises("java.lang.NoSuchMethodError: java.util.HashMap.iterator", each, map)
end)

t.case("getids gives the bridge namespace's view-id table", function()
  t.eq(getids(), rawget(bridge, "ids"))
end)

t.case("printstack", function()
  local printed = {}
  local saved = print
  print = function(s) printed[#printed + 1] = s end
  local up = "captured"
  local line
  local function inner(a, b, ...)
    local x, y = 1, nil
    local _ = up
    line = debug.getinfo(1, "l").currentline + 1
    printstack()
    return x, y
  end
  inner(10, nil, "va1", nil)
  print = saved
  t.eq(#printed, 1, "printed once")
  local text = printed[1]
  local frame1 = text:match("^{\r\n  %[1%]\t= (.-)\r\n  %[2%]\t= ")
  t.ok(frame1, "the first entry is the caller of printstack")
  t.ok(frame1:find('["name"]\t= "inner" ;', 1, true), "its debug record")
  t.ok(frame1:find('["currentline"]\t= ' .. line .. " ;", 1, true), "the current line")
  t.ok(frame1:find('["activelines"]\t= {', 1, true), "active lines")
  t.ok(frame1:find('["up"]\t= "captured" ;', 1, true), "an upvalue")
  t.ok(frame1:find('["a"]\t= 10 ;', 1, true), "a parameter")
  t.ok(frame1:find('["b"]\t= nil ;', 1, true), "a nil parameter through the nil marker")
  t.ok(frame1:find('["x"]\t= 1 ;', 1, true), "a local")
  t.ok(frame1:find('["y"]\t= nil ;', 1, true), "a nil local")
  t.ok(frame1:find('["vararg"]\t= {\r\n' .. string.rep(" ", 14) .. '[1]\t= "va1" ;\r\n' ..
                   string.rep(" ", 14) .. '[2]\t= nil ;', 1, true), "extra arguments, nil through the marker")
  local frames = select(2, text:gsub("\r\n  %[%d+%]\t= {", ""))
  t.ok(frames >= 3 and frames <= 15, "bounded frames: " .. frames)
end)

t.case("printstack collects '('-names in arrays", function()
  local printed
  local saved = print
  print = function(s) printed = s end
  for i = 1, 1 do printstack() end
  print = saved
  t.ok(printed:find('["(for index)"]\t= {', 1, true), "the loop's hidden locals gathered under their name")
end)

t.case("printstack stops at 15 frames", function()
  local printed
  local saved = print
  print = function(s) printed = s end
  local function deep(n) if n == 0 then printstack() else deep(n - 1) end end
  deep(30)
  print = saved
  local frames = select(2, printed:gsub("\r\n  %[%d+%]\t= {", ""))
  t.eq(frames, 15)
end)

t.done()
