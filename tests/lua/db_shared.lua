-- Two database objects opened on one path, unbuffered (as two screens or a screen and a task
-- may do): each sees what the other wrote, and neither overwrites the other's records.
local db = require "db"
local t = require "support.check"

local function open(path, can_each)
  return db.open { path = path, can_each = can_each, block_size = 16 }
end

for _, can_each in ipairs { false, true } do
  t.case("interleaved writes through two openers, iteration " .. tostring(can_each), function()
    local path = t.tmpdir("db_shared_" .. tostring(can_each)) .. "/d"
    local a, b = open(path, can_each), open(path, can_each)
    local want = {}
    for i = 1, 60 do
      local w = i % 2 == 0 and a or b
      local key = "k" .. (i % 23)                  -- new keys, then rewrites of the same keys
      local value = string.rep(string.char(65 + i % 26), i % 7 + 1)
      w:set(key, value)
      want[key] = value
      if i % 11 == 0 then
        (i % 2 == 0 and b or a):del("k" .. (i % 5))  -- the other one deletes
        want["k" .. (i % 5)] = nil
      end
    end
    for _, reader in ipairs { a, b } do
      for k, v in pairs(want) do t.eq(reader:get(k), v, k) end
      for i = 0, 22 do
        if want["k" .. i] == nil then t.eq(reader:has("k" .. i), false, "k" .. i .. " deleted") end
      end
    end
    a:close()
    b:close()
    local c = open(path, can_each)
    for k, v in pairs(want) do t.eq(c:get(k), v, "reopened " .. k) end
    c:close()
  end)
end

t.done()
