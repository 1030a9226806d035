-- https with a private certificate authority: http.CAFILE and the cafile field of a request
-- table name the bundle that verifies the server; without it the handshake is refused.
local t = require "support.check"
local http = require "http"

local dir = t.tmpdir("http_tls")

local function run(cmd)
  local ok = os.execute(cmd)
  assert(ok, "failed: " .. cmd)
end

-- A self-signed certificate for 127.0.0.1, and another one the server does not use.
for _, name in ipairs({"server", "other"}) do
  run(string.format("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 " ..
                    "-addext subjectAltName=IP:127.0.0.1 -keyout '%s/%s.key' -out '%s/%s.pem' " ..
                    ">/dev/null 2>&1", dir, name, dir, name))
end
t.write_file(dir .. "/hello.txt", "over tls")

-- openssl's test server serving the folder's files, on a port of its choosing.
local p = io.popen(string.format(
    "cd '%s' && timeout 60 openssl s_server -accept 127.0.0.1:0 -cert server.pem " ..
    "-key server.key -WWW > s_server.out 2>&1 & echo $!", dir))
local pid = p:read("l")
p:close()
local port
for _ = 1, 250 do
  local f = io.open(dir .. "/s_server.out")
  local text = f and f:read("a") or ""
  if f then f:close() end
  port = text:match("ACCEPT 127%.0%.0%.1:(%d+)")
  if port then break end
  os.execute("sleep 0.02")
end
assert(port, "openssl s_server did not start")
local url = "https://127.0.0.1:" .. port .. "/hello.txt"

t.case("without the bundle the server is not trusted", function()
  local body, cookie, status, headers = http.get(url)
  t.eq(body, "")
  t.eq(cookie, nil)
  t.ok(type(status) == "string" and status:find("certificate", 1, true), tostring(status))
  t.eq(headers, nil)
end)

t.case("http.CAFILE verifies the server for every call", function()
  http.CAFILE = dir .. "/server.pem"
  local body, _, status = http.get(url)
  t.eq(status, 200)
  t.eq(body, "over tls")
  t.eq(http.download(url, dir .. "/copy.txt"), 200)
  t.eq(io.open(dir .. "/copy.txt"):read("a"), "over tls")
  http.CAFILE = dir .. "/other.pem"
  _, _, status = http.get(url)
  t.ok(type(status) == "string" and status:find("certificate", 1, true), "another CA: " .. status)
  http.CAFILE = dir .. "/missing.pem"
  _, _, status = http.get(url)
  t.ok(type(status) == "string" and status:find("missing.pem", 1, true), "no file: " .. status)
  http.CAFILE = nil
end)

t.case("the cafile field of a request table", function()
  local out = {}
  local one, status = http.request{url = url, cafile = dir .. "/server.pem",
                                   sink = function(c) out[#out + 1] = c return 1 end}
  t.eq(one, 1)
  t.eq(status, 200)
  t.eq(table.concat(out), "over tls")
  http.CAFILE = dir .. "/other.pem"
  one, status = http.request{url = url, cafile = dir .. "/server.pem"}
  t.eq(status, 200, "the request's field over the module's")
  http.CAFILE = nil
  local r, err = http.request{url = url}
  t.eq(r, nil)
  t.ok(err:find("certificate", 1, true), err)
end)

os.execute("kill " .. pid .. " 2>/dev/null")
t.done()
