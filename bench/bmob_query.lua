-- 100 bmob.query calls in flight at once against 100 sequential http.get calls of a body of
-- the same size, same server, same run; then the peak memory of the concurrent batch.
-- usage: korvane run bench/bmob_query.lua PORT BODY_SIZE
local bmob = require "bmob"
local http = require "http"
local headless = require "headless"
local socket = require "socket"

local port = assert(tonumber(arg[1]), "usage: bmob_query.lua PORT BODY_SIZE")
local size = assert(tonumber(arg[2]), "usage: bmob_query.lua PORT BODY_SIZE")
local count = 100
bmob.url = "http://127.0.0.1:" .. port
bmob:new("bench-app", "bench-key")

local function status_kb(field)
  local f = assert(io.open("/proc/self/status"))
  local text = f:read("a")
  f:close()
  return tonumber(text:match(field .. ":%s*(%d+) kB"))
end

local function concurrent()
  local calls, bad = {}, 0
  local start = socket.gettime()
  local last = start
  for i = 1, count do
    bmob:query("GameScore", {n = i}, function(code, value)
      calls[i] = (calls[i] or 0) + 1
      if code ~= 200 or #value.results ~= 22 then bad = bad + 1 end
      last = socket.gettime()
    end)
  end
  headless.idle()
  for i = 1, count do assert(calls[i] == 1, "request " .. i .. " answered " .. tostring(calls[i]) .. " times") end
  assert(bad == 0, bad .. " bad replies")
  return last - start
end

local function sequential()
  local url = "http://127.0.0.1:" .. port .. "/1/classes/GameScore?"
  local start = socket.gettime()
  for _ = 1, count do
    local body, _, status = http.get(url)
    assert(status == 200 and #body == size, tostring(status))
  end
  return socket.gettime() - start
end

collectgarbage()
local baseline = status_kb("VmRSS")
concurrent()  -- warm up both
local peak = status_kb("VmHWM")
sequential()
local best_c, best_s = math.huge, math.huge
for round = 1, 5 do
  local c, s = concurrent(), sequential()
  best_c, best_s = math.min(best_c, c), math.min(best_s, s)
  print(string.format("round %d  %d concurrent bmob.query %7.1f ms   %d sequential http.get %7.1f ms",
                      round, count, c * 1000, count, s * 1000))
end
print(string.format("best: concurrent bmob.query %.1f ms, sequential http.get %.1f ms, ratio %.2fx " ..
                    "(goal: under 1x); all %d callbacks once each", best_c * 1000, best_s * 1000,
                    best_c / best_s, count))
print(string.format("peak memory of the first concurrent batch: RSS baseline %.1f MB, peak %.1f MB (+%.1f MB)",
                    baseline / 1024, peak / 1024, (peak - baseline) / 1024))
