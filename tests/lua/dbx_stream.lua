-- db-stream: stream records, what a reservation writes, stream objects (seek, write, read,
-- packing formats, bounds) and rewriting a stream member. db-type is bound first.
local t = require "support.check"
local u = require "fixtures.dbx.util"
local db = require "db"
require("db-type").bind(db)
require("db-stream").bind(db)

local b, hex = u.b, u.hex
local function le(n, w) return string.pack("<I" .. w, n) end
local OUT = "Orvex::stream::指针越界！"

t.case("a positive reservation writes the length and zeros", function()
  local d, path = u.fresh(db, "dbx_stream_pos")
  d:set("k", db.TYPE_STREAM[4])
  local file = u.bytes(path)
  t.eq(#file, 14 + 8 + 1 + 1 + 12)
  t.eq(hex(file:sub(15)), hex(le(1, 8) .. "k" .. b(80) .. le(4, 8) .. ("\0"):rep(4)))
  local s = d:get("k")
  t.eq(s:length(), 4); t.eq(#s, 4); t.eq(s.len, 4)
  t.eq(s.addr, 14 + 8 + 1); t.eq(tostring(s), "Orvex @stream: 0x17")
  t.eq(select(2, d:pack(db.TYPE_STREAM[4])), 12)
  t.eq(select(3, d:pack(db.TYPE_STREAM[4])), le(4, 8) .. ("\0"):rep(4))
  t.eq(select(3, d:pack(db.TYPE_STREAM[-4])), le(4, 8), "a negative one packs the length only")
  t.raises("Orvex::空间长度不可为0！", function() return db.TYPE_STREAM[0] end)
  t.raises("db-stream::空间长度必须是整数！", function() return db.TYPE_STREAM[1.5] end)
end)

t.case("a negative reservation writes only the header, the length and the last byte", function()
  local d, path = u.fresh(db, "dbx_stream_neg")
  local before = #u.bytes(path)
  d:set("big", db.TYPE_STREAM[-1024])
  t.eq(#u.bytes(path) - before, 8 + 3 + 1 + 8 + 1024)
  -- placed in a released range: the bytes inside the space keep what the file held there
  d:set("fill", ("\170"):rep(200))
  local fill = d:addr("fill").addr
  d:del("fill")
  d:set("s", db.TYPE_STREAM[-50])
  t.eq(d:addr("s").addr, fill, "the released range was reused")
  local space_at = fill + 8 + 1 + 1 + 8
  local file = u.bytes(path)
  t.eq(file:sub(space_at + 1, space_at + 49), ("\170"):rep(49))
  t.eq(file:byte(space_at + 50), 0, "the last byte is written")
  t.eq(file:byte(space_at + 51), 170, "nothing past the space")
  -- a positive one in a reused range is all zeros
  d:del("s")
  d:set("z", db.TYPE_STREAM[50])
  t.eq(d:get("z"):read(), ("\0"):rep(50))
end)

t.case("seek", function()
  local d = u.fresh(db, "dbx_stream_seek")
  d:set("s", db.TYPE_STREAM[10])
  local s = d:get("s")
  local cases = {  -- mode, offset, position before (nil: keep), result or error
    {"set", nil, nil, 1}, {"end", nil, nil, 11}, {"set", 11, nil, 11}, {"set", 12, nil, OUT},
    {"set", 0, nil, OUT}, {"cur", -1, 1, OUT}, {"cur", nil, 5, 5}, {"cur", 6, 5, 11},
    {"end", -11, nil, 1}, {"end", -12, nil, OUT}, {"end", 0, nil, OUT},
    {"other", 3, 7, 7}, {"set", math.maxinteger, nil, OUT}, {"cur", math.mininteger, 1, OUT},
  }
  for i, c in ipairs(cases) do
    if c[3] then s:seek("set", c[3]) end
    local pos = s:seek("cur")
    if c[4] == OUT then
      t.raises(OUT, s.seek, s, c[1], c[2])
      t.eq(s:seek("cur"), pos, "case " .. i .. ": position unchanged")
    else
      t.eq(s:seek(c[1], c[2]), c[4], "case " .. i)
    end
  end
end)

t.case("write and read", function()
  local d, path = u.fresh(db, "dbx_stream_rw")
  d:set("s", db.TYPE_STREAM[10]):set("after", "tail")
  local s = d:get("s")
  -- a write that would pass the end writes nothing at all
  s:seek("set", 8)
  local file = u.bytes(path)
  t.raises(OUT, s.write, s, "wxyz")
  t.eq(u.bytes(path), file, "no byte written")
  t.eq(s:seek("cur"), 8, "position unchanged")
  t.eq(s:write("xyz"), s)
  t.eq(s:seek("cur"), 11)
  t.eq(d:get("after"), "tail")
  -- packing formats; a false or nil first value writes the text itself
  s:seek("set")
  s:write("<i2", -2):write("ab", nil):write("c", false)
  t.eq(s:seek("cur"), 6)
  s:seek("set")
  t.eq(s:read(), le(0xfffe, 2) .. "abc" .. "\0\0xyz")
  t.eq(s:read(), "", "nothing left at the end")
  s:seek("set")
  t.eq(s:read("<i2"), -2)
  local a, c = s:read("c1c1")
  t.eq(a, "a"); t.eq(c, "b")
  s:seek("set")
  t.eq(s:read(100), s:seek("set") and s:read())
  s:seek("set")
  t.eq(#s:read(100), 10); t.eq(s:seek("cur"), 11)
  s:seek("set", 9)
  t.raises("data string too short", s.read, s, "<i4")
  t.raises("bad argument #2", s.read, s, -1)
  -- another object over the same member sees the bytes
  t.eq(d:get("s"):read(3), le(0xfffe, 2) .. "a")
end)

t.case("rewriting and deleting a stream member releases its space", function()
  local d, path = u.fresh(db, "dbx_stream_rewrite")
  d:set("s", db.TYPE_STREAM[1024])
  local addr = d:addr("s").addr
  d:set("s", 7)
  t.eq(d:addr("s").addr, addr, "rewritten in place")
  t.eq(d:get("s"), 7)
  local body = addr + 8 + 1 + 1
  t.eq(hex(u.bytes(path .. ".gc")), hex(le(body + 1, 4) .. le(body + 8 + 1024, 4)))
  d:set("t", db.TYPE_STREAM[-16])
  local gc = u.bytes(path .. ".gc")
  d:del("t")
  t.eq(#u.bytes(path .. ".gc"), #gc + 8, "the whole record released")
  local start, stop = string.unpack("<I4I4", u.bytes(path .. ".gc"), #gc + 1)
  t.eq(stop - start, 8 + 1 + 1 + 8 + 16)
end)

t.case("a stream reads what another opener of the file wrote in its space", function()
  local d, path = u.fresh(db, "dbx_stream_shared")
  d:set("s", db.TYPE_STREAM[10])
  local mine = d:get("s")  -- reading the member also read the bytes around its record
  local other = db.open(path)
  other:get("s"):write("hello")
  t.eq(mine:read(5), "hello")
  mine:write("!")
  t.eq(other:get("s"):read(6), "hello!")
  other:close()
end)

t.case("stream objects after close", function()
  local d = u.fresh(db, "dbx_stream_closed")
  d:set("s", db.TYPE_STREAM[4])
  local s = d:get("s")
  d:close()
  t.raises("Orvex::数据库已关闭！", s.read, s)
  t.raises("Orvex::数据库已关闭！", s.write, s, "x")
  local e = db.open(d.path)
  t.raises("Orvex::数据库已关闭！", s.read, s)
  t.eq(#e:get("s"), 4)
end)

t.done()
