-- Orvex extensions on a database of N members (default 100000). Modes:
--   size base|compact [N]   main-file bytes of the same members under either value codes
--   scan [N]                query():key():value() against a hand-written each/get loop,
--                           output and input against the plain operations they are built on
--   peak ARCHIVE            input of ARCHIVE in this process; prints its peak memory
-- Run through bench/dbx.sh, which puts the modes side by side.
local db = require "db"
local mode = arg and arg[1] or "scan"
local dir = (os.getenv("TMPDIR") or "/tmp") .. "/korvane-bench-dbx"
os.execute("mkdir -p " .. dir)

local function member(i)  -- a mix of the kinds of values scripts store
  local r = i % 4
  if r == 0 then return i end
  if r == 1 then return "value-" .. i end
  if r == 2 then return i % 3 == 0 end
  return {i, name = "n" .. i, tags = {"a", "b"}}
end

local function fresh(name)
  os.execute("rm -f " .. dir .. "/" .. name .. "*")
  return db.open{path = dir .. "/" .. name, can_each = true, buffer_size = 1 << 20}
end

local function fill(d, n)
  for i = 1, n do d:set("key" .. i, member(i)) end
  d:flush()
end

local function size_of(path)
  local f = io.open(path, "rb")
  local n = f:seek("end")
  f:close()
  return n
end

local function timed(f)
  local t0 = os.clock()
  local r = f()
  return os.clock() - t0, r
end

local function peak_kb()
  local f = io.open("/proc/self/status")
  local s = f:read("a")
  f:close()
  return tonumber(s:match("VmHWM:%s*(%d+)")), tonumber(s:match("VmRSS:%s*(%d+)"))
end

if mode == "size" then
  local codes, n = arg[2], tonumber(arg[3]) or 100000
  if codes == "compact" then require("db-type").bind(db) end
  local d = fresh("size_" .. codes)
  fill(d, n)
  print(string.format("main file, %-7s codes: %10d bytes (%d members)", codes,
                      size_of(d.path), n))
  d:close()
  return
end

require("db-type").bind(db)
require("db-query").bind(db)
require("db-pack").bind(db)

if mode == "peak" then
  local d = fresh("peak")
  collectgarbage()
  local before = peak_kb()
  local t = timed(function() d:input(arg[2]) end)
  local after = peak_kb()
  local mb = size_of(arg[2]) / 1e6
  print(string.format("input            %8.1f MB/s   peak memory +%.1f MB for a %.1f MB archive (%.1fx)",
                      mb / t, (after - before) / 1e3, mb, (after - before) / 1e3 / mb))
  return
end

local n = tonumber(arg[2]) or 100000
local d = fresh("scan")
fill(d, n)
local Exp = db.Exp

local t_query, hits = timed(function()
  local q = d:query():key(Exp.REQ("^key%d*2$")):value(Exp.TYPE.INTEGER)
  local c = 0
  for _ in q:find() do c = c + 1 end
  return c
end)
local t_loop, hits2 = timed(function()
  local c = 0
  for m in d:each() do
    local name = d:real_name(m)
    if type(name) == "string" and name:find("^key%d*2$") and math.type(d:get(m)) == "integer" then
      c = c + 1
    end
  end
  return c
end)
assert(hits == hits2)
print(string.format("query():key():value()   %10.0f members/s   (%d results)", n / t_query, hits))
print(string.format("each + real_name + get  %10.0f members/s   (hand-written loop)", n / t_loop))

local arc = dir .. "/scan.arc"
local t_out = timed(function() d:output(arc) end)
local mb = size_of(arc) / 1e6
local t_read = timed(function()
  for m in d:each() do d:real_name(m); d:get(m) end
end)
print(string.format("output           %8.1f MB/s   (%.1f MB archive)", mb / t_out, mb))
print(string.format("each + get alone %8.1f MB/s   (the reads output makes)", mb / t_read))

local e = fresh("scan_in")
local t_in = timed(function() e:input(arc) end)
local plain = {}
for i = 1, n do plain["key" .. i] = member(i) end
local f = fresh("scan_apply")
local t_apply = timed(function() f:apply(plain) end)
print(string.format("input            %8.1f MB/s", mb / t_in))
print(string.format("apply of a table %8.1f MB/s   (the stores input makes)", mb / t_apply))
