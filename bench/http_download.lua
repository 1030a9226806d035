-- Peak memory of a 200 MB http.download: VmHWM after the download against VmRSS before it.
-- usage: korvane run bench/http_download.lua PORT TARGET_FILE
local http = require "http"
local socket = require "socket"

local port = assert(tonumber(arg[1]), "usage: http_download.lua PORT TARGET_FILE")
local target = assert(arg[2], "usage: http_download.lua PORT TARGET_FILE")

local function status_kb(field)
  local f = assert(io.open("/proc/self/status"))
  local text = f:read("a")
  f:close()
  return tonumber(text:match(field .. ":%s*(%d+) kB"))
end

collectgarbage()
local baseline = status_kb("VmRSS")
local start = socket.gettime()
local status = http.download("http://127.0.0.1:" .. port .. "/200m", target)
local took = socket.gettime() - start
local peak = status_kb("VmHWM")
local f = assert(io.open(target, "rb"))
local size = f:seek("end")
f:close()
os.remove(target)
assert(status == 200 and size == 209715200, "download failed: " .. tostring(status))
print(string.format("download 200 MB: %.2f s (%.0f MB/s); RSS baseline %.1f MB, peak %.1f MB, " ..
                    "peak over baseline %.1f MB (goal: within 16 MB)",
                    took, 200 / took, baseline / 1024, peak / 1024, (peak - baseline) / 1024))
