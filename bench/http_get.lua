-- Sequential GETs of a 1 KB body: http.get against socket.http.request, same server, same run.
-- usage: korvane run bench/http_get.lua PORT [COUNT]
local http = require "http"
local socket = require "socket"
local socket_http = require "socket.http"

local port = assert(tonumber(arg[1]), "usage: http_get.lua PORT [COUNT]")
local count = tonumber(arg[2]) or 2000
local url = "http://127.0.0.1:" .. port .. "/1k"

local clients = {
  {"http.get", function()
    local body, _, status = http.get(url)
    assert(status == 200 and #body == 1024, tostring(status))
  end},
  {"socket.http.request", function()
    local body, status = socket_http.request(url)
    assert(status == 200 and #body == 1024, tostring(status))
  end},
}

local function rate(f)
  local start = socket.gettime()
  for _ = 1, count do f() end
  return count / (socket.gettime() - start)
end

for _, c in ipairs(clients) do rate(c[2]) end  -- warm up both
local best = {}
for round = 1, 3 do
  for _, c in ipairs(clients) do
    local r = rate(c[2])
    best[c[1]] = math.max(best[c[1]] or 0, r)
    print(string.format("round %d  %-20s %8.0f requests/s", round, c[1], r))
  end
end
print(string.format("best: http.get %.0f/s, socket.http.request %.0f/s, ratio %.2fx (%d GETs of 1 KB each)",
                    best["http.get"], best["socket.http.request"],
                    best["http.get"] / best["socket.http.request"], count))
