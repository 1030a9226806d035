-- The official Lua 5.3.6 test files that exercise the parser run unchanged through the
-- host's loader (dofile, which every script text goes through).
local t = require "support.check"

local dir = debug.getinfo(1, "S").source:sub(2):match("^(.*)/[^/]*$") .. "/../lua53"
for _, name in ipairs{"constructs", "code", "literals", "goto", "locals"} do
  t.case(name, function()
    local ok, err = pcall(dofile, dir .. "/" .. name .. ".lua")
    t.ok(ok, name .. ".lua: " .. tostring(err))
  end)
end
t.done()
