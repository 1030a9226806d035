-- The db module from Lua against LuaSQL's SQLite driver: N keys "key<i>", 16-byte values,
-- reads in random order. Prints ops/s side by side. Run: korvane run bench/db.lua [N]
local db = require "db"
local N = tonumber(arg and arg[1]) or 100000
local dir = os.getenv("TMPDIR") or "/tmp"
local base = dir .. "/korvane-bench-db-lua"
os.execute("rm -rf " .. base .. " && mkdir -p " .. base)

local keys, order = {}, {}
for i = 1, N do keys[i] = "key" .. (i - 1); order[i] = i end
math.randomseed(42)
for i = N, 2, -1 do local j = math.random(i); order[i], order[j] = order[j], order[i] end
local function value(i, c) return (tostring(i) .. string.rep(c, 16)):sub(1, 16) end

local function rate(f)
  local t0 = os.clock()
  f()
  return N / (os.clock() - t0)
end

local function orvex(buffer)
  os.execute("rm -f " .. base .. "/o*")
  local d = db.open{path = base .. "/o", buffer_size = buffer}
  local r = {}
  r.set_new = rate(function() for i = 1, N do d:set(keys[i], value(i, "a")) end end)
  r.get = rate(function() for _, i in ipairs(order) do assert(d:get(keys[i])) end end)
  r.has = rate(function() for _, i in ipairs(order) do assert(d:has(keys[i])) end end)
  r.set_same = rate(function() for _, i in ipairs(order) do d:set(keys[i], value(i, "b")) end end)
  r.del = rate(function() for _, i in ipairs(order) do d:del(keys[i]) end end)
  d:close()
  os.execute("rm -f " .. base .. "/o*")
  local e = db.open{path = base .. "/o", buffer_size = buffer, can_each = true}
  for i = 1, N do e:set(keys[i], value(i, "a")) end
  r.each = rate(function()
    local n = 0
    for m in e:each() do n = n + 1; e:get(m) end
    assert(n == N)
  end)
  e:close()
  return r
end

local function luasql()
  local ok, drv = pcall(require, "luasql.sqlite3")
  if not ok then return nil end
  local env = drv.sqlite3()
  os.remove(base .. "/s.db")
  local c = env:connect(base .. "/s.db")
  c:execute("PRAGMA journal_mode=OFF")
  c:execute("PRAGMA synchronous=OFF")
  c:execute("CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT)")
  local function q(s) return "'" .. s:gsub("'", "''") .. "'" end
  local r = {}
  r.set_new = rate(function()
    for i = 1, N do c:execute("INSERT INTO kv VALUES (" .. q(keys[i]) .. "," .. q(value(i, "a")) .. ")") end
  end)
  r.get = rate(function()
    for _, i in ipairs(order) do
      local cur = c:execute("SELECT v FROM kv WHERE k = " .. q(keys[i]))
      assert(cur:fetch()); cur:close()
    end
  end)
  r.has = rate(function()
    for _, i in ipairs(order) do
      local cur = c:execute("SELECT 1 FROM kv WHERE k = " .. q(keys[i]))
      assert(cur:fetch()); cur:close()
    end
  end)
  r.set_same = rate(function()
    for _, i in ipairs(order) do
      c:execute("UPDATE kv SET v = " .. q(value(i, "b")) .. " WHERE k = " .. q(keys[i]))
    end
  end)
  r.each = rate(function()
    local cur = c:execute("SELECT k, v FROM kv ORDER BY rowid")
    while cur:fetch() do end
    cur:close()
  end)
  r.del = rate(function()
    for _, i in ipairs(order) do c:execute("DELETE FROM kv WHERE k = " .. q(keys[i])) end
  end)
  c:close(); env:close()
  return r
end

local function row(name, r)
  if not r then print(string.format("%-26s (LuaSQL's SQLite driver not installed)", name)) return end
  print(string.format("%-26s %10.0f %10.0f %10.0f %10.0f %10.0f %10.0f", name, r.set_new, r.get,
    r.has, r.set_same, r.del, r.each))
end

print(string.format('Lua, N = %d keys "key<i>", 16-byte values, ops/s (reads in random order)', N))
print(string.format("%-26s %10s %10s %10s %10s %10s %10s", "", "set new", "get", "has",
  "set same", "del", "each"))
row("db unbuffered", orvex(0))
row("db buffer_size 4 MiB", orvex(4 * 1024 * 1024))
row("LuaSQL SQLite (journal off)", luasql())
os.execute("rm -rf " .. base)
