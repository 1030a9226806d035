-- Builds the database bench/db_tools.sh measures: N members "k<i>" = "value <i> ...", then
-- every fifth grown, so that its record moves and the files hold free space.
local db = require "db"
local path, n = arg[1], tonumber(arg[2])
local d = db.open{path = path, can_each = true, block_size = 1 << 20, buffer_size = 1 << 20}
for i = 1, n do d:set("k" .. i, "value " .. i .. " of the benchmark") end
for i = 5, n, 5 do d:set("k" .. i, "value " .. i .. " of the benchmark, grown") end
d:close()
