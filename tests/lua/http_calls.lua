-- The convenience calls of the http module against a local server: the exact bytes each call
-- sends (headers, form and multipart bodies, Content-Length), results in order, cookie strings,
-- the module-wide defaults and header merging.
local t = require "support.check"
local server = require "fixtures.http.server"
local http = require "http"

local srv = server.start("replies.txt", t.tmpdir("http_calls"))
local host = "Host: 127.0.0.1:" .. srv.port

local function lines(list) return table.concat(list, "\r\n") .. "\r\n\r\n" end

local FORM = "Content-Type: application/x-www-form-urlencoded"
local LANG = "Accept-Language: zh-cn,zh;q=0.5"
local CHARSET = "Accept-Charset: utf-8"

-- The request line and headers a form call sends with the given extra lines.
local function form_head(line, extra)
  local l = {line, host, extra.agent or "User-Agent:", "Connection: close, TE", "TE: trailers",
             FORM, LANG, CHARSET}
  if extra.length then l[#l + 1] = "Content-Length: " .. extra.length end
  l[#l + 1] = extra.cookie or "Cookie:"
  for _, x in ipairs(extra) do l[#l + 1] = x end
  return lines(l)
end

t.case("module fields and their defaults", function()
  t.eq(http.cookie, "")
  t.same(http.header, {})
  t.eq(http.ua, "")
  t.eq(http.TIMEOUT, 60)
  t.eq(http.PORT, 80)
  t.eq(type(http.USERAGENT), "string")
  t.eq(http.PROXY, nil)
end)

t.case("get with the module defaults sends empty Cookie and User-Agent", function()
  local body, cookie, status, headers = http.get(srv:url("/ok"))
  t.eq(body, "hello")
  t.eq(cookie, nil, "no Set-Cookie")
  t.eq(status, 200)
  t.same(headers, {["content-length"] = "5", ["content-type"] = "text/plain"})
  t.eq(srv:last(), form_head("GET /ok HTTP/1.1", {}))
end)

t.case("post encodes a data table, sends strings as they are and an absent body empty", function()
  local cases = {
    {{a = 1}, "a=1"},
    {nil, ""},
    {"x=%20y&z", "x=%20y&z"},
    {{"p=1", "q=2", b = "two", a = "o n e"}, "p=1&q=2&a=o n e&b=two"},
  }
  for i, c in ipairs(cases) do
    local body, _, status = http.post(srv:url("/ok"), c[1])
    t.eq(body, "hello", "case " .. i)
    t.eq(status, 200, "case " .. i)
    t.eq(srv:last(), form_head("POST /ok HTTP/1.1", {length = #c[2]}) .. c[2], "case " .. i)
  end
end)

t.case("cookie, agent and headers: arguments over module fields, never both tables", function()
  http.cookie, http.ua, http.header = "mod=1", "ModAgent/1", {["X-Mod"] = "m"}
  http.get(srv:url("/ok"))
  t.eq(srv:last(), form_head("GET /ok HTTP/1.1",
                             {cookie = "Cookie: mod=1", agent = "User-Agent: ModAgent/1", "X-Mod: m"}))
  http.get(srv:url("/ok"), "arg=2", "ArgAgent/2", {["X-Arg"] = "a"})
  t.eq(srv:last(), form_head("GET /ok HTTP/1.1",
                             {cookie = "Cookie: arg=2", agent = "User-Agent: ArgAgent/2", "X-Arg: a"}))
  http.cookie, http.ua, http.header = "", "", {}
end)

t.case("a caller's header replaces the built-in one of the same name", function()
  http.post(srv:url("/ok"), "", nil, nil, {["Content-Type"] = "text/plain", ["Content-Length"] = "0"})
  local req = srv:last()
  t.ok(req:find("\r\nContent-Type: text/plain\r\n", 1, true), req)
  t.eq(select(2, req:gsub("Content%-Type", "")), 1, "one Content-Type")
  -- a name differing in case only: the caller's value is the one sent
  http.get(srv:url("/ok"), nil, nil, {cookie = "lower=1"})
  req = srv:last()
  t.ok(req:find("\r\ncookie: lower=1\r\n", 1, true), req)
  t.eq(select(2, req:lower():gsub("\r\ncookie:", "")), 1, "one cookie header")
end)

t.case("upload sends fields, then files, then the closing boundary", function()
  local path = server.dir .. "/upload.txt"
  local content = server.read_file(path)
  local body, cookie, status = http.upload(srv:url("/ok"), {name = "v1"}, {file = path})
  t.eq(body, "hello")
  t.eq(cookie, nil)
  t.eq(status, 200)
  local B = "------qwertyuiopasdfghjklzxcvbnm"
  local expected_body = B .. "\r\nContent-Disposition:form-data;name=\"name\"\r\n\r\nv1\r\n" ..
      B .. "\r\nContent-Disposition:form-data;name=\"file\";filename=\"" .. path .. "\"\r\n" ..
      "Content-Type:application/octet-stream\r\n\r\n" .. content .. "\r\n" .. B .. "--\r\n"
  local l = {"POST /ok HTTP/1.1", host, "User-Agent:", "Connection: close, TE", "TE: trailers",
             "Content-Type: multipart/form-data;boundary=----qwertyuiopasdfghjklzxcvbnm",
             LANG, CHARSET, "Content-Length: " .. #expected_body, "Cookie:"}
  t.eq(srv:last(), lines(l) .. expected_body)
end)

t.case("upload whose file holds the boundary line uses a boundary found in no part", function()
  local B = "----qwertyuiopasdfghjklzxcvbnm"
  local path = t.tmpdir("http_calls_boundary") .. "/holds.txt"
  local content = "before\r\n--" .. B .. "\r\nafter\r\n--" .. B .. "--\r\n"
  t.write_file(path, content)
  local _, _, status = http.upload(srv:url("/ok"), {v = "--" .. B .. "1"}, {file = path})
  t.eq(status, 200)
  local req = srv:last()
  t.ok(req:find("\r\nContent-Type: multipart/form-data;boundary=" .. B .. "2\r\n", 1, true), req)
  local body = req:match("\r\n\r\n(.*)$")
  t.eq(body, "--" .. B .. "2\r\nContent-Disposition:form-data;name=\"v\"\r\n\r\n--" .. B .. "1\r\n" ..
       "--" .. B .. "2\r\nContent-Disposition:form-data;name=\"file\";filename=\"" .. path ..
       "\"\r\nContent-Type:application/octet-stream\r\n\r\n" .. content .. "\r\n--" .. B .. "2--\r\n")
end)

t.case("upload of a file that cannot be opened raises before sending", function()
  local before = srv:count()
  t.raises("cannot open file '/nonexistent/korvane.bin'", http.upload, srv:url("/ok"), {a = "b"},
           {f = "/nonexistent/korvane.bin"})
  t.eq(srv:count(), before, "nothing sent")
end)

t.case("download sends its own headers and the default referer", function()
  local dir = t.tmpdir("http_calls_dl")
  local status, headers = http.download(srv:url("/ok"), dir .. "/a.txt")
  t.eq(status, 200)
  t.eq(headers["content-length"], "5")
  local l = {"GET /ok HTTP/1.1", host, "User-Agent:", "Connection: close, TE", "TE: trailers",
             "Content-Type: application/x-download", "Cookie:",
             "Referer: http://127.0.0.1:" .. srv.port}
  t.eq(srv:last(), lines(l))
  http.download(srv:url("/ok"), dir .. "/b.txt", "c=1", "Agent/3", "http://from/page")
  l[3], l[7], l[8] = "User-Agent: Agent/3", "Cookie: c=1", "Referer: http://from/page"
  t.eq(srv:last(), lines(l))
end)

t.case("cookie strings from Set-Cookie", function()
  local cases = {
    {"/cookie", "sid=abc; Path=/; "},
    {"/cookies", "a=1; Expires=Wed; Path=/; b=2; "},
    {"/cookie-eq", "tok=YWJjZA==; Path=/; "},
    {"/flags", ""},
    {"/ok", nil},
  }
  for _, c in ipairs(cases) do
    local _, cookie = http.get(srv:url(c[1]))
    t.eq(cookie, c[2], c[1])
    _, cookie = http.post(srv:url(c[1]))
    t.eq(cookie, c[2], "post " .. c[1])
  end
end)

t.case("a line break in a header value is not sent: the status holds the error", function()
  local before = srv:count()
  local body, cookie, status, headers = http.get(srv:url("/ok"), "a=1\r\nX-Injected: 1")
  t.eq(body, "")
  t.eq(cookie, nil)
  t.eq(status, "invalid value of header 'Cookie': it holds a line break")
  t.eq(headers, nil)
  _, _, status = http.post(srv:url("/ok"), "", nil, "agent\n")
  t.eq(status, "invalid value of header 'User-Agent': it holds a line break")
  _, _, status = http.upload(srv:url("/ok"), {}, {}, nil, nil, {["X-H"] = "1\r\n2"})
  t.eq(status, "invalid value of header 'X-H': it holds a line break")
  local s, h = http.download(srv:url("/ok"), t.tmpdir("http_crlf") .. "/f", nil, nil, "r\r\nX: 1")
  t.eq(s, "invalid value of header 'Referer': it holds a line break")
  t.eq(h, nil)
  http.header = {["X-Mod"] = "a\nb"}
  _, _, status = http.get(srv:url("/ok"))
  t.eq(status, "invalid value of header 'X-Mod': it holds a line break")
  http.header = {}
  t.eq(srv:count(), before, "nothing sent")
end)

t.case("request with a URL, and with a body text", function()
  local body, status, headers, line = http.request(srv:url("/ok"))
  t.eq(body, "hello")
  t.eq(status, 200)
  t.eq(headers["content-type"], "text/plain")
  t.eq(line, "HTTP/1.1 200 OK")
  t.eq(srv:last(), lines({"GET /ok HTTP/1.1", host, "User-Agent: " .. http.USERAGENT,
                          "Connection: close, TE", "TE: trailers"}))
  http.USERAGENT = "Own/9"
  body, status = http.request(srv:url("/ok"), "k=v")
  http.USERAGENT = "korvane-http/1.0"
  t.eq(status, 200)
  t.eq(srv:last(), lines({"POST /ok HTTP/1.1", host, "User-Agent: Own/9", "Connection: close, TE",
                          "TE: trailers", FORM, "Content-Length: 3"}) .. "k=v")
end)

srv:stop()
t.done()
