-- db-pack: archives byte by byte, export and import between databases of other
-- configurations and value extensions, what cannot be exported, damaged and hostile archives.
local t = require "support.check"
local u = require "fixtures.dbx.util"
local db = require "db"
require("db-type").bind(db)
require("db-stream").bind(db)
require("db-pack").bind(db)

local b, hex = u.b, u.hex
local function fresh(name, cfg)
  cfg = cfg or {}
  cfg.can_each = true
  return u.fresh(db, name, cfg)
end

-- The members of a database as a plain table; sub-databases as {db = members}.
local function contents(d)
  local out = {}
  for m in d:each() do
    local v = d:get(m)
    if getmetatable(v) == getmetatable(d) then v = {db = contents(v)} end
    out[d:real_name(m)] = v
  end
  return out
end

t.case("archives byte by byte", function()
  local d, path = fresh("dbx_pack_bytes")
  local arc = path .. ".arc"
  d:output(arc)
  t.eq(hex(u.bytes(arc)), "3d3f", "an empty database")
  d:input(arc)
  t.eq(next(contents(d)), nil, "importing it changes nothing")
  d:set("a", 1)
  t.eq(d:output(arc), d)
  t.eq(hex(u.bytes(arc)), hex(b(61, 11, 1, "a", 211, 1, 63)))
  d:del("a")
  d:set(5, true):set("5", false)
  d:output(arc)
  t.eq(hex(u.bytes(arc)), hex(b(61, 211, 5, 31, 11, 1, "5", 30, 63)))
  -- a sub-database: a nested node; its numeric names are number leaves
  local e, epath = fresh("dbx_pack_sub")
  e:set("s", db.TYPE_DB{})
  e:get("s"):set(7, "x"):set("y", {1, k = 2.5})
  e:output(epath .. ".arc")
  t.eq(hex(u.bytes(epath .. ".arc")), hex(b(61, 11, 1, "s", 61, 211, 7, 11, 1, "x", 11, 1, "y",
       51, 211, 1, 52, 11, 1, "k", 20) .. string.pack("<d", 2.5) .. b(53, 63, 63)))
end)

t.case("export and import move members between configurations", function()
  local a, apath = fresh("dbx_pack_a", {addr_size = 2, byte_order = ">"})
  a:set("text", "hello"):set(5, -7):set(2.5, {1, {2}, x = "y"})
  a:set("sub", db.TYPE_DB{inner = db.TYPE_DB{deep = "down"}, [3] = "three"})
  a:set("ptr", a:addr("text"))
  a:output(apath .. ".arc")
  local c, cpath = fresh("dbx_pack_c", {addr_size = 8, byte_order = "<", block_size = 7})
  c:set("kept", "mine"):set("sub", db.TYPE_DB{old = 1})
  local sub_addr = c:addr("sub").addr
  c:input(apath .. ".arc")
  t.eq(c:get("kept"), "mine", "members the archive does not hold remain")
  t.eq(c:addr("sub").addr, sub_addr, "the sub-database is replaced in place")
  t.eq(c:get("sub"):get("old"), 1, "...so its earlier members are reached again by key")
  t.eq(c:get("text"), "hello"); t.eq(c:get(5), -7); t.same(c:get(2.5), {1, {2}, x = "y"})
  t.eq(c:get("sub"):get("inner"):get("deep"), "down"); t.eq(c:get("sub"):get(3), "three")
  local p = c:get("ptr")
  t.ok(getmetatable(p) == db.TYPE_ID, "a member address object comes back as a pointer object")
  local orig = a:addr("text")
  t.eq(p.pointer, orig.pointer); t.eq(p.key, "text"); t.eq(p.name, "text"); t.eq(p.level, 0)
  -- and back out of the second database: the same members
  c:del("kept")
  c:get("sub"):del("old")
  c:output(cpath .. ".arc")
  local back = fresh("dbx_pack_back", {addr_size = 3})
  back:input(cpath .. ".arc")
  local want, got = contents(a), contents(back)
  want.ptr, got.ptr = nil, nil
  t.same(got, want)
end)

t.case("an archive written by a database under the base codes", function()
  local dir = t.tmpdir("dbx_pack_base")
  local out, status = u.child("bind_order.lua", "base", dir .. "/base", dir .. "/base.arc")
  t.eq(status, 0, out)
  t.ok(out:find("sub_code=6", 1, true) and out:find("int_code=2", 1, true), out)
  local d = fresh("dbx_pack_from_base")
  d:input(dir .. "/base.arc")
  t.same(contents(d), {s = "text", [5] = 2.5, t = {1, 2, x = {y = true}},
                       sub = {db = {a = 1, [2] = "two"}}})
end)

t.case("archives over 4096 bytes are the bytes of one write", function()
  local d, path = fresh("dbx_pack_large")
  local want = {string.char(61)}
  for i = 1, 800 do
    local name, value = "member" .. i, ("v"):rep(i % 37)
    d:set(name, value)
    want[#want + 1] = b(10 + 1, #name, name, 10 + 1, #value, value)
  end
  want[#want + 1] = string.char(63)
  d:output(path .. ".arc")
  local got = u.bytes(path .. ".arc")
  t.ok(#got > 3 * 4096)
  t.eq(got, table.concat(want))
end)

t.case("members without an archive encoding fail the export, naming the member", function()
  local d, path = fresh("dbx_pack_decisions")
  local arc = path .. ".arc"
  d:set("ok", 1)
  d:output(arc)
  local earlier = u.bytes(arc)
  local bad = {
    {"nothing", nil, "db-pack::无法导出的成员值::nothing::nil"},
    {"stream", db.TYPE_STREAM[8], "db-pack::无法导出的成员值::stream::orvex.stream"},
  }
  for _, c in ipairs(bad) do
    for i = 1, 300 do d:set("pad" .. i, ("p"):rep(40)) end  -- enough to pass 4096 bytes
    d:set(c[1], c[2])
    t.raises(c[3], d.output, d, arc)
    t.eq(u.bytes(arc), earlier, c[1] .. ": the earlier archive is untouched")
    local p = io.popen("ls '" .. path:match("(.*)/") .. "'")
    local listing = p:read("a")
    p:close()
    t.ok(not listing:find("part", 1, true), c[1] .. ": no partial file left: " .. listing)
    d:del(c[1])
  end
  d:output(arc)
  t.ok(#u.bytes(arc) > #earlier)
  local plain = u.fresh(db, "dbx_pack_noeach")
  t.raises("Orvex::each::该数据库未开启遍历！", plain.output, plain, arc)
  local mixed = fresh("dbx_pack_noeach_sub")
  t.raises("db-pack::无法创建归档文件::", mixed.output, mixed, "/nonexistent/dir/a.arc")
  t.raises("db-pack::无法打开归档文件::", mixed.input, mixed, "/nonexistent/dir/a.arc")
end)

t.case("damaged and hostile archives raise and store nothing", function()
  local d, path = fresh("dbx_pack_hostile")
  d:set("keep", "me")
  local arc = path .. ".arc"
  local deep_dbs = ("\61\11\1s"):rep(65) .. "\61" .. ("\63"):rep(66)
  -- bytecode of functions nested 300000 deep: the interpreter's loader would recurse that deep
  local level = "\0" .. string.pack("=i4i4", 0, 0) .. "\0\0\2" .. string.pack("=i4i4i4i4", 0, 0, 0, 1)
  local nested_code = string.dump(function() end, true):sub(1, 34) .. level:rep(300000)
  local deep_function = b(61, 11, 1, "f", 48) .. string.pack("<I8", #nested_code) .. nested_code
                        .. b(63)
  local cases = {
    {"", "数据不完整"},
    {b(51, 52, 53), "根节点不是数据库"},
    {b(61, 11, 1, "a", 211, 1), "数据不完整"},
    {b(61, 11, 1, "a"), "数据不完整"},
    {b(61, 11, 1, "a", 53), "结构标记错位"},
    {b(61, 52, 63), "结构标记错位"},
    {b(61, 11, 1, "a", 51, 52, 63, 63), "结构标记错位"},
    {b(61, 11, 1, "a", 70, 63), "未知标记"},
    {b(61, 11, 1, "a", 19, 63), "未知标记"},
    {b(61, 18) .. ("\255"):rep(8) .. "x", "长度越界"},
    {b(61, 11, 1, "a", 48) .. ("\127"):rep(8), "长度越界"},
    {b(61, 11, 1, "a", 7, 1, 2, 3), "数据不完整"},
    {b(61, 11, 1, "a", 218) .. ("\255"):rep(8) .. b(63), "整数越界"},
    {b(61, 11, 1, "a", 41, 3, "bad", 63), "函数"},
    {b(61, 20) .. string.pack("<d", 0 / 0) .. b(211, 1, 63), "键无效"},
    {("\61\11\1a"):rep(100000), "数据不完整"},
    {deep_dbs, "子数据库嵌套过深"},
    {deep_function, "函数无效"},
  }
  for i, c in ipairs(cases) do
    u.write(arc, c[1])
    local err = t.raises(c[2], d.input, d, arc)
    t.ok(err:find("db-pack::", 1, true), "case " .. i .. ": " .. err)
    t.same(contents(d), {keep = "me"}, "case " .. i .. ": nothing applied")
  end
  -- bytes after the root are ignored; 64 nested sub-databases are accepted
  u.write(arc, b(61, 11, 1, "a", 211, 1, 63, 99, 99))
  d:input(arc)
  t.eq(d:get("a"), 1)
  u.write(arc, ("\61\11\1s"):rep(63) .. "\61" .. ("\63"):rep(64))
  d:input(arc)
  local s, depth = d, 0
  while s:get("s") do s, depth = s:get("s"), depth + 1 end
  t.eq(depth, 63)
end)

t.case("a table a million levels deep through an archive", function()
  local d, path = fresh("dbx_pack_deep")
  local deep = {}
  local cur = deep
  for _ = 1, 1000000 do cur[1] = {} cur = cur[1] end
  d:set("deep", deep)
  d:output(path .. ".arc")
  local e = fresh("dbx_pack_deep_in")
  e:input(path .. ".arc")
  local back, n = e:get("deep"), 0
  while back[1] do back, n = back[1], n + 1 end
  t.eq(n, 1000000)
end)

-- Random members and sub-databases through archives between configurations.
local function random_leaf()
  local r = math.random(5)
  if r == 1 then
    local v = math.random(0, math.maxinteger)
    return math.random(2) == 1 and v or -v - 1
  end
  if r == 2 then return math.random() * 1e6 end
  if r == 3 then return ("z"):rep(math.random(0, 300)) end
  if r == 4 then return math.random(2) == 1 end
  return math.random(-1000, 1000)
end

local function random_value(depth)
  if depth > 0 and math.random(4) == 1 then
    local tab = {}
    for i = 1, math.random(0, 3) do tab[i] = random_value(depth - 1) end
    for _ = 1, math.random(0, 3) do tab["k" .. math.random(20)] = random_value(depth - 1) end
    return tab
  end
  return random_leaf()
end

local subs = 0
local function fill(d, depth)
  local model = {}
  for _ = 1, math.random(5, 25) do
    local name = math.random(2) == 1 and math.random(1, 500) or ("n" .. math.random(500))
    if depth > 0 and math.random(6) == 1 then
      subs = subs + 1  -- a name of its own: a sub-database stored over another restarts its chain
      name = "sub" .. subs
      d:set(name, db.TYPE_DB{})
      model[name] = {db = fill(d:get(name), depth - 1)}
    else
      local v = random_value(3)
      d:set(name, v)
      model[name] = v
    end
  end
  return model
end

t.case("random databases through archives", function()
  math.randomseed(11)
  local configs = {{addr_size = 2, byte_order = ">"}, {addr_size = 8, byte_order = "<"},
                   {addr_size = 3, byte_order = "=", block_size = 7}, {addr_size = 4}}
  for round = 1, 6 do
    local from = configs[round % #configs + 1]
    local to = configs[(round + 1) % #configs + 1]
    local src, spath = fresh("dbx_pack_rand_src" .. round, {addr_size = from.addr_size,
                             byte_order = from.byte_order, block_size = from.block_size})
    local model = fill(src, 2)
    src:output(spath .. ".arc")
    local dst = fresh("dbx_pack_rand_dst" .. round, {addr_size = to.addr_size,
                      byte_order = to.byte_order, block_size = to.block_size})
    dst:input(spath .. ".arc")
    t.same(contents(dst), model, "round " .. round)
  end
end)

t.done()
