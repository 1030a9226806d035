-- Per-lookup cost of the import environment, with a plain global read and a C function call
-- as yardsticks, all measured in this run. Run: build/korvane run bench/import_lookup.lua
require "import"

local N = tonumber(arg and arg[1]) or 2000000
local clock = os.clock

-- The best of five runs, in nanoseconds per operation.
local function per_op(f, n)
  local best = math.huge
  for _ = 1, 5 do
    local t0 = clock()
    f(n)
    best = math.min(best, (clock() - t0) / n * 1e9)
  end
  return best
end

local function empty(n) for _ = 1, n do end end
local base = per_op(empty, N)

plain_global = 1
local _ = ArrayList  -- first read binds and stores it
local rawlen = rawlen
local list = ArrayList()
local t = {}
local plain = {}  -- read as an upvalue, as the global table is
-- The least any __index costs: a table whose __index is a C function that returns nothing.
local floor = setmetatable({}, { __index = rawget })
names = {}
for i = 1, N // 20 do names[i] = "NoSuchClassName" .. i end

local rows = {
  { "plain global read", function(n) local x for _ = 1, n do x = plain_global end return x end, N },
  { "cached class read (ArrayList)", function(n) local x for _ = 1, n do x = ArrayList end return x end, N },
  { "C function call (rawlen(t))", function(n) for _ = 1, n do rawlen(t) end end, N },
  { "bridge method call list.add(i)", function(n) list.clear() for i = 1, n do list.add(i) end end, N // 4 },
  { "plain miss (a table without __index)", function(n) local x for _ = 1, n do x = plain.NoSuchClassName end return x end, N },
  { "miss through a C __index (rawget): the floor", function(n) local x for _ = 1, n do x = floor.NoSuchClassName end return x end, N },
  { "unset global after import (cached miss)", function(n) local x for _ = 1, n do x = NoSuchClassName end return x end, N },
  { "miss everywhere, uncached (a new name each time)", function(n) local x for i = 1, n do x = _ENV[names[i]] end return x end, N // 20 },
}

local results = {}
print(string.format("%-48s %12s", "operation", "ns/op"))
for _, r in ipairs(rows) do
  local ns = per_op(r[2], r[3]) - base
  results[r[1]] = ns
  print(string.format("%-48s %12.1f", r[1], ns))
end
local g = results["plain global read"]
local c = results["C function call (rawlen(t))"]
print(string.format("cached class read / plain global read: %.2fx (goal <= 2x)",
  results["cached class read (ArrayList)"] / g))
print(string.format("unset global after import / plain miss:  %.2fx (goal <= 5x)",
  results["unset global after import (cached miss)"] / results["plain miss (a table without __index)"]))
print(string.format("unset global after import / C __index floor: %.2fx",
  results["unset global after import (cached miss)"] / results["miss through a C __index (rawget): the floor"]))
print(string.format("bridge method call / C function call:  %.2fx (goal <= 10x)",
  results["bridge method call list.add(i)"] / c))
