-- Builds the database the `korvane db` tests read: iteration on, sub-databases, every base
-- value kind, and many deletions so that compaction has free space to drop.
local db = require "db"
local d = db.open{path = arg[1], can_each = true}
for i = 1, 3000 do d:set("filler" .. i, string.rep("x", i % 97)) end
for i = 1, 3000 do if i % 4 ~= 0 then d:del("filler" .. i) end end
d:set("name", "Orvex 名字")
d:set("bytes", "\0\1\255tail")
d:set(5, 42)
d:set("5", "the text five")
d:set("pi", 3.25)
d:set("yes", true)
d:set("list", {1, 2, {deep = "x"}})
d:set("sub", db.TYPE_DB{a = 1, inner = db.TYPE_DB{z = 2.5}})
d:get("sub"):set("b", "two")
d:close()
