-- dump of tables of 10,000 entries nested three levels, next to, in the same run, inspect.lua
-- (Debian lua-inspect) rendering the same tables: "wide" is 10 x 10 tables of 100 leaves
-- (numbers, strings, booleans); "deep" is 10,000 entries that each hold a table nested three
-- levels. Best of several runs each (CPU time); prints milliseconds and the ratio.
--   korvane run bench/env_dump.lua
require "import"
local share = "/usr/share/lua/5.3/?.lua"
if not package.path:find(share, 1, true) then package.path = package.path .. ";" .. share end
local have_inspect, inspect = pcall(require, "inspect")

local function wide()
  local t = {}
  for i = 1, 10 do
    local a = {}
    for j = 1, 10 do
      local b = {}
      for k = 1, 100 do
        local r = k % 3
        b[k % 2 == 0 and k or ("key" .. k)] = r == 0 and k * 1.5 or r == 1 and ("text " .. k .. "\n") or true
      end
      a["group" .. j] = b
    end
    t[i] = a
  end
  return t
end

local function deep()
  local t = {}
  for i = 1, 10000 do
    t[i] = { name = "item " .. i, inner = { value = i * 1.5, deep = { flag = i % 2 == 0, id = i } } }
  end
  return t
end

local function best_time(f, runs)
  local best = math.huge
  local out
  for _ = 1, runs do
    local t0 = os.clock()
    out = f()
    local dt = os.clock() - t0
    if dt < best then best = dt end
  end
  return best, out
end

for _, shape in ipairs { { "wide", wide() }, { "deep", deep() } } do
  local name, t = shape[1], shape[2]
  local dt, text = best_time(function() return dump(t) end, 10)
  print(string.format("%s: dump         %9.3f ms  (%d bytes)", name, dt * 1000, #text))
  if have_inspect then
    local it, itext = best_time(function() return inspect(t) end, 2)
    print(string.format("%s: inspect.lua  %9.3f ms  (%d bytes)", name, it * 1000, #itext))
    print(string.format("%s: dump is %.0fx faster", name, it / dt))
  else
    print("inspect.lua not installed (Debian package lua-inspect)")
  end
end
