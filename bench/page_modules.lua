-- One sample of page_modules.sh: in this fresh page interpreter, the time of loading the
-- named modules in order (all of them together), printed in milliseconds.
--   korvane run --page-project bench/page_modules.lua MODULE...
local clock = os.clock
local t0 = clock()
for _, name in ipairs(arg) do require(name) end
print(string.format("%.4f", (clock() - t0) * 1000))
