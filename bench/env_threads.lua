-- Peak memory (resident set) per live runtime thread: 200 threads that stay up serving calls
-- after their script, in a fresh process per variant.
--   korvane run bench/env_threads.lua [plain|import]
require "import"
local headless = require "headless"

local variant = arg and arg[1] or "plain"
local src = variant == "import" and "require 'import'" or "local x = 1"

local function rss_kb(field)
  for line in io.lines("/proc/self/status") do
    local v = line:match("^" .. field .. ":%s+(%d+) kB")
    if v then return tonumber(v) end
  end
end

local K = 200
collectgarbage()
local before = rss_kb("VmRSS")
local threads = {}
for i = 1, K do threads[i] = thread(src) end
headless.idle()
local after = rss_kb("VmHWM")
for i = 1, K do threads[i].quit() end
print(string.format("live thread (%s)  %8.1f KiB peak resident per thread (%d threads)",
                    variant, (after - before) / K, K))
