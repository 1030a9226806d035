-- The stock Lua 5.3.6 test suite under the host: all.lua as it is, run from the folder of a
-- writable copy of lua53/, with main.lua left out (it tests the stand-alone interpreter's
-- own options, which `korvane run` does not have).
local stock_loadfile = loadfile
loadfile = function(name, ...)
  if name ~= "main.lua" then return stock_loadfile(name, ...) end
  loadfile = stock_loadfile  -- main.lua is all.lua's first file: the rest sees the stock one
  print("(main.lua skipped: it tests the stand-alone interpreter's options)")
  return function() end
end
dofile("all.lua")
