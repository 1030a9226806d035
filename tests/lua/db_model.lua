-- Random operation sequences against an in-memory model: values read back, has, and the
-- iteration order of the root and of a sub-database, unbuffered and buffered, and again after
-- reopening.
local t = require "support.check"
local db = require "db"

local values = {"", "short", ("long"):rep(20), 0, -7, 1 << 40, 2.5, true, false, {1, {2}, k = "v"}}

local function run(buffer, seed)
  local path = t.tmpdir("db_model_" .. buffer) .. "/m"
  local cfg = {path = path, can_each = true, block_size = 7, buffer_size = buffer}
  local d = db.open(cfg)
  d:set("sub", db.TYPE_DB{})
  local models = {{data = {sub = true}, order = {"sub"}}, {data = {}, order = {}}}
  math.randomseed(seed)
  local function check(root)
    local objs = {root, root:get("sub")}
    for n = 1, 2 do
      local m, o = models[n], objs[n]
      local seen = {}
      for it in o:each() do seen[#seen + 1] = o:real_name(it) end
      t.same(seen, m.order, "order of " .. n)
      for k = 1, 25 do
        local key = "k" .. k
        t.eq(o:has(key), m.data[key] ~= nil, key)
        if m.data[key] ~= nil then t.same(o:get(key), m.data[key], key) end
      end
    end
  end
  for step = 1, 1500 do
    local n = math.random(2)
    local o = n == 1 and d or d:get("sub")
    local m = models[n]
    local key = "k" .. math.random(25)
    if math.random(3) == 1 then
      o:del(key)
      if m.data[key] ~= nil then
        m.data[key] = nil
        for i, k in ipairs(m.order) do if k == key then table.remove(m.order, i) break end end
      end
    else
      local v = values[math.random(#values)]
      o:set(key, v)
      if m.data[key] == nil then m.order[#m.order + 1] = key end
      m.data[key] = v
    end
    if step % 150 == 0 then check(d) end
  end
  d:close()
  check(db.open{path = path, can_each = true, block_size = 7})
end

t.case("unbuffered", function() run(0, 1) end)
t.case("buffered with less than a page", function() run(100, 1) end)
t.case("buffered", function() run(1 << 20, 2) end)

t.done()
