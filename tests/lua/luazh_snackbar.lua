-- luazh: the snack bar shown over the window, dismissed automatically, held and swiped.
require "import"
import "android.widget.*"
import "android.view.*"
import "android.os.*"
require "luazh"
local t = require "support.check"
local headless = require "headless"

local W = activity.getWidth()
local decor = activity.getWindow().getDecorView()

local function attached(bar) return bar.view.getParent() ~= nil end
local function last_animator()
  local all = headless.animators()
  return all[#all], #all
end
local function touch(bar, action, x)
  return bar.bckView.dispatchTouchEvent(MotionEvent.obtain(0, 0, action, x, 0, 0))
end
local function close(a, b, label) t.ok(math.abs(a - b) < 1e-6, label .. ": " .. a .. " vs " .. b) end

t.case("msg, actionText and action chain and set the bar", function()
  local bar = SnackerBar.build()
  t.eq(bar.shouldDismiss, true, "from the prototype")
  t.eq(rawget(bar, "shouldDismiss"), nil, "not its own field")
  t.eq(tostring(bar.actionView.getText()), "DONE", "default button text")
  t.eq(bar:msg("已保存"), bar, "msg returns the object")
  t.eq(bar:actionText("撤销"), bar, "actionText returns the object")
  t.eq(bar:action(), bar, "action returns the object")
  t.eq(tostring(bar.textView.getText()), "已保存", "message")
  t.eq(tostring(bar.actionView.getText()), "撤销", "button text")
end)

t.case("shown and left alone: slides in, leaves after 2 seconds", function()
  local bar = SnackerBar.build():msg("hi")
  bar.show(bar)
  t.eq(bar.view.getParent(), decor, "over the decor view")
  t.eq(bar.view.getLayoutParams().width, -1, "fills the width")
  t.eq(bar.view.getLayoutParams().height, -1, "fills the height")
  local a = last_animator()
  t.eq(a.getTarget(), bar.view, "slide-in target")
  t.eq(a.getPropertyName(), "translationY", "slides vertically")
  t.eq(a.getDuration(), 400, "400 ms")
  a.setCurrentPlayTime(0)
  t.eq(bar.view.getTranslationY(), 300, "starts 300 px down")
  a["end"]()
  t.eq(bar.view.getTranslationY(), 0, "ends in place")
  t.raises("parent", bar.show, bar)
  local _, n = last_animator()
  headless.run(1990)
  t.eq(select(2, last_animator()), n, "nothing before 2 seconds")
  headless.run(20)
  local out = last_animator()
  t.eq(out.getPropertyName(), "translationY", "slides out")
  out.setCurrentPlayTime(400)
  t.eq(bar.view.getTranslationY(), 300, "300 px down")
  t.eq(attached(bar), true, "attached until the slide ends")
  out["end"]()
  t.eq(attached(bar), false, "removed")
  bar.show(bar)
  t.eq(attached(bar), true, "shown again after dismissal")
  headless.run(2000)
  last_animator()["end"]()
  t.eq(attached(bar), false, "and dismissed again")
end)

t.case("a finger on the bar at the check keeps it until lifted", function()
  local bar = SnackerBar.build()
  bar.show(bar)
  last_animator()["end"]()
  t.eq(touch(bar, MotionEvent.ACTION_DOWN, 50), true, "consumed")
  t.eq(bar.shouldDismiss, false, "held")
  local _, n = last_animator()
  headless.run(4000)
  t.eq(select(2, last_animator()), n, "not dismissed while held")
  touch(bar, MotionEvent.ACTION_UP, 50)
  t.eq(bar.shouldDismiss, true, "released")
  local back = last_animator()
  back["end"]()
  t.eq(attached(bar), true, "a touch without a swipe keeps it")
  headless.run(2000)
  last_animator()["end"]()
  t.eq(attached(bar), false, "leaves at the next check")
end)

t.case("swipes: off to either side beyond a fifth of the width, back otherwise", function()
  -- {moves (raw x, ms before), expected translation, target, duration}
  local rows = {
    {{{150, 10}, {400, 10}}, 300, W, math.floor((W - 300) / 25 + 0.5)},
    {{{90, 10}, {60, 10}}, -40, 0, math.floor(40 / 3 + 0.5)},
    {{{0, 5}, {-200, 10}}, -300, -W, math.floor((W - 300) / 20 + 0.5)},
    {{{140, 10}, {200, 20}}, 100, 0, math.floor(100 / 3 + 0.5)},
  }
  for i, r in ipairs(rows) do
    local bar = SnackerBar.build()
    bar.show(bar)
    last_animator()["end"]()
    touch(bar, MotionEvent.ACTION_DOWN, 100)
    for _, m in ipairs(r[1]) do
      headless.run(m[2])
      t.eq(touch(bar, MotionEvent.ACTION_MOVE, m[1]), true, "move consumed " .. i)
    end
    close(bar.bckView.getTranslationX(), r[2], "follows the finger " .. i)
    close(bar.bckView.getAlpha(), 1 - math.abs(r[2]) / W, "fades " .. i)
    touch(bar, MotionEvent.ACTION_UP, r[1][#r[1]][1])
    local s = last_animator()
    t.eq(s.getDuration(), r[4], "slide time from the finger's speed " .. i)
    s["end"]()
    close(bar.bckView.getTranslationX(), r[3], "slid " .. i)
    close(bar.bckView.getAlpha(), 1 - math.abs(r[3]) / W, "alpha " .. i)
    t.eq(attached(bar), math.abs(r[3]) < W, "removed only when off screen " .. i)
    headless.run(2000)
    last_animator()["end"]()
    t.eq(attached(bar), false, "gone after the check " .. i)
  end
end)

t.case("the button: its function, then dismissal; without one only dismissal", function()
  local calls = 0
  for _, f in ipairs {function() calls = calls + 1 end, false} do
    local bar = SnackerBar.build()
    bar:action(f or nil)
    bar.show(bar)
    last_animator()["end"]()
    bar.actionView.performClick()
    local out = last_animator()
    t.eq(out.getPropertyName(), "translationY", "dismissing")
    out["end"]()
    t.eq(attached(bar), false, "removed")
    headless.run(2000)
    last_animator()["end"]()
    t.eq(attached(bar), false, "the pending check has no visible effect")
  end
  t.eq(calls, 1, "the function ran once")
end)

t.done()
