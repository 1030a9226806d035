-- Member pointer and member address objects, iteration, name resolution, and deletion while
-- iterating.
local t = require "support.check"
local db = require "db"

local function names(d)
  local out = {}
  for m in d:each() do out[#out + 1] = d:real_name(m) end
  return out
end

t.case("member pointer objects", function()
  local d = db.open{path = t.tmpdir("db_members_id") .. "/m"}
  local id = d:id("k")
  t.ok(getmetatable(id) == db.TYPE_ID)
  t.eq(id.pointer, (d:get_pointer("k"))); t.eq(id.key, "k"); t.eq(id.name, "k"); t.eq(id.level, 0)
  d:set(id, "through the pointer")
  t.eq(d:get("k"), "through the pointer")
  t.eq(d:get(id), "through the pointer"); t.eq(d:has(id), true)
  local same = d:load_id("k", id.pointer, 0)
  t.eq(d:get(same), "through the pointer")
  t.raises("Orvex::成员指针已失效！", d.get, d, d:load_id("other", id.pointer, 0))
  -- A, B, C in one column: after B is deleted, C's old pointer names an empty slot
  d:set(1, "A"):set(4097, "B"):set(8193, "C")
  local c = d:id(8193)
  d:del(4097)
  t.eq(d:has(c), false)
  t.eq(d:get(8193), "C")
end)

t.case("member address objects", function()
  local d = db.open{path = t.tmpdir("db_members_addr") .. "/m"}
  local a = d:addr("k")
  t.ok(getmetatable(a) == db.TYPE_ADDR)
  t.eq(a.addr, 0); t.eq(a.key_size, nil)
  d:set(a, "v")
  t.eq(a.addr, 14); t.eq(a.key_size, 1)
  t.eq(d:get(a), "v")
  t.eq(tostring(a), "Orvex @addr: 0xe")
  d:set(a, string.rep("g", 50))
  t.eq(a.addr, 14 + 19, "moved by a larger value")
  t.eq(d:get(a), string.rep("g", 50))
  t.eq(d:id(a).pointer, a.pointer)
  local again = d:addr(d:id("k"))
  t.eq(again.addr, a.addr); t.eq(again.key_size, 1); t.eq(again.level, 0)
  -- a stale address object is refused instead of writing over another record
  local stale = d:addr("k")
  d:set("k", string.rep("h", 80))
  d:set("x", string.rep("x", 50))
  t.raises("Orvex::成员地址已失效！", d.set, d, stale, "overwrite")
  t.eq(d:get("x"), string.rep("x", 50))
end)

t.case("each and real_name", function()
  local d = db.open{path = t.tmpdir("db_members_each") .. "/m", can_each = true}
  t.eq(d:each()(), nil)
  d:set(5, 1):set("5", 2):set("x", 3):set(5, 4)
  local it = d:each()
  local m = it()
  t.ok(getmetatable(m) == db.TYPE_ADDR)
  t.eq(m.name, "5"); t.eq(m.level, nil); t.eq(m.key_size, 1)
  t.eq(d:get(m), 4)
  t.same(names(d), {5, "5", "x"})
  t.eq(math.type(names(d)[1]), "integer")
  local s = d:set("sub", db.TYPE_DB{}):get("sub")
  s:set(5, "a"):set("6", "b"):set("x", "c")
  t.same(names(s), {5, 6, "x"}, "in a sub-database names that read as numbers are numbers")
  local first = s:each()()
  t.eq(#first.key, 4 + 1); t.eq(first.name, "5")
  t.eq(d:load_id(first.key, first.pointer).name, first.key, "root: the key itself")
  t.eq(s:load_id(first.key, first.pointer).name, "5")
end)

t.case("deletion keeps iteration whole", function()
  local d = db.open{path = t.tmpdir("db_members_del") .. "/m", can_each = true, block_size = 4}
  for i = 1, 20 do d:set("k" .. i, i) end
  d:del("k3"):del("k1"):del("k20")
  local want = {}
  for i = 2, 19 do if i ~= 3 then want[#want + 1] = "k" .. i end end
  t.same(names(d), want)
  d:set("k1", "again")
  want[#want + 1] = "k1"
  t.same(names(d), want, "stored again after deletion: at the end")
  -- deleting each member as it is yielded
  local seen = {}
  for m in d:each() do
    seen[#seen + 1] = m.name
    d:del(m)
  end
  t.same(seen, want)
  t.same(names(d), {})
  d:set("z", 1)
  t.same(names(d), {"z"})
end)

t.case("del through member objects", function()
  local d = db.open{path = t.tmpdir("db_members_delobj") .. "/m", can_each = true}
  d:set("a", 1):set("b", 2):set("c", 3)
  d:del(d:id("a"))
  local it = d:each()
  local m = it()
  d:del(m)  -- an object from iteration, which has no level
  t.eq(d:has("b"), false)
  t.same(names(d), {"c"})
  t.eq(d:del(d:id("nothing")), d)
  local stale = d:load_id("c", (d:get_pointer("b")), 0)
  t.eq(d:del(stale), d, "an empty slot: nothing to delete")
  t.eq(d:get("c"), 3)
end)

t.case("a delete never rewrites a value whose bytes look like a sub-database", function()
  -- "ab" read as a 2-byte little-endian address is 0x6261; f holds a code byte 6 there,
  -- followed by the slot pointer of f itself, which the deletion of zz moves.
  local d = db.open{path = t.tmpdir("db_members_lookalike") .. "/m", addr_size = db.BIT_16,
                    byte_order = db.BYTE_LE, can_each = true, block_size = 1}
  local f = string.rep("f", 0x6260 - 48) .. "\6\8\0"
  f = f .. string.rep("f", 26000 - #f)
  d:set("zz", "x"):set("f", f):set("ab", "y"):del("zz")
  t.ok(d:get("f") == f, "f keeps every byte")
  t.same(names(d), {"f", "ab"})
  d:close()
end)

t.done()
