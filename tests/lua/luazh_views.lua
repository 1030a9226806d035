-- luazh: view operations, fonts and text styles, screen and device information.
require "import"
import "android.widget.*"
import "android.view.*"
import "android.os.*"
import "android.graphics.drawable.*"
require "luazh"
local t = require "support.check"
local headless = require "headless"

t.case("text, visibility, rotation and removal", function()
  local layout = loadlayout {LinearLayout, {TextView, id = "tv", text = "a", layout_width = "50"}, {View, id = "plain"}}
  activity.setContentView(layout)
  设置文本(tv, "b")
  t.eq(tv.getText(), "b", "set")
  t.eq(获取文本(tv), "b", "get")
  t.eq(获取文本(nil), "", "missing view")
  t.eq(获取文本(plain), "", "no text property")
  设置文本(nil, "x")
  设置文本(plain, "x")
  隐藏(tv)
  t.eq(tv.getVisibility(), 8, "gone")
  显示(tv)
  t.eq(tv.getVisibility(), 0, "visible")
  显示(nil); 隐藏(nil); 控件颜色(nil, 1); 设置旋转度(30, nil)
  设置旋转度(30, tv)
  t.eq(tv.getRotation(), 30.0, "rotation")
  t.eq(删除控件(layout, nil), false, "child missing")
  t.eq(删除控件(layout, plain), layout, "parent returned")
  t.eq(layout.getChildCount(), 1, "removed")
end)

t.case("backgrounds and their colours", function()
  local v = View(activity)
  t.eq(获取控件颜色(v), 0, "no background")
  t.eq(获取控件颜色(nil), 0, "no view")
  控件颜色(v, 0x40FF0000)
  t.eq(获取控件颜色(v), 0x40FF0000, "translucent red")
  控件颜色(v, 0xFF00FF00)
  t.eq(获取控件颜色(v), 0xFF00FF00, "unsigned")
  控件圆角(v, 0xff123456, 12)
  local d = v.getBackground()
  t.eq(d.getShape(), GradientDrawable.RECTANGLE, "rectangle")
  t.eq(d.getColor().getDefaultColor(), 0xff123456 - 0x100000000, "fill")
  local radii = d.getCornerRadii()
  t.eq(#radii, 8, "eight radii")
  for i = 0, 7 do t.eq(radii[i], 12.0, "radius " .. i) end
  t.eq(获取控件颜色(v), 0, "not a plain colour")
  控件边框(v, 4, "#ff0000", "#00ff00")
  d = v.getBackground()
  t.eq(d.getColor().getDefaultColor(), -65536, "parsed fill")
  t.eq(d.getStrokeWidth(), 2, "stroke width")
  t.eq(d.getStrokeColor().getDefaultColor(), 0xff00ff00 - 0x100000000, "stroke colour")
  按钮颜色(v, 0xff0000ff)
  local f = v.getBackground().getColorFilter()
  t.eq(f.getColor(), 0xff0000ff - 0x100000000, "filter colour")
  t.eq(tostring(f.getMode()), "SRC_ATOP", "filter mode")
  t.raises("nil", 按钮颜色, View(activity), 1)
  按钮颜色(nil, 1)
  进度条颜色(nil, 1)
  local bar = ProgressBar(activity)
  进度条颜色(bar, 0xff00ff00)
  t.eq(bar.getIndeterminateDrawable().getColorFilter().getColor(), 0xff00ff00 - 0x100000000, "bar tinted")
  bar.setIndeterminateDrawable(nil)
  进度条颜色(bar, 0xff00ff00)
end)

t.case("text styles on the view's paint", function()
  local tv = TextView(activity)
  local P = bridge.bindClass("android.graphics.Paint")
  t.raises("global 'Paint'", 设置中划线, tv)
  import "android.graphics.Paint"
  设置中划线(tv)
  t.eq(tv.getPaintFlags(), P.STRIKE_THRU_TEXT_FLAG, "only strike-through")
  设置下划线(tv)
  t.eq(tv.getPaintFlags(), P.UNDERLINE_TEXT_FLAG, "only underline")
  设置字体加粗(tv)
  t.eq(tv.getPaint().isFakeBoldText(), true, "fake bold")
  设置斜体(tv)
  t.ok(math.abs(tv.getPaint().getTextSkewX() + 0.2) < 1e-6, "leans forwards")
  设置中划线(nil); 设置斜体(View(activity))
  t.raises("Font asset not found", 字体, "none.ttf")
end)

t.case("screen and device", function()
  t.eq(获取屏幕宽(), 1080, "width")
  t.eq(获取屏幕高(), 1920, "height")
  t.ok(math.abs(获取屏幕尺寸(activity) - math.sqrt(1080^2 + 1920^2) / 480) < 1e-9, "diagonal at the logical density")
  t.eq(获取手机存储路径(), Environment.getExternalStorageDirectory().toString(), "storage root")
  t.eq(type(获取设备标识码()), "string", "android id")
  t.raises("SecurityException", 获取IMEI)
  t.eq(获取壁纸().getBitmap().getPixel(0, 0), 0xff263238 - 0x100000000, "the wallpaper drawable: the default picture")
  local printed
  local old = print
  print = function(s) printed = s end
  打印出设备信息()
  print = old
  local lines = {}
  for l in (printed .. "\n"):gmatch("(.-)\n") do lines[#lines + 1] = l end
  t.eq(#lines, 16, "fourteen lines and the two version lines")
  t.eq(lines[1], "手机型号：" .. Build.MODEL, "model")
  t.eq(lines[8], "SDK版本号：33", "sdk")
  t.eq(lines[14], "安卓ID：" .. 获取设备标识码(), "android id")
  t.eq(lines[15], "当前app版本名：1.0", "version name")
  headless.uninstallPackage(activity.getPackageName())
  print = function(s) printed = s end
  打印出设备信息()
  print = old
  t.eq(select(2, printed:gsub("\n", "")), 13, "fourteen lines without the package")
end)

t.done()
