-- Runtime tasks: the round trip (start to callback on the UI thread) per task for 10,000
-- tasks started at once, and the same one task at a time.
--   korvane run bench/env_tasks.lua
require "import"
local headless = require "headless"

local function now() return System.nanoTime() / 1e9 end

local N = 10000
-- warm the pool
for i = 1, 64 do task(function() end, function() end) end
headless.idle()

local done = 0
local t0 = now()
for i = 1, N do task(function(x) return x end, i, function() done = done + 1 end) end
headless.idle()
local t1 = now()
assert(done == N)
print(string.format("tasks in flight   %8.1f us per task (10,000 tasks, %.3f s)", (t1 - t0) / N * 1e6, t1 - t0))

local M = 2000
local count = 0
local function next_task()
  if count == M then return end
  task(function(x) return x end, count, function()
    count = count + 1
    next_task()
  end)
end
t0 = now()
next_task()
headless.idle()
t1 = now()
print(string.format("one at a time     %8.1f us per round trip (%d tasks)", (t1 - t0) / M * 1e6, M))

