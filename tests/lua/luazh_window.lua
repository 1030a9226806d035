-- luazh: window and page operations on the activity at the default platform level.
require "import"
import "android.widget.*"
import "android.view.*"
import "android.os.*"
import "android.content.pm.ActivityInfo"
require "luazh"
local t = require "support.check"
local headless = require "headless"

local window = activity.getWindow()
local P = WindowManager.LayoutParams
local function flags() return window.getAttributes().flags end

t.case("flags added and cleared", function()
  窗口全屏()
  t.eq(flags() & P.FLAG_FULLSCREEN, P.FLAG_FULLSCREEN, "fullscreen")
  取消全屏()
  t.eq(flags() & P.FLAG_FULLSCREEN, 0, "cleared")
  禁止截图()
  t.eq(flags() & P.FLAG_SECURE, P.FLAG_SECURE, "secure")
  沉浸状态栏()
  t.eq(flags() & P.FLAG_TRANSLUCENT_STATUS, P.FLAG_TRANSLUCENT_STATUS, "translucent")
end)

t.case("全屏 then 状态栏亮色 replaces the system UI flags", function()
  全屏()
  local decor = window.getDecorView()
  t.eq(decor.getSystemUiVisibility(), View.SYSTEM_UI_FLAG_FULLSCREEN | View.SYSTEM_UI_FLAG_LAYOUT_FULLSCREEN, "fullscreen UI")
  t.eq(window.getAttributes().layoutInDisplayCutoutMode, P.LAYOUT_IN_DISPLAY_CUTOUT_MODE_SHORT_EDGES, "cut-out mode")
  状态栏亮色()
  t.eq(decor.getSystemUiVisibility(), View.SYSTEM_UI_FLAG_LIGHT_STATUS_BAR, "exactly light status bar")
  状态栏颜色(0xff112233)
  t.eq(window.getStatusBarColor(), 0xff112233 - 0x100000000, "status bar colour")
  t.eq(flags() & P.FLAG_DRAWS_SYSTEM_BAR_BACKGROUNDS, P.FLAG_DRAWS_SYSTEM_BAR_BACKGROUNDS, "draws bar backgrounds")
end)

t.case("orientation, title, theme, transitions, page calls", function()
  for _, c in ipairs {{横屏模式, 0}, {竖屏模式, 1}, {自动旋转, ActivityInfo.SCREEN_ORIENTATION_SENSOR}} do
    c[1]()
    t.eq(activity.getRequestedOrientation(), c[2], "orientation " .. c[2])
  end
  窗口标题("标题")
  t.eq(tostring(activity.getTitle()), "标题", "title")
  设置主题(0x7f0e0001)
  t.eq(activity.getThemeResId(), 0x7f0e0001, "theme")
  淡入动画()
  local tr = headless.transitions()
  t.eq(tr[#tr].enter, android.R.anim.fade_in, "enter")
  t.eq(tr[#tr].exit, android.R.anim.fade_out, "exit")
  后台运行()
  t.eq(headless.movedToBack()[1], true, "moveTaskToBack(true)")
  重构页面()
  t.eq(headless.recreations(), 1, "recreated")
  跳转页面("second")
  t.eq(headless.pages()[1].name, "second", "page opened")
  t.eq(headless.pages()[1].arg, nil, "without arguments")
  隐藏标题栏()
  t.eq(activity.getSupportActionBar().isShowing(), false, "action bar hidden")
  载入页面 {LinearLayout, {TextView, id = "page_text", text = "hi"}}
  t.eq(headless.window().getChildAt(0).getText(), "hi", "content view")
  关闭页面()
  t.eq(activity.isFinishing(), true, "finished")
end)

t.done()
