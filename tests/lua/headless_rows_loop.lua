-- The UI loop as scripts reach it through android.os: Handler and Looper.
require "import"
import "android.os.Handler"
import "android.os.Looper"
local t = require "support.check"
local headless = require "headless"

t.case("Handler posts, delays and removes runnables on the UI loop", function()
  local log = {}
  local function runnable(name) return Runnable { run = function() log[#log + 1] = name end } end
  local h = Handler(Looper.getMainLooper())
  t.eq(h.getLooper(), Looper.getMainLooper())
  t.eq(Looper.myLooper(), Looper.getMainLooper(), "scripts run on the main thread")
  local late, early, gone = runnable("late"), runnable("early"), runnable("gone")
  t.eq(h.postDelayed(late, 300), true)
  t.eq(h.postDelayed(gone, 100), true)
  t.eq(h.post(early), true)
  t.eq(h.hasCallbacks(gone), true)
  h.removeCallbacks(gone)
  t.eq(h.hasCallbacks(gone), false)
  t.eq(#log, 0, "nothing runs before the loop")
  headless.run(200)
  t.same(log, { "early" }, "after 200 ms")
  headless.run(200)
  t.same(log, { "early", "late" }, "the removed one never ran")
  t.eq(h.hasCallbacks(late), false, "done runnables are no longer pending")

  local other = Handler()
  other.postDelayed(runnable("a"), 10)
  other.post(function() log[#log + 1] = "function" end)
  other.removeCallbacksAndMessages(nil)
  t.ok(headless.idle(1000))
  t.eq(#log, 2, "all of that handler's runnables removed")
  t.raises("NullPointerException", h.post, nil)
end)

t.case("SystemClock follows the host clock", function()
  local SystemClock = bridge.bindClass("android.os.SystemClock")
  local up, real = SystemClock.uptimeMillis(), SystemClock.elapsedRealtime()
  headless.run(750)
  t.eq(SystemClock.uptimeMillis() - up, 750, "virtual time moves it exactly")
  t.eq(SystemClock.elapsedRealtime() - real, 750)
  t.eq(SystemClock.elapsedRealtimeNanos() // 1000000, SystemClock.elapsedRealtime())
  t.ok(SystemClock.currentThreadTimeMillis() >= 0)
  local h = bridge.bindClass("android.os.Handler")()
  local at
  h.postDelayed(function() at = SystemClock.uptimeMillis() end, 200)
  local posted = SystemClock.uptimeMillis()
  t.ok(headless.idle(1000))
  t.eq(at - posted, 200, "a delayed runnable runs when its delay has passed on that clock")
end)

t.done()
