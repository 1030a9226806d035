-- Damaged files: truncated, zero-filled or random main, map and free-space files. Every
-- operation works or raises an "Orvex::" error; a failed operation changes nothing.
local t = require "support.check"
local db = require "db"

local write, read = t.write_file, t.read_file

local dir = t.tmpdir("db_damaged")
local path = dir .. "/d"
local function build()
  os.remove(path); os.remove(path .. ".map"); os.remove(path .. ".gc")
  local d = db.open{path = path, can_each = true, block_size = 8}
  for i = 1, 30 do
    d:set("k" .. i, i % 3 == 0 and {i, s = ("x"):rep(i), f = function() return i end}
      or i % 3 == 1 and ("v"):rep(i) or i)
  end
  d:set("sub", db.TYPE_DB{a = 1, b = {2}})
  for i = 1, 30, 5 do d:del("k" .. i) end
  d:close()
end
local function snapshot() return read(path) .. "|" .. read(path .. ".map") .. "|" .. read(path .. ".gc") end

math.randomseed(3)
local damages = {
  function(s) return s:sub(1, math.random(0, #s)) end,
  function(s, main) return main and s:sub(1, 14) .. ("\0"):rep(#s - 14) or ("\0"):rep(#s) end,
  function(s)
    return (s:gsub(".", function(c) return math.random(6) == 1 and string.char(math.random(0, 255)) or c end))
  end,
  function(s) local b = {} for i = 1, #s do b[i] = string.char(math.random(0, 255)) end return table.concat(b) end,
}

t.case("operations on damaged files fail cleanly", function()
  local errors = 0
  for round = 1, 48 do
    build()
    local target = path .. ({"", ".map", ".gc"})[round % 3 + 1]
    write(target, damages[(round // 3) % 4 + 1](read(target), target == path))
    local ok, d = pcall(db.open, {path = path, can_each = true, block_size = 8})
    if not ok then
      t.ok(tostring(d):find("^Orvex::"), tostring(d))
    else
      for op = 1, 40 do
        local key = "k" .. math.random(35)
        local before = snapshot()
        local ok2, err = pcall(function()
          local kind = op % 5
          if kind == 0 then d:set(key, ("n"):rep(math.random(0, 40)))
          elseif kind == 1 then d:del(key)
          elseif kind == 2 then d:get(key)
          elseif kind == 3 then local s = d:get("sub"); if type(s) == "table" and s.get then s:get("a") end
          else for m in d:each() do d:get(m) end end
        end)
        if not ok2 then
          errors = errors + 1
          t.ok(tostring(err):find("^Orvex::"), tostring(err))
          t.eq(snapshot(), before, "round " .. round .. " op " .. op .. ": " .. tostring(err))
        end
      end
      d:close()
    end
  end
  t.ok(errors > 0, "some damage was met")
end)

t.case("a damaged table payload or function is refused", function()
  build()
  local d = db.open{path = path, can_each = true, block_size = 8}
  d:set("t", {a = "xyz", n = {1, 2}})
  d:set("f", function() return 1 end)
  local _, ta, tk = d:get_pointer("t")
  local _, fa, fk = d:get_pointer("f")
  d:close()
  local main = read(path)
  local tbody = ta + 8 + tk + 1 + 8  -- the table bytes
  write(path, main:sub(1, tbody) .. "\1\255\255" .. main:sub(tbody + 4))
  local fbody = fa + 8 + fk + 1 + 8
  local m2 = read(path)
  write(path, m2:sub(1, fbody) .. "junk" .. m2:sub(fbody + 5))
  d = db.open{path = path, can_each = true, block_size = 8}
  t.raises("Orvex::数据损坏::表编码", d.get, d, "t")
  t.raises("Orvex::数据损坏::函数", d.get, d, "f")
end)

t.case("a crafted function that would crash the interpreter's loader is refused", function()
  build()
  local d = db.open{path = path, can_each = true, block_size = 8}
  local f = function() return "x" end
  d:set("f", f)
  d:close()
  -- One string constant "x" becomes two constants of the same bytes: a string of size 0
  -- (which the loader takes as no string at all and reads through) and a nil.
  local main = read(path)
  local dumped = string.dump(f, true)
  local at = assert(main:find(dumped, 1, true), "the dump is in the file")
  local from, to = assert(dumped:find("\1\0\0\0\4\2x", 1, true))
  local crafted = dumped:sub(1, from - 1) .. "\2\0\0\0\4\0\0" .. dumped:sub(to + 1)
  write(path, main:sub(1, at - 1) .. crafted .. main:sub(at + #dumped))
  d = db.open{path = path, can_each = true, block_size = 8}
  t.raises("Orvex::数据损坏::函数", d.get, d, "f")
  t.eq(d:get("k2"), 2, "the rest reads as before")
  d:close()
end)

t.done()
