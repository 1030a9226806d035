-- The three database files byte by byte: header, records of every base code, the base table
-- encoding, slots and levels, the free-space list, the iteration chain, byte order and
-- address size.
local t = require "support.check"
local db = require "db"

local function bytes(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local s = f:read("a")
  f:close()
  return s
end
local function hex(s) return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end)) end
local function le(n, w) return string.pack("<I" .. (w or 4), n) end
local function fresh(name, cfg)
  local dir = t.tmpdir("db_files_" .. name)
  cfg = cfg or {}
  cfg.path = dir .. "/db"
  cfg.byte_order = cfg.byte_order or "<"
  return db.open(cfg), cfg.path
end

t.case("a new database is a 14-byte header and two empty companions", function()
  local d, path = fresh("new")
  t.eq(bytes(path), "Orvex\32" .. string.rep("\0", 8))
  t.eq(bytes(path .. ".map"), "")
  t.eq(bytes(path .. ".gc"), "")
  t.eq(d.ver, 32)
  t.eq(d.node_id, 6); t.eq(d.block_size, 4096); t.eq(d.can_each, false)
  t.eq(d.addr_size, 4); t.eq(d.buffer_size, 0)
  t.eq(tostring(d), "Orvex: " .. path)
  t.eq(db.BIT_16 .. db.BIT_24 .. db.BIT_32 .. db.BIT_48 .. db.BIT_64, "23468")
  t.eq(db.BYTE_LE .. db.BYTE_BE .. db.BYTE_AUTO, "<>=")
  t.eq(d.BIT_48, 6, "constants through the object")
end)

t.case("records of the base codes", function()
  local cases = {
    {"nil", nil, "\0"},
    {"str", "hi", "\1" .. le(2, 8) .. "hi"},
    {"int", -2, "\2" .. string.pack("<i8", -2)},
    {"flt", 0.5, "\3" .. string.pack("<d", 0.5)},
    {"yes", true, "\4\1"},
    {"no", false, "\4\0"},
    {"sub", db.TYPE_DB{}, "\6" .. le(0) .. le(0)},
  }
  for _, c in ipairs(cases) do
    local d, path = fresh("code_" .. c[1])
    d:set(c[1], c[2])
    t.eq(hex(bytes(path):sub(15)), hex(le(#c[1], 8) .. c[1] .. c[3]), c[1])
    d:close()
  end
end)

t.case("base table encoding, machine order inside, record order outside", function()
  local d, path = fresh("table", {byte_order = ">"})
  d:set("t", {[1] = "a", x = 2})
  local payload = bytes(path):sub(15 + 8 + 1 + 1)
  local len = string.unpack(">I8", payload)
  local body = payload:sub(9)
  t.eq(#body, len)
  -- entries in the table's own order, multi-byte fields in the machine's order
  local e1 = "\7" .. string.pack("=d", 1) .. "\1" .. string.pack("=I4", 1) .. "a"
  local e2 = "\1" .. string.pack("=I2", 1) .. "x" .. "\2" .. string.pack("=i8", 2)
  t.ok(body == e1 .. e2 or body == e2 .. e1, "entries: " .. hex(body))
  local nested = db.open(path)
  nested:set("n", {{}, {true}})
  local v = nested:get("n")
  t.same(v, {{}, {true}})
end)

t.case("hash, column and level-0 pointer", function()
  local d = fresh("hash")
  local p, addr, k, key, level = d:get_pointer("abc")
  t.eq(p, 9120); t.eq(addr, 0); t.eq(k, nil); t.eq(key, "abc"); t.eq(level, 0)
  t.eq((d:get_pointer("")), 4, "empty text: column 1")
  t.eq((d:get_pointer(5)), 24, "integer 5: column 6")
  t.eq((d:get_pointer(4096)), 4, "integer 4096: column 1")
  t.eq((d:get_pointer("5")), 85 * 4, "text 5: column 85")
  t.eq(select(4, d:get_pointer(2.0)), "2.0")
  t.eq(select(4, d:get_pointer(1e15)), "1e+15")
  t.eq(select(4, d:get_pointer(-0.0)), "-0.0")
  t.eq(select(4, d:get_pointer(true)), "true")
  t.eq((d:get_pointer(string.rep("x", 31))), 1146 * 4)
  local e = fresh("hash_each", {can_each = true})
  t.eq((e:get_pointer("abc")), 18240)
  t.eq(tostring(e:id("abc")), "Orvex @id: 0x4740")
  t.eq(tostring(d:id("abc")), "Orvex @id: 0x23a0")
end)

t.case("keys of one column take deeper levels; deletion closes the gap", function()
  local d, path = fresh("levels")
  d:set(1, "A"):set(4097, "B"):set(8193, "C")
  t.eq(select(5, d:get_pointer(8193)), 2)
  t.eq((d:get_pointer(8193)), 2 * 16384 + 8)
  d:del(4097)
  t.eq(select(5, d:get_pointer(8193)), 1)
  t.eq(d:get(8193), "C")
  t.eq(d:get(4097), nil)
  local map = bytes(path .. ".map")
  t.eq(map:sub(2 * 16384 + 9, 2 * 16384 + 12), le(0), "level 2 emptied")
  t.eq(map:sub(1, 4), le(0), "cell 0 never used")
end)

t.case("rewrites: shrink releases the tail, growth moves, same size stays", function()
  local d, path = fresh("rewrite")
  d:set("k", string.rep("s", 20))           -- record at 14: 8 + 1 + 1 + 28
  local body = 14 + 8 + 1 + 1
  d:set("k", 12345678)                      -- payload 8
  t.eq(bytes(path .. ".gc"), le(body + 8) .. le(body + 28))
  d:set("k", 1.5)
  t.eq(#bytes(path .. ".gc"), 8, "same size in place")
  local p, addr = d:get_pointer("k")
  t.eq(addr, 14)
  d:set("k", string.rep("g", 30))           -- 38 > 8: whole record released, new one at the end
  p, addr = d:get_pointer("k")
  t.eq(addr, 14 + 38)
  t.eq(bytes(path .. ".gc"), le(body + 8) .. le(body + 28) .. le(14) .. le(body + 8))
  t.eq(d:get("k"), string.rep("g", 30))
  d:set("last", "")
  t.eq(d:get("last"), "", "empty string as the last thing in the file")
end)

t.case("free-space list: first fit, exact fit leaves an empty entry, tidy", function()
  local d, path = fresh("gc")
  d:set("pad", string.rep("p", 300))
  d:add_gc(20, 30):add_gc(40, 60):add_gc(70, 80)
  t.eq(d:scan_gc(11), 40, "one byte too small is passed over")
  t.eq(d:scan_gc(10), 20, "first fit before a later exact fit")
  t.eq(d:scan_gc(100), 0)
  d:add_gc(90, 95)
  t.eq(bytes(path .. ".gc"), le(90) .. le(95) .. le(51) .. le(60) .. le(70) .. le(80))
  t.eq(d:scan_gc(10), 70)
  t.eq(d:tidy(), d)
  t.eq(bytes(path .. ".gc"), le(90) .. le(95) .. le(51) .. le(60))
  local p = d:get_pointer("new")
  t.eq(d:new_addr(p), #bytes(path))
  t.raises("Orvex::空闲区间无效！", d.add_gc, d, 9, 5)
end)

t.case("iteration chain: x, y, then x again", function()
  local d, path = fresh("chain", {can_each = true})
  d:set("x", 1):set("y", 2):set("x", 3)
  local px, py = d:get_pointer("x"), d:get_pointer("y")
  t.eq(bytes(path):sub(7, 14), le(px) .. le(py))
  t.eq(bytes(path .. ".map"):sub(px + 5, px + 8), le(py))
  local it = d:each()
  t.eq(it().name, "x"); t.eq(it().name, "y"); t.eq(it(), nil); t.eq(it(), nil)
end)

t.case("big-endian with two-byte addresses", function()
  local d, path = fresh("be2", {byte_order = ">", addr_size = 2, can_each = true})
  t.eq(bytes(path), "Orvex\32\0\0\0\0")
  d:set("k", 1)
  local p = d:get_pointer("k")
  t.eq(bytes(path), "Orvex\32" .. string.pack(">I2I2", p, p) .. string.pack(">I8", 1) .. "k\2" ..
    string.pack(">i8", 1))
  t.raises("Orvex::地址溢出！", function()
    for i = 1, 100 do d:set("big" .. i, string.rep("z", 1000)) end
  end)
  t.ok(#bytes(path) <= 65535)
end)

t.case("two-byte addresses: map offsets are limited only where they are stored", function()
  -- Column 40000 of a 40000-slot level: pointer 80000 without iteration, 160000 with it.
  local plain, path = fresh("a2_plain", {addr_size = 2, block_size = 40000})
  plain:set(39999, "v")
  t.eq(plain:get(39999), "v")
  t.eq(#bytes(path .. ".map"), 80002)
  local chained, cpath = fresh("a2_each", {addr_size = 2, block_size = 40000, can_each = true})
  t.raises("Orvex::地址溢出！", chained.set, chained, 39999, "v")
  t.eq(bytes(cpath), "Orvex\32\0\0\0\0")
  t.eq(bytes(cpath .. ".map"), "")
end)

t.done()
