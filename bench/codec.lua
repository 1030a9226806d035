-- Codec throughput from scripts on 1 MB of random bytes, next to, in the same run, the C
-- Base64 of the installed socket library's mime module and the fastest pure-Lua hex idiom
-- (gsub with a lookup table). MB/s count the raw bytes (encoded in, or decoded out).
--   korvane run bench/codec.lua [seconds-per-figure]
local so = "/usr/lib/x86_64-linux-gnu/lua/5.3/?.so"
if not package.cpath:find(so, 1, true) then package.cpath = package.cpath .. ";" .. so end
local have_mime, mime = pcall(require, "mime")
require "base64"
require "hex"

local kSize = 1 << 20
local budget = tonumber(arg and arg[1]) or 0.5

local function random_bytes(n)
  local parts, chunk = {}, {}
  math.randomseed(42)
  for i = 1, n do
    chunk[#chunk + 1] = math.random(0, 255)
    if #chunk == 4096 or i == n then
      parts[#parts + 1] = string.char(table.unpack(chunk))
      chunk = {}
    end
  end
  return table.concat(parts)
end

-- Runs f(input) until the time budget is spent (at least 3 times) and gives the best MB/s.
local function rate(f, input)
  local best, spent, runs = math.huge, 0, 0
  while spent < budget or runs < 3 do
    local t0 = os.clock()
    f(input)
    local dt = os.clock() - t0
    spent, runs = spent + dt, runs + 1
    if dt < best then best = dt end
  end
  return kSize / (1 << 20) / best
end

local dump_table, pack_table = {}, {}
for b = 0, 255 do
  local c, x = string.char(b), string.format("%02X", b)
  dump_table[c] = x
  pack_table[x], pack_table[x:lower()] = c, c
  pack_table[x:sub(1, 1) .. x:sub(2):lower()], pack_table[x:sub(1, 1):lower() .. x:sub(2)] = c, c
end
local function lua_dump(s) return (s:gsub(".", dump_table)) end
local function lua_pack(h) return (h:gsub("..", pack_table)) end

local data = random_bytes(kSize)
local b64 = base64.encode(data)
local hx = hex.dump(data)
assert(base64.decode(b64) == data and hex.pack(hx) == data, "codec round trip")
assert(lua_dump(data) == hx and lua_pack(hx) == data, "Lua idiom round trip")

local rows = {}
local function row(name, ours, peer_name, peer, goal)
  rows[#rows + 1] = string.format("%-14s %9.1f MB/s   %-22s %8.1f MB/s   %6.1fx (goal %dx)",
                                  name, ours, peer_name, peer, ours / peer, goal)
end

local enc, dec = rate(base64.encode, data), rate(base64.decode, b64)
if have_mime then
  local std = (mime.b64(data))
  assert(mime.unb64(std) == data, "mime round trip")
  row("base64.encode", enc, "mime.b64", rate(mime.b64, data), 3)
  row("base64.decode", dec, "mime.unb64", rate(mime.unb64, std), 3)
else
  rows[#rows + 1] = string.format("base64.encode %9.1f MB/s, decode %.1f MB/s (mime: %s)",
                                  enc, dec, tostring(mime))
end
row("hex.dump", rate(hex.dump, data), "gsub lookup dump", rate(lua_dump, data), 50)
row("hex.pack", rate(hex.pack, hx), "gsub lookup pack", rate(lua_pack, hx), 50)

print(string.format("codec from Lua, %d bytes of random data, best of runs within %.1f s each",
                    kSize, budget))
for _, r in ipairs(rows) do print(r) end
