-- The exchange as callers of the http module see it: redirects (followed by get and download,
-- never by post), the request call in its table form with sources and sinks, proxies, the
-- TIMEOUT and PORT fields, refused connections, malformed replies and https over TLS.
local t = require "support.check"
local server = require "fixtures.http.server"
local http = require "http"

local srv = server.start("replies.txt", t.tmpdir("http_client"))

-- A source giving the pieces in order, then nothing.
local function pieces(list)
  local i = 0
  return function()
    i = i + 1
    return list[i]
  end
end

-- A sink collecting chunks into out; out.ended is set by the final call without a chunk.
local function collector(out)
  return function(chunk, err)
    if chunk == nil then out.ended, out.err = true, err else out[#out + 1] = chunk end
    return 1
  end
end

t.case("get follows a redirect and returns the final body, status and location", function()
  local before = srv:count()
  local body, _, status, headers = http.get(srv:url("/to-ok"))
  t.eq(body, "hello")
  t.eq(status, 200)
  t.eq(headers.location, srv:url("/ok"))
  t.eq(srv:count(), before + 2)
  t.ok(srv:last():find("^GET /ok HTTP/1.1\r\n"), "second request")
  body, _, status = http.get(srv:url("/to-abs"))
  t.eq(body, "hello", "absolute location with dot segments")
  t.eq(status, 200)
end)

t.case("bodies of every size arrive whole, and are freed as strings", function()
  for _, c in ipairs({{"/ok", "hello"}, {"/to-ftp", "not an ftp"}, {"/sixty", string.rep("6", 60)}}) do
    local body = http.get(srv:url(c[1]))
    t.eq(body, c[2], c[1])
  end
  for round = 1, 3 do
    local body, _, status = http.get(srv:url("/big"))
    t.eq(status, 200)
    t.eq(#body, 5 * 1024 * 1024, "round " .. round)
    t.eq(body:find("[^x]"), nil, "round " .. round)
    local copy = body .. ""
    t.ok(copy == body, "compares as a string")
    local seen = {[body] = true}
    t.ok(seen[string.rep("x", 5 * 1024 * 1024)], "hashes as a string")
    body, copy, seen = nil, nil, nil
    collectgarbage()
  end
  local body, status = http.request(srv:url("/big"))
  t.eq(status, 200)
  t.eq(#body, 5 * 1024 * 1024, "request")
end)

t.case("a redirect to another scheme than http or https is returned, not followed", function()
  local before = srv:count()
  local body, _, status, headers = http.get(srv:url("/to-ftp"))
  t.eq(status, 302)
  t.eq(body, "not an ftp")
  t.eq(headers.location, "ftp://127.0.0.1:" .. srv.port .. "/ok")
  t.eq(srv:count(), before + 1, "no request to the ftp URL")
end)

t.case("five redirects are followed, the sixth is returned", function()
  local before = srv:count()
  local body, _, status, headers = http.get(srv:url("/s1"))
  t.eq(status, 302)
  t.eq(body, "sixth!")
  t.eq(headers.location, "/s7")
  t.eq(srv:count(), before + 6)
  local st = http.download(srv:url("/s2"), t.tmpdir("http_client_dl") .. "/f")
  t.eq(st, 200, "download follows the five redirects from s2")
end)

t.case("post and upload return a redirect without following it", function()
  local before = srv:count()
  local body, _, status, headers = http.post(srv:url("/to-ok"), {a = 1})
  t.eq(body, "moved-302")
  t.eq(status, 302)
  t.eq(headers.location, "/ok")
  _, _, status = http.upload(srv:url("/to-ok"), {a = "1"}, {})
  t.eq(status, 302)
  t.eq(srv:count(), before + 2)
end)

t.case("request table: headers, source pieces sent chunked, sink chunks then nothing", function()
  local out = {}
  local one, status, headers, line = http.request{
    url = srv:url("/chunked"), method = "PUT", headers = {["x-a"] = "1"},
    source = pieces({"ab", "cde"}), sink = collector(out)}
  t.eq(one, 1)
  t.eq(status, 200)
  t.eq(line, "HTTP/1.1 200 OK")
  t.eq(headers["x-multi"], "one, two")
  t.eq(table.concat(out), "abcdefg")
  t.ok(out.ended, "sink got the end")
  local req = srv:last()
  t.ok(req:find("^PUT /chunked HTTP/1.1\r\n"), req)
  t.ok(req:find("\r\nx-a: 1\r\n", 1, true), req)
  t.ok(req:find("\r\nTransfer-Encoding: chunked\r\n", 1, true), req)
  local body = req:match("\r\n\r\n(.*)$"):gsub("%x+\r\n(.-)\r\n", "%1")
  t.eq(body, "abcde")
end)

t.case("request table: redirect off, HEAD, and a failing source or sink", function()
  local _, status, headers = http.request{url = srv:url("/to-ok"), redirect = false}
  t.eq(status, 302)
  t.eq(headers.location, "/ok")
  local out = {}
  _, status = http.request{url = srv:url("/to-ok"), method = "HEAD", sink = collector(out)}
  t.eq(status, 200, "HEAD is redirected")
  t.eq(#out, 0, "HEAD reads no body")
  local r, err = http.request{url = srv:url("/ok"), sink = function(c) if c then error("sink broke") end return 1 end}
  t.eq(r, nil)
  t.ok(err:find("sink broke", 1, true), err)
  r, err = http.request{url = srv:url("/ok"), sink = function() return nil, "full" end}
  t.eq(r, nil)
  t.eq(err, "full")
  r, err = http.request{url = srv:url("/ok"), source = function() return nil, "no data" end,
                        headers = {["content-length"] = "4"}}
  t.eq(r, nil)
  t.eq(err, "no data")
end)

t.case("a proxy gets the full URL in the request line", function()
  local out = {}
  local _, status = http.request{url = "http://origin.invalid/via-proxy", proxy = srv:url(""),
                                 sink = collector(out)}
  t.eq(status, 200)
  t.eq(table.concat(out), "proxied")
  local req = srv:last()
  t.ok(req:find("^GET http://origin.invalid/via%-proxy HTTP/1.1\r\nHost: origin.invalid\r\n"), req)
  http.PROXY = srv:url("")
  local body, _, st = http.get("http://origin.invalid/via-proxy")
  http.PROXY = nil
  t.eq(st, 200, "PROXY field")
  t.eq(body, "proxied")
end)

t.case("PORT is used when the URL names none", function()
  http.PORT = srv.port
  local body, _, status = http.get("http://127.0.0.1/ok")
  http.PORT = 80
  t.eq(status, 200)
  t.eq(body, "hello")
  t.ok(srv:last():find("\r\nHost: 127.0.0.1\r\n", 1, true), "Host without the port")
end)

t.case("a stalling server times out after TIMEOUT", function()
  http.TIMEOUT = 0.5
  local body, cookie, status, headers = http.get(srv:url("/stall"))
  http.TIMEOUT = 60
  t.eq(body, "")
  t.eq(cookie, nil)
  t.eq(status, "timeout")
  t.eq(headers, nil)
end)

t.case("refused connections and bad URLs give the message in the status position", function()
  local body, cookie, status, headers = http.get("http://127.0.0.1:1/x")
  t.eq(body, "")
  t.eq(cookie, nil)
  t.eq(status, "connection refused")
  t.eq(headers, nil)
  _, _, status = http.post("http:///nothing")
  t.eq(status, "invalid host ''")
  local r, err = http.request("http://127.0.0.1:1/")
  t.eq(r, nil)
  t.eq(err, "connection refused")
end)

t.case("malformed replies fail without a crash", function()
  local cases = {
    {"/bad-chunk", "chunked"},
    {"/no-colon", "colon"},
    {"/early-close", "closed"},
    {"/no-status", "invalid status line"},
    {"/two-lengths", "conflicting Content-Length"},
  }
  for _, c in ipairs(cases) do
    local body, cookie, status, headers = http.get(srv:url(c[1]))
    t.eq(body, "", c[1])
    t.eq(cookie, nil, c[1])
    t.ok(type(status) == "string" and status:find(c[2], 1, true), c[1] .. ": " .. tostring(status))
    t.eq(headers, nil, c[1])
  end
end)

t.case("an https URL is sent over TLS, never as plain text", function()
  local before = srv:count()
  http.TIMEOUT = 1
  local body, _, status = http.get("https://127.0.0.1:" .. srv.port .. "/secret?token=1")
  http.TIMEOUT = 60
  t.eq(body, "")
  t.eq(type(status), "string", "the handshake fails against a plain server")
  t.ok(srv:wait_for(before + 1), "the server saw the connection")
  local raw = srv:last()
  t.eq(raw:byte(1), 0x16, "a TLS handshake record")
  t.eq(raw:find("secret", 1, true), nil, "nothing in the clear")
end)

srv:stop()
t.done()
