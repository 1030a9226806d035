-- Peak memory of an http.get of a 1 GiB body: VmHWM after the call against VmRSS before it,
-- as a multiple of the body size. usage: korvane run bench/http_get_memory.lua PORT
local http = require "http"
local socket = require "socket"

local port = assert(tonumber(arg[1]), "usage: http_get_memory.lua PORT")
local size = 1024 * 1024 * 1024

local function status_kb(field)
  local f = assert(io.open("/proc/self/status"))
  local text = f:read("a")
  f:close()
  return tonumber(text:match(field .. ":%s*(%d+) kB"))
end

collectgarbage()
local baseline = status_kb("VmRSS")
local start = socket.gettime()
local body, _, status = http.get("http://127.0.0.1:" .. port .. "/1g")
local took = socket.gettime() - start
local peak = status_kb("VmHWM")
assert(status == 200 and #body == size, "get failed: " .. tostring(status))
print(string.format("get 1 GiB: %.2f s; RSS baseline %.1f MB, peak %.1f MB, peak over baseline " ..
                    "%.2fx the body (goal: under 1.1x)",
                    took, baseline / 1024, peak / 1024, (peak - baseline) * 1024 / size))
