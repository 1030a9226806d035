-- The platform-free modules as a script sees them both inside the host (`require "db"`) and
-- from the stock interpreter (`require "korvane.db"`, run so by the stock.* tests): values,
-- extensions, archives, codecs, the formatter, http failures and the exact error messages.
local t = require "support.check"

local stock = package.preload["db"] == nil
local function mod(name)
  return require(stock and "korvane." .. name:gsub("-", "_") or name)
end

local db = mod "db"
mod("db-type").bind(db)
mod("db-stream").bind(db)
mod("db-pack").bind(db)

t.case("database values, sub-databases and order", function()
  local dir = t.tmpdir(stock and "stock_modules_lua53" or "stock_modules_host")
  local d = db.open{path = dir .. "/a.db", can_each = true}
  d:set("s", "text"):set(5, 42):set("f", 1.5):set("b", false):set("t", {1, x = {2}})
  d:set("sub", db.TYPE_DB{a = 1})
  t.eq(d:get("s"), "text")
  t.eq(d:get(5), 42)
  t.eq(math.type(d:get(5)), "integer")
  t.eq(d:get("t").x[1], 2)
  t.eq(d:get("sub"):get("a"), 1)
  local names = {}
  for m in d:each() do names[#names + 1] = tostring(d:real_name(m)) end
  t.eq(table.concat(names, ","), "s,5,f,b,t,sub")
  d:output(dir .. "/a.pack")
  local e = db.open{path = dir .. "/b.db", can_each = true}
  e:input(dir .. "/a.pack")
  t.eq(e:get("sub"):get("a"), 1, "archive round trip")
  d:close()
  e:close()
end)

t.case("errors carry the module's messages", function()
  local dir = t.tmpdir(stock and "stock_modules_err_lua53" or "stock_modules_err_host")
  local d = db.open{path = dir .. "/e.db"}
  t.raises("Orvex::each::该数据库未开启遍历！", d.each, d)
  t.raises("bad argument", d.output, d)
  -- many failing calls in a row leave the interpreter sound
  for _ = 1, 2000 do assert(not pcall(d.each, d)) end
  t.raises("db-pack::", d.input, d, dir .. "/absent.pack")
  t.raises("Orvex::each::该数据库未开启遍历！", d.output, d, dir .. "/e.pack")
  local ls = io.popen("ls '" .. dir .. "'")
  local listing = ls:read("a")
  ls:close()
  t.eq(listing:find("pack", 1, true), nil, "a failed export leaves no file behind")
  d:close()
  t.raises("Orvex::数据库已关闭！", d.get, d, "x")
end)

t.case("codecs and their globals", function()
  local b64, hex = mod "base64", mod "hex"
  t.eq(base64, b64, "base64 global")
  t.eq(b64.encode("hello"), "aGVsbG8=")
  t.eq(b64.decode("aGVsbG8="), "hello")
  t.eq(hex.dump("ABC", ":"), "41:42:43")
end)

t.case("formatter, jpairs, check", function()
  local console = mod "console"
  local formatted = console.format("if a then\nb()\nend\n")
  t.ok(formatted:find("\n%s+b%(%)\n") ~= nil, "body indented")
  local jpairs = mod "jpairs"
  local seen = {}
  for i, v in jpairs({[0] = "a", "b", "c"}) do seen[#seen + 1] = i .. v end
  t.eq(table.concat(seen, " "), "1a 2b")  -- # of {[0]=a, b, c} is 2
  mod "check"
end)

t.case("http reports a refused connection in place of the status", function()
  local http = mod "http"
  local body, cookie, code = http.get("http://127.0.0.1:9/")
  t.ok(type(code) == "string" or type(body) == "string" or body == nil, "no raise")
end)

t.done()
