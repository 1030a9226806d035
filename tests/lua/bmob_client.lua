-- The REST client against the loopback test server: the method, path, headers and body bytes
-- of every operation, the always-present "?" of a query and its encoded parameters, what
-- reaches the callback for each kind of reply, and the session token of a login.
local t = require "support.check"
local server = require "fixtures.http.server"
local headless = require "headless"
local bmob = require "bmob"

local srv = server.start("bmob.txt", t.tmpdir("bmob_client"))
local base = "http://127.0.0.1:" .. srv.port

-- The request line, the headers by lower-case name and the body of recorded request n.
local function parsed(n)
  local raw = srv:request(n)
  local head, body = raw:match("^(.-)\r\n\r\n(.*)$")
  local line, rest = head:match("^([^\r]*)\r\n(.*)$")
  local headers = {}
  for name, value in (rest .. "\r\n"):gmatch("([^:\r\n]+): ?([^\r\n]*)\r\n") do
    headers[name:lower()] = value
  end
  return {line = line, headers = headers, body = body}
end

-- Runs op(client, ..., callback), waits for the reply; gives the callback's arguments, how
-- many times it ran and the recorded request.
local function call(op, client, ...)
  local before = srv:count()
  local got, calls = nil, 0
  local args = table.pack(...)
  args[args.n + 1] = function(code, value)
    calls = calls + 1
    got = {code = code, value = value, token = client.token}
  end
  t.eq(op(client, table.unpack(args, 1, args.n + 1)), nil, "operations return nothing")
  t.eq(calls, 0, "the callback runs later, never within the call")
  headless.idle()
  t.eq(calls, 1, "one callback per request")
  local req = srv:count() > before and parsed(srv:count()) or nil
  return got, req
end

t.case("the module is the default client, reachable as a global", function()
  t.eq(_G.bmob, bmob)
  t.eq(bmob.url, "https://api2.bmob.cn", "the backend's https address")
  t.eq(bmob:new("app-id", "rest-key"), bmob)
  t.eq(bmob.id, "app-id")
  t.eq(bmob.key, "rest-key")
  t.eq(bmob.token, nil)
  bmob.url = base
end)

t.case("query: segments, the question mark, headers and the decoded reply", function()
  local got, req = call(bmob.query, bmob, "GameScore", "abc")
  t.eq(req.line, "GET /1/classes/GameScore/abc? HTTP/1.1")
  t.eq(req.headers["x-bmob-application-id"], "app-id")
  t.eq(req.headers["x-bmob-rest-api-key"], "rest-key")
  t.eq(req.headers["content-type"], "application/json")
  t.eq(req.headers["x-bmob-session-token"], nil, "no token before a login")
  t.eq(req.body, "")
  t.eq(got.code, 200)
  local row = got.value.results[1]
  t.eq(math.type(row.score), "integer", "integers stay integers")
  t.eq(row.big, 9007199254740993)
  t.eq(row.ratio, 0.5)
  t.same(row.tags, {"x", "y"})
  t.eq(row.none, nil, "JSON null is nil")
  t.eq(row.name, "上主")
  got, req = call(bmob.query, bmob, "GameScore")
  t.eq(req.line, "GET /1/classes/GameScore? HTTP/1.1")
  got, req = call(bmob.query, bmob)
  t.eq(req.line, "GET /1/classes/? HTTP/1.1", "no segments at all")
end)

t.case("query parameters: byte-wise percent-encoding, tables as JSON", function()
  local rows = {
    {{keys = "a b-c"}, "keys=a%20b%2Dc"},
    {{v = "_.~!*'()"}, "v=%5F%2E%7E%21%2A%27%28%29"},
    {{name = "上"}, "name=%E4%B8%8A"},
    {{limit = 10, skip = 2.5, flag = true}, "flag=true&limit=10&skip=2%2E5"},
    {{where = {score = {["$gt"] = 5}}}, "where=%7B%22score%22%3A%7B%22%24gt%22%3A5%7D%7D"},
    {{order = {"a", "b"}}, "order=%5B%22a%22%2C%22b%22%5D"},
    {{}, ""},
  }
  for i, r in ipairs(rows) do
    local _, req = call(bmob.query, bmob, "GameScore", r[1])
    t.eq(req.line, "GET /1/classes/GameScore?" .. r[2] .. " HTTP/1.1", "case " .. i)
  end
end)

t.case("insert, update, increment, delete, remove and sign", function()
  local rows = {
    -- operation, arguments, request line, body
    {bmob.insert, {"GameScore", {score = 7}}, "POST /1/classes/GameScore HTTP/1.1", '{"score":7}'},
    {bmob.insert, {"GameScore", '{"raw": 1}'}, "POST /1/classes/GameScore HTTP/1.1", '{"raw": 1}'},
    {bmob.update, {"GameScore", "o1", {tags = {"a"}, name = "上"}}, "PUT /1/classes/GameScore/o1 HTTP/1.1",
     '{"name":"上","tags":["a"]}'},
    {bmob.increment, {"GameScore", "o1", "score", 1}, "PUT /1/classes/GameScore/o1 HTTP/1.1",
     '{"score":{"__op":"Increment","amount":1}}'},
    {bmob.increment, {"GameScore", "o1", "score", -2.5}, "PUT /1/classes/GameScore/o1 HTTP/1.1",
     '{"score":{"__op":"Increment","amount":-2.5}}'},
    {bmob.delete, {"GameScore", "o1"}, "DELETE /1/classes/GameScore/o1 HTTP/1.1", ""},
    {bmob.remove, {"2026/01/ab.png"}, "DELETE /2/files/2026/01/ab.png HTTP/1.1", ""},
    {bmob.sign, {"alice", "pw", "a@b.c"}, "POST /1/users HTTP/1.1",
     '{"email":"a@b.c","password":"pw","username":"alice"}'},
  }
  for i, r in ipairs(rows) do
    local got, req = call(r[1], bmob, table.unpack(r[2]))
    t.eq(req.line, r[3], "case " .. i)
    t.eq(req.body, r[4], "case " .. i)
    if #r[4] > 0 then t.eq(req.headers["content-length"], tostring(#r[4]), "case " .. i) end
    t.eq(req.headers["x-bmob-application-id"], "app-id", "case " .. i)
  end
  local got = call(bmob.insert, bmob, "GameScore", {score = 1})
  t.eq(got.code, 201)
  t.eq(got.value.objectId, "n1", "a 201 reply decoded")
end)

t.case("upload sends the file's bytes under its name", function()
  local dir = t.tmpdir("bmob_upload")
  local bytes = "\0\1\2binary\255" .. string.rep("x", 100000)
  t.write_file(dir .. "/pic.png", bytes)
  local got, req = call(bmob.upload, bmob, dir .. "/pic.png")
  t.eq(req.line, "POST /2/files/pic.png HTTP/1.1")
  t.eq(req.headers["content-length"], tostring(#bytes))
  t.eq(req.body == bytes, true, "the body is the file")
  t.eq(got.code, 200)
  got = call(bmob.upload, bmob, dir .. "/none.png")
  t.eq(got.code, -1, "a missing file is a failure of the facility")
  t.ok(got.value:find("none.png", 1, true), got.value)
end)

t.case("replies: error statuses and non-JSON bodies undecoded, -1 without a response", function()
  local got = call(bmob.query, bmob, "Missing")
  t.eq(got.code, 404)
  t.eq(got.value, '{"code":101,"error":"object not found."}', "undecoded")
  got = call(bmob.query, bmob, "Plain")
  t.eq(got.code, 200)
  t.eq(got.value, "not json at all", "a success that is no JSON comes as its text")
  got = call(bmob.query, bmob, "Moved")
  t.eq(got.code, 302, "redirects are not followed")
  t.eq(got.value.moved, true, "3xx bodies are decoded")
  bmob.url = "http://127.0.0.1:1"
  got = call(bmob.query, bmob, "GameScore")
  t.eq(got.code, -1)
  t.eq(type(got.value), "string")
  t.ok(#got.value > 0, "the facility's failure text")
  bmob.url = "http://example.invalid"
  got = call(bmob.query, bmob, "GameScore")
  t.eq(got.code, -1)
  t.ok(got.value:find("cleartext", 1, true), got.value)
  bmob.url = base
end)

t.case("login keeps the session token; a failed login leaves it", function()
  local got, req = call(bmob.login, bmob, "alice", "s cret-1")
  t.eq(req.line, "GET /1/login/?username=alice&password=s%20cret%2D1 HTTP/1.1")
  t.eq(got.code, 200)
  t.eq(got.token, "tok123", "stored before the callback runs")
  t.eq(bmob.token, "tok123")
  local _, after = call(bmob.query, bmob, "GameScore")
  t.eq(after.headers["x-bmob-session-token"], "tok123", "later requests carry it")
  got = call(bmob.login, bmob, "alice", "wrong")
  t.eq(got.code, 400)
  t.eq(bmob.token, "tok123", "kept after a failed login")
end)

t.case("any table with the client fields is a client; url read per request", function()
  local c = {id = 1105, key = "k2", url = base}
  local got, req = call(bmob.query, c, "GameScore")
  t.eq(req.headers["x-bmob-application-id"], "1105")
  t.eq(req.headers["x-bmob-rest-api-key"], "k2")
  t.eq(req.headers["x-bmob-session-token"], nil)
  t.eq(got.code, 200)
  local plain = {id = "p"}
  bmob.url = base
  got, req = call(bmob.query, plain, "T")
  t.eq(req.headers["x-bmob-application-id"], "p", "the module's url serves a client without one")
  t.eq(req.headers["x-bmob-rest-api-key"], nil, "absent values are left out")
  got = call(bmob.login, plain, "alice", "s cret-1")
  t.eq(plain.token, "tok123", "the token goes to the client that logged in")
end)

t.case("bad arguments are refused at the call", function()
  t.raises("bad argument #1 to 'bmob.query' (client table expected", bmob.query, "GameScore", function() end)
  t.raises("bad argument #4 to 'bmob.insert' (function expected", bmob.insert, bmob, "T", {})
  t.raises("bad argument #3 to 'bmob.insert' (cannot encode a function value)", bmob.insert, bmob, "T",
           {f = print}, function() end)
  t.raises("invalid UTF-8", bmob.insert, bmob, "T", {name = "\xff\xfe"}, function() end)
  local cyclic = {}
  cyclic.self = cyclic
  t.raises("nested this deep", bmob.insert, bmob, "T", cyclic, function() end)
end)

t.case("many requests in flight each complete once", function()
  local seen = {}
  for i = 1, 30 do
    bmob:query("GameScore", {n = i}, function(code) seen[i] = (seen[i] or 0) + 1 end)
  end
  headless.idle()
  for i = 1, 30 do t.eq(seen[i], 1, "request " .. i) end
end)

t.case("a task's interpreter, which ends with its function, cannot take a reply", function()
  require "import"
  local msg
  task(function(url)
    local client = require "bmob"
    client.url = url
    local ok, e = pcall(client.query, client, "T", function() end)
    return tostring(ok) .. " " .. tostring(e)
  end, base, function(r) msg = r end)
  headless.idle()
  t.ok(msg and msg:find("false", 1, true) and msg:find("no looper to complete the request on", 1, true),
       tostring(msg))
end)

t.case("a run lasts until every reply has been handled; callback errors are reported", function()
  local exe = io.popen("readlink /proc/$PPID/exe"):read("l")
  local dir = t.tmpdir("bmob_run")
  local function run(body)
    t.write_file(dir .. "/s.lua", 'local bmob = require "bmob"\nbmob.url = "' .. base .. '"\n' .. body)
    local p = io.popen("'" .. exe .. "' run '" .. dir .. "/s.lua' 2>&1; echo \"status $?\"")
    local out = p:read("a")
    p:close()
    return out
  end
  local out = run('bmob:query("GameScore", function(code, v) print("got", code, v.results[1].objectId) end)')
  t.eq(out, "got\t200\ta1\nstatus 0\n", "the main chunk ends first, the reply still arrives")
  out = run('bmob:query("GameScore", function() error("boom") end)\n' ..
            'bmob:query("GameScore", function() print("second") end)')
  t.ok(out:find("bmob callback", 1, true) and out:find("boom", 1, true), out)
  t.ok(out:find("second", 1, true), "the other callback still runs: " .. out)
  t.ok(out:find("status 1", 1, true), "an uncaught callback error fails the run: " .. out)
end)

srv:stop()
t.done()
