-- Database operations: open and the header checks, values of every kind, fset/fget, apply,
-- buffering, close, the decisions on unrepresentable values and absent keys, sub-databases,
-- and operations installed later in the module.
local t = require "support.check"
local db = require "db"

local write, read = t.write_file, t.read_file
local function files(path) return read(path) .. "|" .. read(path .. ".map") .. "|" .. read(path .. ".gc") end

t.case("open fills the configuration table and returns it", function()
  local dir = t.tmpdir("db_ops_open")
  local cfg = {path = dir .. "/a", can_each = false, block_size = 64}
  local d = db.open(cfg)
  t.ok(d == cfg, "the table itself")
  t.eq(d.can_each, false, "present false stays"); t.eq(d.block_size, 64)
  t.eq(d.byte_order, "=")
  d:set("k", "v"):close()
  local again = db.open{path = dir .. "/a", block_size = 64}
  t.eq(again:get("k"), "v", "existing database is not rewritten")
  t.eq(db.open(dir .. "/b").path, dir .. "/b", "a path text")
end)

t.case("header checks and missing companions", function()
  local dir = t.tmpdir("db_ops_header")
  for _, c in ipairs{
    {"Orv", "Orvex::数据格式错误！"},
    {"Hello, world", "Orvex::数据格式错误！"},
    {"Orvex\31" .. string.rep("\0", 8), "Orvex::数据库版本不兼容！"},
  } do
    write(dir .. "/x", c[1]); write(dir .. "/x.map", ""); write(dir .. "/x.gc", "")
    t.raises(c[2], db.open, dir .. "/x")
    t.eq(read(dir .. "/x"), c[1], "unchanged")
  end
  write(dir .. "/y", "Orvex\32" .. string.rep("\0", 8))
  t.raises("Orvex::无法打开文件::", db.open, dir .. "/y")
  t.raises("Orvex::配置错误::addr_size", db.open, {path = dir .. "/z", addr_size = 9})
  t.raises("Orvex::配置错误::byte_order", db.open, {path = dir .. "/z", byte_order = "!"})
  t.raises("Orvex::配置错误::path", db.open, {})
  local kept = db.open(dir .. "/kept")
  kept:set("k", "v")
  kept:close()
  t.raises("Orvex::配置错误::path", db.open, dir .. "/kept\0.new")
  t.eq(db.open(dir .. "/kept"):get("k"), "v", "the database the path was cut to is untouched")
end)

t.case("values of every kind read back", function()
  local d = db.open(t.tmpdir("db_ops_values") .. "/v")
  local values = {
    s = "text\0with zero", e = "", i = math.mininteger, f = -0.25, b = false, tb = true,
    tab = {1, 2, {x = "y", [2.5] = false}, n = 1e300, [-3] = "neg"},
  }
  for k, v in pairs(values) do d:set(k, v) end
  for k, v in pairs(values) do t.same(d:get(k), v, k) end
  d:set("f", function(a, b) return a + b end)
  t.eq(d:get("f")(2, 3), 5)
  d:set("nil", nil)
  t.eq(d:has("nil"), true); t.eq(select("#", d:get("nil")), 0, "a stored nil gives nothing")
  t.eq(select("#", d:get("absent")), 0); t.eq(d:has("absent"), false)
  t.eq(d:set(5, "int"):set("5", "text"):get(5), "int")
  t.eq(d:get("5"), "text", "5 and '5' are different members in the root")
  t.eq(d:set(2.0, "float"):get(2), nil, "2.0 is not 2")
  d:set("shared", (function() local s = {1}; return {a = s, b = s} end)())
  local sh = d:get("shared")
  t.ok(sh.a ~= sh.b and sh.a[1] == 1, "a shared sub-table comes back twice")
end)

t.case("what the base codes cannot hold is refused before anything is written", function()
  local dir = t.tmpdir("db_ops_refuse")
  local d = db.open(dir .. "/r")
  d:set("keep", "me")
  local before = files(dir .. "/r")
  local cyc = {}; cyc.me = cyc
  local deep = {}; deep.a = {b = {c = deep}}
  for _, c in ipairs{
    {"Orvex::不支持的表::表中含有对自身的引用", cyc},
    {"Orvex::不支持的表::表中含有对自身的引用", deep},
    {"Orvex::不支持的表::键类型::boolean", {[true] = 1}},
    {"Orvex::不支持的表::键类型::table", {[{}] = 1}},
    {"Orvex::不支持的表::整数键无法用浮点数表示::9007199254740993", {[(1 << 53) + 1] = 1}},
    {"Orvex::不支持的表::字符串键超过65535字节", {[string.rep("k", 65536)] = 1}},
    {"Orvex::不支持的类型::C function", {f = print}},
    {"Orvex::不支持的类型::C function", print},
    {"Orvex::不支持的类型::userdata", io.stdout},
    {"Orvex::不支持的类型::thread", coroutine.create(print)},
  } do
    t.raises(c[1], d.set, d, "keep", c[2])
    t.raises(c[1], d.set, d, "new", c[2])
  end
  t.eq(files(dir .. "/r"), before, "nothing written")
  t.raises("Orvex::不支持的键类型::table", d.get, d, {})
  t.raises("Orvex::不支持的键类型::nil", d.set, d, nil, 1)
  t.same(d:get("keep"), "me")
  d:set("ud", {file = io.stdout, n = 1})
  t.same(d:get("ud"), {n = 1}, "a value of another kind inside a table has no encoding")
end)

t.case("del of an absent key does nothing; del closes records", function()
  local dir = t.tmpdir("db_ops_del")
  local d = db.open(dir .. "/d")
  d:set("a", 1)
  local before = files(dir .. "/d")
  t.eq(d:del("zz"), d)
  t.eq(files(dir .. "/d"), before)
  d:del("a")
  t.eq(d:has("a"), false)
  d:set("n", nil):del("n")
  t.eq(d:has("n"), false)
end)

t.case("fset, fget, apply", function()
  local d = db.open(t.tmpdir("db_ops_pack") .. "/p")
  d:fset("p", "<i4 z d", 7, "hi", 0.5)
  local a, b, c, extra = d:fget("p", "<i4 z d")
  t.eq(a, 7); t.eq(b, "hi"); t.eq(c, 0.5); t.eq(extra, nil)
  t.eq(d:get("p"), string.pack("<i4 z d", 7, "hi", 0.5))
  t.raises("string expected, got nil", d.fget, d, "none", "i4")
  d:apply{x = 1, y = "two"}
  t.eq(d:get("x"), 1); t.eq(d:get("y"), "two")
end)

t.case("buffering: writes reach the files on flush and close", function()
  local dir = t.tmpdir("db_ops_buff")
  local d = db.open{path = dir .. "/b", buffer_size = 1 << 16}
  d:set("k", "v")
  t.eq(#read(dir .. "/b"), 14, "still buffered")
  t.eq(d:get("k"), "v")
  d:flush()
  t.eq(#read(dir .. "/b"), 14 + 8 + 1 + 1 + 9)
  d:set("k2", "w")
  t.eq(d:buff(), d); t.eq(d.buffer_size, 0)
  t.eq(#read(dir .. "/b"), 14 + 2 * 19 + 1, "buff writes the buffers out")
  d:buff(100):set("k3", "x"):close()
  t.eq(db.open(dir .. "/b"):get("k3"), "x")
  t.raises("Orvex::数据库已关闭！", d.get, d, "k")
  t.eq(d:close(), d, "closing twice is harmless")
end)

t.case("sub-databases", function()
  local dir = t.tmpdir("db_ops_sub")
  local d = db.open{path = dir .. "/s", can_each = true}
  t.eq(db.TYPE_DB.code, 6)
  d:set("conf", db.TYPE_DB{a = 1, [5] = "five", inner = db.TYPE_DB{z = true}})
  local s = d:get("conf")
  local p, addr = d:get_pointer("conf")
  t.eq(s.path, addr + 8 + 4)
  t.eq(s.node_id, s.path + 1)
  t.eq(tostring(s), string.format("Orvex @node: 0x%x", s.path))
  t.eq(s:get("a"), 1)
  t.eq(s:get("5"), "five", "5 and '5' are one member in a sub-database")
  t.eq(s:get("inner"):get("z"), true)
  t.eq(d:has("a"), false, "members are not the parent's")
  s:set("b", 2)
  local names = {}
  for m in s:each() do names[#names + 1] = s:real_name(m) end
  t.eq(#names, 4)
  t.eq(names[4], "b")
  t.raises("Orvex::子数据库不支持reset！", s.reset, s)
  t.raises("Orvex::子数据库不支持init！", s.init, s)
  t.eq(s:tidy(), s, "tidy compacts the shared free-space file")
  -- replaced in place by another TYPE_DB value: members reached again, chain empty
  d:set("conf", db.TYPE_DB{})
  local s2 = d:get("conf")
  t.eq(s2.path, s.path)
  t.eq(s2:get("a"), 1)
  t.eq(s2:each()(), nil)
  d:del("conf")
  t.eq(d:has("conf"), false)
  s2:close()
  t.raises("Orvex::数据库已关闭！", d.get, d, "x")
end)

t.case("operations installed in the module apply to objects opened before", function()
  local d = db.open{path = t.tmpdir("db_ops_replace") .. "/r", can_each = true}
  local saved = {}
  for _, name in ipairs{"pack", "unpack", "packsize", "check_key", "add_next"} do saved[name] = db[name] end
  local calls = {}
  db.pack = function(self, v)
    calls.pack = (calls.pack or 0) + 1
    if type(v) == "string" then v = v:upper() end
    return saved.pack(self, v)
  end
  db.packsize = function(self, code) calls.packsize = (calls.packsize or 0) + 1; return saved.packsize(self, code) end
  db.unpack = function(self, addr, code, k) calls.unpack = (calls.unpack or 0) + 1; return saved.unpack(self, addr, code, k) end
  db.check_key = function(self, k) calls.check_key = (calls.check_key or 0) + 1; return saved.check_key(self, k) end
  db.add_next = function(self, p) calls.add_next = (calls.add_next or 0) + 1; return saved.add_next(self, p) end
  local ok, err = pcall(function()
    d:set("k", "abc"):set("k", "abcdef")
    t.eq(d:get("k"), "ABCDEF")
    d:del("k")
    t.eq(d:has("k"), false)
    d:set("j", "x")
    local it = d:each()
    t.eq(it().name, "j")
  end)
  for name, f in pairs(saved) do db[name] = f end
  assert(ok, err)
  t.eq(calls.pack, 3); t.eq(calls.unpack, 1); t.eq(calls.add_next, 2)
  t.eq(calls.packsize, 2, "rewrite and delete measure the old payload")
  t.eq(calls.check_key, 6)
  t.eq(d:set("back", "x"):get("back"), "x", "built-ins again")
end)

t.done()
