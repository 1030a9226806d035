-- A database without iteration, for `korvane db dump` in map order.
local db = require "db"
local d = db.open{path = arg[1]}
d:set("a", 1):set(5, "int five"):set("5", "text five")
d:set("sub", db.TYPE_DB{x = 1, [7] = "seven"})
d:close()
