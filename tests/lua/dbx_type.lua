-- db-type: compact record codes byte by byte, the nested encoding of table values, member
-- objects as values, failures, a table nested a million levels deep, and random values
-- through set and get.
local t = require "support.check"
local u = require "fixtures.dbx.util"
local db = require "db"
require("db-type").bind(db)

local b, hex = u.b, u.hex
local function le(n, w) return string.pack("<I" .. w, n) end

-- The record of key k in a database holding only it: code byte and payload.
local function record(path, k)
  return u.bytes(path):sub(14 + 8 + #k + 1)
end

t.case("compact codes of single values", function()
  local cases = {
    {"nil", nil, b(0)},
    {"empty", "", b(11, 0)},
    {"short", "hi", b(11, 2, "hi")},
    {"s300", ("s"):rep(300), b(12) .. le(300, 2) .. ("s"):rep(300)},
    {"zero", 0, b(211, 0)},
    {"i255", 255, b(211, 255)},
    {"i256", 256, b(212) .. le(256, 2)},
    {"minus1", -1, b(221, 1)},
    {"w7", (1 << 56) - 1, b(217) .. ("\255"):rep(7)},
    {"w8", 1 << 56, b(218) .. le(1 << 56, 8)},
    {"min", math.mininteger, b(228) .. le(math.mininteger, 8)},
    {"max", math.maxinteger, b(218) .. le(math.maxinteger, 8)},
    {"flt", 0.5, b(20) .. string.pack("<d", 0.5)},
    {"yes", true, b(31)},
    {"no", false, b(30)},
    {"sub", db.TYPE_DB{}, b(5) .. le(0, 4) .. le(0, 4)},
    {"tbl", {}, b(6) .. le(3, 8) .. b(51, 52, 53)},
  }
  for _, c in ipairs(cases) do
    local d, path = u.fresh(db, "dbx_type_" .. c[1])
    d:set(c[1], c[2])
    t.eq(hex(record(path, c[1])), hex(c[3]), c[1])
    local back = d:get(c[1])
    if type(c[2]) ~= "table" then t.eq(back, c[2], c[1] .. " reads back") end
    t.eq(select("#", d:get(c[1])), c[2] == nil and 0 or 1, c[1] .. ": values given by get")
    local n = select(2, d:pack(c[2]))
    t.eq(n, #c[3] - 1, c[1] .. ": payload size")
    d:close()
  end
end)

t.case("record fields follow byte_order, the nested encoding stays little-endian", function()
  local d, path = u.fresh(db, "dbx_type_be", {byte_order = ">"})
  d:set("i", 258)
  t.eq(hex(record(path, "i")), hex(b(212, 1, 2)))
  d:del("i")
  local d2, path2 = u.fresh(db, "dbx_type_be2", {byte_order = ">"})
  d2:set("t", {258})
  t.eq(hex(record(path2, "t")), hex(b(6) .. string.pack(">I8", 6) .. b(51, 212, 2, 1, 52, 53)))
  t.same(d2:get("t"), {258})
end)

t.case("nested encoding of tables", function()
  local d = u.fresh(db, "dbx_type_nested")
  local function body(v) return select(3, d:pack(v)):sub(9) end
  t.eq(hex(body({10, 20})), hex(b(51, 211, 10, 211, 20, 52, 53)))
  t.eq(hex(body({x = 1})), hex(b(51, 52, 11, 1, "x", 211, 1, 53)))
  -- keys 2 and 3 only: no array part
  local kv = body({[2] = true, [3] = false})
  t.eq(kv:sub(1, 2), b(51, 52))
  t.eq(#kv, 2 + 2 * 3 + 1)
  -- a table key, a sub-table held twice, a TYPE_DB mark inside a value
  local shared = {1}
  local key = {"k"}
  d:set("v", {shared, shared, [key] = "by table", inner = db.TYPE_DB{z = 1}})
  local v = d:get("v")
  t.same(v[1], {1}); t.same(v[2], {1})
  t.ok(v[1] ~= v[2], "written twice, read back as two tables")
  local tkey, tval
  for k, x in pairs(v) do if type(k) == "table" then tkey, tval = k, x end end
  t.same(tkey, {"k"}); t.eq(tval, "by table")
  t.eq(getmetatable(v.inner), nil, "a marked table inside a value reads back unmarked")
  t.eq(v.inner.z, 1)
  -- floats, negative and wide integers, functions inside tables
  d:set("mix", {1.5, -300, 1 << 40, f = function(a) return a + 1 end, ["1"] = "text one"})
  local m = d:get("mix")
  t.eq(m[1], 1.5); t.eq(m[2], -300); t.eq(m[3], 1 << 40); t.eq(m.f(1), 2); t.eq(m["1"], "text one")
end)

t.case("member objects as values", function()
  local d, path = u.fresh(db, "dbx_type_members", {can_each = true})
  d:set("a", 1)
  local id, addr = d:id("a"), d:addr("a")
  d:set("p", id)
  local p = d:get("p")
  t.ok(getmetatable(p) == db.TYPE_ID)
  t.eq(p.pointer, id.pointer); t.eq(p.key, "a"); t.eq(p.name, "a"); t.eq(p.level, 0)
  t.eq(d:get(p), 1, "the stored pointer object still finds the member")
  local rec = u.bytes(path):sub(-(1 + 4 + 8 + 1 + 8 + 1 + 1))
  t.eq(hex(rec), hex(b(70) .. le(id.pointer, 4) .. le(1, 8) .. "a" .. le(1, 8) .. "a" .. b(0)))
  d:set("q", addr)
  local q = d:get("q")
  t.ok(getmetatable(q) == db.TYPE_ADDR)
  t.eq(q.addr, addr.addr); t.eq(q.key_size, 1); t.eq(q.level, 0)
  -- rewritten with a pointer object of the same key and name lengths: in place
  local size = #u.bytes(path)
  d:set("b", 2)
  size = #u.bytes(path)
  d:set("p", d:id("b"))
  t.eq(#u.bytes(path), size, "no new record")
  t.eq(u.bytes(path .. ".gc"), "", "nothing released")
  t.eq(d:get("p").key, "b")
  -- nested member objects, and what follows them is read correctly
  d:set("n", {addr, "after", id, function() return "f" end, "last"})
  local n = d:get("n")
  t.eq(n[1].addr, addr.addr); t.eq(n[1].key_size, 1); t.eq(n[1].key, "a")
  t.eq(n[1].name, "a"); t.eq(n[1].pointer, addr.pointer); t.eq(n[1].level, 0)
  t.ok(getmetatable(n[1]) == db.TYPE_ADDR)
  t.eq(n[2], "after"); t.eq(n[3].pointer, id.pointer); t.eq(n[4](), "f"); t.eq(n[5], "last")
  -- objects without one of their fields have no encoding
  t.raises("db-type::成员对象缺少字段::key_size", d.set, d, "x", d:addr("absent"))
  local from_each = d:each()()
  t.raises("db-type::成员对象缺少字段::level", d.set, d, "x", from_each)
  t.raises("db-type::成员对象缺少字段::level", d.set, d, "x", {from_each})
end)

t.case("booleans rewrite in place; sub-databases under code 5", function()
  local d, path = u.fresh(db, "dbx_type_bool", {can_each = true})
  d:set("f", true)
  local size = #u.bytes(path)
  d:set("f", false)
  t.eq(#u.bytes(path), size); t.eq(d:get("f"), false)
  d:set("s", db.TYPE_DB{x = "in", [3] = 4})
  local s = d:get("s")
  t.eq(s:get("x"), "in"); t.eq(s:get(3), 4)
  t.eq(u.bytes(path):byte(s.path + 1), 5, "record code of a sub-database")
  d:del("s")
  t.eq(d:has("s"), false)
end)

t.case("values without an encoding fail", function()
  local d = u.fresh(db, "dbx_type_fail")
  t.raises("Orvex::不支持的类型::thread", d.set, d, "c", coroutine.create(print))
  t.raises("Orvex::不支持的类型::C function", d.set, d, "c", print)
  t.raises("db-type::不支持的类型::thread", d.set, d, "c", {coroutine.create(print)})
  t.raises("db-type::不支持的类型::C function", d.set, d, "c", {print})
  local loop = {}
  loop.next = {back = loop}
  t.raises("db-type::不支持的表::表中含有对自身的引用", d.set, d, "c", loop)
  t.eq(d:has("c"), false, "nothing stored")
  local deep_loop = {}
  local cur = deep_loop
  for _ = 1, 200 do cur[1] = {} cur = cur[1] end
  cur[1] = deep_loop
  t.raises("表中含有对自身的引用", d.set, d, "c", deep_loop)
end)

t.case("damaged nested payloads raise", function()
  local d, path = u.fresh(db, "dbx_type_damaged")
  d:set("t", {1, 2, 3})
  local header = u.bytes(path):sub(1, 14)
  local cases = {
    {"truncated", b(51, 211, 1, 52), "数据不完整"},
    {"unknown tag", b(51, 99, 52, 53, 0, 0, 0), "未知标记"},
    {"unbalanced", b(52, 211, 1, 211, 1, 53), "结构标记错位"},
    {"huge string", b(51, 18) .. ("\255"):rep(8), "长度越界"},
  }
  for _, c in ipairs(cases) do
    u.write(path, header .. le(1, 8) .. "t" .. b(6) .. le(#c[2], 8) .. c[2])
    local e = db.open(path)
    t.raises("db-type::数据损坏::" .. c[3], e.get, e, "t")
    e:close()
  end
end)

t.case("a table nested a million levels deep", function()
  local d = u.fresh(db, "dbx_type_deep")
  local deep = {}
  local cur = deep
  for i = 1, 1000000 do
    local next_level = {}
    cur[1], cur.level = next_level, i
    cur = next_level
  end
  d:set("deep", deep)
  local back = d:get("deep")
  local n, ordered = 0, true
  while back[1] do
    n = n + 1
    ordered = ordered and back.level == n
    back = back[1]
  end
  t.eq(n, 1000000)
  t.ok(ordered, "every level kept its own entries")
end)

-- Random values: nested tables with keys and leaves of every kind, compared deeply.
local function random_value(depth)
  local r = math.random(depth > 0 and 9 or 7)
  if r == 1 then return math.random(-300, 300) end
  if r == 2 then
    local edges = {0, 255, 256, -256, (1 << 56) - 1, 1 << 56, math.maxinteger, math.mininteger}
    return edges[math.random(#edges)]
  end
  if r == 3 then return (math.random() - 0.5) * 10 ^ math.random(-5, 20) end
  if r == 4 then
    local s = {}
    for i = 1, math.random(0, 300) do s[i] = string.char(math.random(0, 255)) end
    return table.concat(s)
  end
  if r == 5 then return math.random(2) == 1 end
  if r == 6 then return -0.0 end
  if r == 7 then return "" end
  local tab = {}
  for i = 1, math.random(0, 4) do tab[i] = random_value(depth - 1) end
  for _ = 1, math.random(0, 4) do
    local k = random_value(0)
    if k ~= k or k == nil then k = "nan" end
    tab[k] = random_value(depth - 1)
  end
  if math.random(4) == 1 then tab[{math.random(9)}] = "table key" end
  return tab
end

local function same(a, b2)
  if type(a) ~= "table" or type(b2) ~= "table" then
    return a == b2 and math.type(a) == math.type(b2)
  end
  local n1, n2 = 0, 0
  for k, v in pairs(a) do
    n1 = n1 + 1
    if type(k) == "table" then
      local found = false
      for k2, v2 in pairs(b2) do
        if type(k2) == "table" and same(k, k2) and same(v, v2) then found = true end
      end
      if not found then return false end
    elseif not same(v, b2[k]) then
      return false
    end
  end
  for _ in pairs(b2) do n2 = n2 + 1 end
  return n1 == n2
end

t.case("random values through set and get", function()
  math.randomseed(7)
  for _, cfg in ipairs{{addr_size = 2, byte_order = ">"}, {addr_size = 8, byte_order = "<"},
                       {addr_size = 3, byte_order = "=", block_size = 7}} do
    local d = u.fresh(db, "dbx_type_random_" .. cfg.addr_size, cfg)
    local model = {}
    for i = 1, 300 do
      local k = "k" .. math.random(60)
      local v = random_value(3)
      d:set(k, v)
      model[k] = v
      if i % 50 == 0 then
        for mk, mv in pairs(model) do t.ok(same(d:get(mk), mv), "key " .. mk) end
      end
    end
    d:close()
  end
end)

t.done()
