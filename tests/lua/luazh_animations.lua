-- luazh: ready-made animations, observed through their animators on the host clock.
require "import"
import "android.widget.*"
import "android.view.*"
require "luazh"
local t = require "support.check"
local headless = require "headless"

t.case("闪动字体 and 控件背景渐变动画", function()
  local tv = TextView(activity)
  闪动字体(tv, 300, 0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff)
  local a = headless.animators()[1]
  t.eq(a.getPropertyName(), "textColor", "property")
  t.eq(a.getTarget(), tv, "target")
  t.eq(a.getDuration(), 300, "duration")
  t.eq(a.getRepeatCount(), ValueAnimator.INFINITE, "endless")
  t.eq(a.getRepeatMode(), ValueAnimator.REVERSE, "reversing")
  a.setInterpolator(bridge.bindClass("android.view.animation.LinearInterpolator")())
  a.setCurrentPlayTime(0)
  t.eq(tv.getCurrentTextColor(), 0xffff0000 - 0x100000000, "first colour")
  a.setCurrentPlayTime(300)
  t.eq(tv.getCurrentTextColor(), -1, "last colour")
  a.setCurrentPlayTime(400)
  t.eq(tv.getCurrentTextColor(), 0xff0000ff - 0x100000000, "reversing through the colours")
  local v = View(activity)
  控件背景渐变动画(v, 0xff000000, 0xff111111, 0xff222222, 0xff333333)
  local b = headless.animators()[2]
  t.eq(b.getPropertyName(), "backgroundColor", "property")
  t.eq(b.getDuration(), 3000, "fixed duration")
  b.setCurrentPlayTime(3000)
  t.eq(v.getBackground().getColor(), 0xff333333 - 0x100000000, "last colour")
end)

t.case("水珠动画", function()
  local v = View(activity)
  水珠动画(v, 500)
  local list = headless.animators()
  local set = list[#list]
  local children = set.getChildAnimations()
  t.eq(children.size(), 2, "two animators")
  t.eq(children.get(0).getPropertyName(), "scaleX", "x")
  t.eq(children.get(1).getPropertyName(), "scaleY", "y")
  t.eq(children.get(0).getDuration(), 500, "duration")
  t.eq(children.get(0).getRepeatCount(), 0, "once")
  children.get(0).setCurrentPlayTime(500)
  t.eq(v.getScaleX(), 1.0, "ends at 1")
end)

t.case("控件载入动画", function()
  local g = LinearLayout(activity)
  控件载入动画(g)
  local c = g.getLayoutAnimation()
  t.ok(math.abs(c.getDelay() - 0.3) < 1e-6, "delay")
  t.eq(c.getOrder(), 0, "normal order")
  local anims = c.getAnimation().getAnimations()
  t.eq(anims.size(), 2, "alpha and translate")
  t.eq(anims.get(0).getDuration(), 600, "fade")
  t.eq(anims.get(1).getDuration(), 1000, "slide")
end)

t.done()
