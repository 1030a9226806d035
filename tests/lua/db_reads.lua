-- Values read in place: strings that straddle buffer pages or end the main file, read back
-- buffered and unbuffered (through the file's mapping), and what another opener rewrites.
local db = require "db"
local t = require "support.check"

local sizes = { 0, 1, 15, 16, 4095, 4096, 4097, 9000, 70000 }

local function value(n, seed)
  local parts = {}
  for i = 1, n do parts[i] = string.char(32 + (i * 7 + seed) % 90) end
  return table.concat(parts)
end

for _, buffer in ipairs { 0, 4096, 1 << 20 } do
  t.case("values of every size read back, buffer_size " .. buffer, function()
    local path = t.tmpdir("db_reads_" .. buffer) .. "/d"
    local d = db.open { path = path, buffer_size = buffer, can_each = true }
    for i, n in ipairs(sizes) do d:set("v" .. i, value(n, i)) end
    d:set("last", "")  -- an empty string as the last record of the main file
    for i, n in ipairs(sizes) do t.eq(d:get("v" .. i), value(n, i), "v" .. i) end
    t.eq(d:get("last"), "", "empty string at the end")
    local seen = 0
    for m in d:each() do
      seen = seen + 1
      local i = tonumber(m.name:sub(2))
      t.eq(d:get(m), i and value(sizes[i], i) or "", "through " .. m.name)
    end
    t.eq(seen, #sizes + 1, "members")
    d:close()
  end)
end

t.case("an unbuffered opener reads what another one rewrote and appended", function()
  local path = t.tmpdir("db_reads_shared") .. "/d"
  local a, b = db.open(path), db.open(path)
  a:set("k", value(300, 1))
  t.eq(b:get("k"), value(300, 1), "first value")
  a:set("k", value(300, 2))  -- in place
  t.eq(b:get("k"), value(300, 2), "rewritten in place")
  a:set("k", value(2 << 20, 3))  -- moved past the end of what b has seen of the file
  t.eq(b:get("k") == value(2 << 20, 3), true, "moved and grown")
  a:reset()
  t.eq(b:get("k"), nil, "gone after the other opener's reset")
  a:close()
  b:close()
end)

t.done()
