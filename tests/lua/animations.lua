-- Animators at chosen play times (interpolators, repeats, REVERSE, keyframes, sets), view
-- animations through getTransformation and Matrix.mapRect, and touch events.
require "import"
import "android.animation.*"
import "android.view.animation.*"
import "android.view.*"
import "android.graphics.*"
import "android.widget.TextView"
local t = require "support.check"
local headless = require "headless"

local function near(a, b, label) t.ok(math.abs(a - b) < 1e-4, (label or "") .. ": " .. tostring(a) .. " ~ " .. tostring(b)) end

t.case("object animators at chosen times", function()
  local v = View(activity)
  local a = ObjectAnimator.ofFloat(v, "alpha", { 0, 1 })
  t.same({ a.getDuration(), a.getRepeatCount(), a.getRepeatMode(), a.getStartDelay() }, { 300, 0, 1, 0 }, "defaults")
  t.eq(a.getTarget(), v)
  t.eq(a.getPropertyName(), "alpha")
  a.setDuration(1000)
  a.setCurrentPlayTime(250)
  near(v.getAlpha(), 0.1464466, "the default interpolator accelerates, then decelerates")
  a.setCurrentPlayTime(500)
  near(v.getAlpha(), 0.5)
  a.setInterpolator(LinearInterpolator())
  -- play time -> alpha, per repeat setting
  local cases = {
    { 0, 1, 250, 0.25 }, { 0, 1, 1000, 1 }, { 0, 1, 4000, 1 },
    { 2, ValueAnimator.RESTART, 1250, 0.25 }, { 2, ValueAnimator.RESTART, 2000, 1 }, { 2, ValueAnimator.RESTART, 9000, 1 },
    { 1, ValueAnimator.REVERSE, 1250, 0.75 }, { 1, ValueAnimator.REVERSE, 1000, 1 }, { 1, ValueAnimator.REVERSE, 2000, 0 },
    { 1, ValueAnimator.REVERSE, 5000, 0 }, { ValueAnimator.INFINITE, ValueAnimator.REVERSE, 3250, 0.75 },
    { ValueAnimator.INFINITE, ValueAnimator.RESTART, 3250, 0.25 },
  }
  for i, k in ipairs(cases) do
    a.setRepeatCount(k[1])
    a.setRepeatMode(k[2])
    a.setCurrentPlayTime(k[3])
    near(v.getAlpha(), k[4], "case " .. i)
  end
  t.eq(a.getRepeatCount(), -1)

  local w = View(activity)
  local ints = ObjectAnimator.ofInt(w, "minimumWidth", { 0, 100 })
  ints.setDuration(1000)
  ints.setInterpolator(LinearInterpolator())
  ints.setCurrentPlayTime(333)
  t.eq(w.getMinimumWidth(), 33, "int values are truncated")
  w.setScaleX(0.5)
  local one = ObjectAnimator.ofFloat(w, "scaleX", { 1 })
  one.setDuration(100)
  one.setInterpolator(LinearInterpolator())
  one.setCurrentPlayTime(50)
  near(w.getScaleX(), 0.75, "one value: from the property's current value")
  local keys = ObjectAnimator.ofFloat(v, "translationX", { 0, 10, 0 })
  keys.setDuration(1000)
  keys.setInterpolator(LinearInterpolator())
  for _, k in ipairs({ { 250, 5 }, { 500, 10 }, { 750, 5 } }) do
    keys.setCurrentPlayTime(k[1])
    near(v.getTranslationX(), k[2], "keyframes at " .. k[1])
  end
  -- A property without a setter of that type is logged and left alone, as on a device.
  local none = ObjectAnimator.ofFloat(v, "noSuchProperty", { 0, 1 })
  none.setCurrentPlayTime(100)
  local log = io.popen("logcat -d PropertyValuesHolder:E '*:S'"):read("a")
  t.ok(log:find("Method setNoSuchProperty() with type float not found on target class class android.view.View", 1, true), log)
  -- A script interpolator.
  keys.setInterpolator(TimeInterpolator(function(f) return f * f end))
  keys.setCurrentPlayTime(500)
  near(v.getTranslationX(), 5, "f*f at 0.5 is 0.25 of the way")
end)

t.case("colour animations through ArgbEvaluator", function()
  local tv = TextView(activity)
  local red, blue = 0xffff0000 - (1 << 32), 0xff0000ff - (1 << 32)
  local a = ObjectAnimator.ofInt(tv, "textColor", { red, blue })
  a.setEvaluator(ArgbEvaluator())
  a.setDuration(100)
  a.setInterpolator(LinearInterpolator())
  a.setRepeatCount(ValueAnimator.INFINITE)
  a.setRepeatMode(ValueAnimator.REVERSE)
  a.setCurrentPlayTime(50)
  t.eq(a.getAnimatedValue() & 0xffffffff, 0xffba00ba, "mixed in linear light")
  a.setCurrentPlayTime(150)
  t.eq(a.getAnimatedValue() & 0xffffffff, 0xffba00ba, "and back")
  a.setCurrentPlayTime(200)
  t.eq(a.getAnimatedValue(), red)
  t.eq(ArgbEvaluator().evaluate(0, red, blue), red)
  local v = View(activity)
  local b = ObjectAnimator.ofArgb(v, "backgroundColor", { red, blue })
  b.setInterpolator(LinearInterpolator())
  b.setCurrentPlayTime(300)
  t.eq(v.getBackground().getColor(), blue)
  local custom = ValueAnimator.ofInt({ 0, 10 })
  custom.setEvaluator(TypeEvaluator(function(f, from, to) return from + to + f end))
  custom.setInterpolator(LinearInterpolator())
  custom.setCurrentPlayTime(150)
  t.eq(custom.getAnimatedValue(), 10.5, "a script evaluator's answer as given")
end)

t.case("value animators, listeners, start and cancel", function()
  local va = ValueAnimator.ofInt({ 10, 20 })
  va.setDuration(100)
  va.setInterpolator(LinearInterpolator())
  local seen = {}
  va.addUpdateListener({ onAnimationUpdate = function(anim) seen[#seen + 1] = anim.getAnimatedValue() end })
  local events = {}
  va.addListener({
    onAnimationStart = function() events[#events + 1] = "start" end,
    onAnimationEnd = function() events[#events + 1] = "end" end,
    onAnimationCancel = function() events[#events + 1] = "cancel" end,
  })
  va.setCurrentPlayTime(50)
  va.setCurrentPlayTime(100)
  t.same(seen, { 15, 20 })
  near(va.getAnimatedFraction(), 1)
  t.eq(va.isStarted(), false)
  t.same(headless.animators(), {}, "setting a play time starts nothing")
  va.start()
  t.eq(va.isStarted(), true)
  local endless = ObjectAnimator.ofFloat(View(activity), "rotation", { 0, 360 })
  endless.setRepeatCount(ValueAnimator.INFINITE)
  endless.start()
  t.same(headless.animators(), { va, endless })
  va.cancel()
  t.eq(va.isStarted(), false)
  t.same(events, { "start", "cancel", "end" })
  t.raises("negative duration", va.setDuration, -1)
  t.ok(headless.idle(1000), "an endless animator keeps no run alive")
end)

t.case("animator sets", function()
  local v = View(activity)
  local a = ObjectAnimator.ofFloat(v, "translationX", { 0, 100 })
  local b = ObjectAnimator.ofFloat(v, "translationY", { 0, 200 })
  for _, x in ipairs({ a, b }) do x.setInterpolator(LinearInterpolator()) end
  a.setDuration(100)
  b.setDuration(200)
  local seq = AnimatorSet()
  seq.playSequentially({ a, b })
  t.same(bridge.astable(seq.getChildAnimations()), { a, b })
  seq.setCurrentPlayTime(150)
  t.same({ v.getTranslationX(), v.getTranslationY() }, { 100.0, 50.0 }, "the second runs after the first")
  t.eq(seq.getTotalDuration(), 300)
  local together = AnimatorSet()
  together.playTogether({ a, b })
  together.setCurrentPlayTime(50)
  t.same({ v.getTranslationX(), v.getTranslationY() }, { 50.0, 50.0 })
  local built = AnimatorSet()
  built.play(a).before(b)
  built.setCurrentPlayTime(200)
  t.same({ v.getTranslationX(), v.getTranslationY() }, { 100.0, 100.0 })
  built.setDuration(1000)
  built.start()
  t.eq(a.getDuration(), 1000, "a set's duration passes to its children when it starts")
  t.eq(a.isStarted(), true)
  t.eq(headless.animators()[#headless.animators()], built)
  t.raises("an AnimatorSet cannot hold itself", built.playTogether, { built })
end)

t.case("view animations and transformations", function()
  local tr = Transformation()
  local alpha = AlphaAnimation(1, 0)
  alpha.setDuration(1000)
  alpha.setInterpolator(LinearInterpolator())
  alpha.initialize(100, 100, 200, 200)
  alpha.setStartTime(0)
  t.eq(alpha.getTransformation(250, tr), true, "more to come")
  near(tr.getAlpha(), 0.75)
  t.eq(alpha.getTransformation(1000, tr), false)
  near(tr.getAlpha(), 0)
  t.eq(alpha.hasEnded(), true)

  local move = TranslateAnimation(0, 100, 0, 50)
  move.setDuration(1000)
  move.setInterpolator(LinearInterpolator())
  move.initialize(10, 10, 100, 100)
  move.setStartTime(0)
  move.getTransformation(500, tr)
  local r = RectF(0, 0, 10, 10)
  tr.getMatrix().mapRect(r)
  t.same({ r.left, r.top, r.right, r.bottom }, { 50.0, 25.0, 60.0, 35.0 })

  local set = AnimationSet(true)
  set.setInterpolator(LinearInterpolator())
  set.addAnimation(AlphaAnimation(1, 0))
  set.addAnimation(ScaleAnimation(1, 2, 1, 2, Animation.RELATIVE_TO_SELF, 0.5, Animation.RELATIVE_TO_SELF, 0.5))
  set.setDuration(1000)
  set.initialize(100, 100, 400, 400)
  set.setStartTime(0)
  t.eq(set.getTransformation(500, tr), true)
  near(tr.getAlpha(), 0.5)
  r = RectF(0, 0, 100, 100)
  tr.getMatrix().mapRect(r)
  t.same({ r.left, r.top, r.right, r.bottom }, { -25.0, -25.0, 125.0, 125.0 }, "scaled 1.5 about the centre")
  t.eq(set.getAnimations().size(), 2)

  local shared = AnimationSet(true)
  shared.addAnimation(AlphaAnimation(1, 0))
  shared.setDuration(1000)
  shared.initialize(1, 1, 1, 1)
  shared.setStartTime(0)
  shared.getTransformation(250, tr)
  near(tr.getAlpha(), 1 - 0.1464466, "a shared default interpolator")

  local turn = RotateAnimation(0, 90)
  turn.setDuration(100)
  turn.setInterpolator(LinearInterpolator())
  turn.initialize(10, 20, 100, 100)
  turn.setStartTime(0)
  turn.getTransformation(100, tr)
  r = RectF(0, 0, 10, 20)
  t.eq(tr.getMatrix().mapRect(r), true, "a quarter turn keeps rectangles")
  t.same({ r.left, r.top, r.right, r.bottom }, { -20.0, 0.0, 0.0, 10.0 })
end)

t.case("view animations run on the host clock", function()
  local v = View(activity)
  local heard = {}
  local a = AlphaAnimation(1, 0)
  a.setDuration(100)
  a.setAnimationListener({
    onAnimationStart = function() heard[#heard + 1] = "start" end,
    onAnimationEnd = function() heard[#heard + 1] = "end" end,
    onAnimationRepeat = function() heard[#heard + 1] = "repeat" end,
  })
  a.setRepeatCount(1)
  v.startAnimation(a)
  t.eq(v.getAnimation(), a)
  t.same(heard, {}, "nothing before the UI loop runs")
  headless.run(0)
  t.same(heard, { "start" })
  headless.run(120)
  t.same(heard, { "start", "repeat" })
  headless.run(100)
  t.same(heard, { "start", "repeat" }, "the repeat starts again at the next frame (128 ms)")
  headless.run(30)
  t.same(heard, { "start", "repeat", "end" })
  t.eq(a.hasEnded(), true)
  -- Cleared while running: the listener hears the end, and no frame follows.
  local b = TranslateAnimation(0, 10, 0, 0)
  b.setDuration(1000)
  local ends = 0
  b.setAnimationListener({ onAnimationEnd = function() ends = ends + 1 end })
  v.startAnimation(b)
  headless.run(50)
  v.clearAnimation()
  t.eq(ends, 1)
  t.eq(v.getAnimation(), nil)
  headless.run(2000)
  t.eq(ends, 1)
  -- An endless one gets its first frame and keeps no run alive.
  local spin = RotateAnimation(0, 360)
  spin.setDuration(500)
  spin.setRepeatCount(Animation.INFINITE)
  v.startAnimation(spin)
  t.ok(headless.idle(5000), "idle")
  t.eq(spin.hasStarted(), true)
end)

t.case("layout animation controllers", function()
  local set = AnimationSet(true)
  set.addAnimation(AlphaAnimation(0, 1))
  local lac = LayoutAnimationController(set, 0.3)
  lac.setOrder(LayoutAnimationController.ORDER_NORMAL)
  local g = bridge.bindClass("android.widget.LinearLayout")(activity)
  t.eq(g.getLayoutAnimation(), nil)
  g.setLayoutAnimation(lac)
  t.eq(g.getLayoutAnimation(), lac)
  t.same({ lac.getAnimation(), lac.getOrder() }, { set, 0 })
  t.ok(math.abs(lac.getDelay() - 0.3) < 1e-6)
end)

t.case("touch events", function()
  local e = MotionEvent.obtain(0, 10, MotionEvent.ACTION_DOWN, 12.5, 30, 0)
  t.same({ e.getX(), e.getY(), e.getRawX(), e.getRawY(), e.getAction(), e.getEventTime() }, { 12.5, 30.0, 12.5, 30.0, 0, 10 })
  local v = View(activity)
  t.eq(v.dispatchTouchEvent(e), false, "no listener")
  local got
  v.setOnTouchListener(function(view, ev)
    got = { view, ev.getX() }
    return true
  end)
  t.eq(v.dispatchTouchEvent(e), true, "the listener's answer")
  t.same(got, { v, 12.5 })
  v.setOnTouchListener({ onTouch = function() return false end })
  t.eq(v.dispatchTouchEvent(e), false)
end)

t.done()
