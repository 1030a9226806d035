-- luazh: bitmap processing checked pixel by pixel on small images.
require "import"
import "android.widget.*"
import "android.view.*"
import "android.graphics.Bitmap"
require "luazh"
local t = require "support.check"

local function u(c) return c & 0xffffffff end
local function image(w, h, colour_at)
  local b = Bitmap.createBitmap(w, h, Bitmap.Config.ARGB_8888)
  for y = 0, h - 1 do for x = 0, w - 1 do b.setPixel(x, y, colour_at(x, y)) end end
  return b
end
local function near(a, b, tol, label)
  a, b = u(a), u(b)
  for shift = 0, 24, 8 do
    local ca, cb = (a >> shift) & 0xff, (b >> shift) & 0xff
    if math.abs(ca - cb) > tol then t.eq(string.format("%08x", a), string.format("%08x", b), label) return end
  end
  t.ok(true, label)
end
local palette = {0xffff0000, 0xff00ff00, 0xff0000ff, 0x80ffffff, 0xff336699, 0xff000000}
local src = image(3, 2, function(x, y) return palette[y * 3 + x + 1] end)

t.case("色调", function()
  local same = 色调(src, 50, 50, 50)
  t.ok(same ~= src, "a new bitmap")
  for i = 0, 5 do near(same.getPixel(i % 3, i // 3), src.getPixel(i % 3, i // 3), 1, "neutral " .. i) end
  local grey = 色调(src, 0, 50, 50)
  for i = 0, 5 do
    local c = u(grey.getPixel(i % 3, i // 3))
    local r, g, b = (c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff
    t.ok(math.abs(r - g) <= 1 and math.abs(g - b) <= 1, "grey " .. i)
  end
  near(grey.getPixel(0, 0), 0xff363636, 1, "red's luminance")
  local dark = 色调(src, 50, 50, 25)
  near(dark.getPixel(0, 0), 0xff800000, 1, "half brightness")
  near(dark.getPixel(0, 1), 0x80808080, 1, "alpha kept")
  -- Half turns about all three axes compose to no change (about blue alone, red would go black).
  local turned = 色调(src, 50, 100, 50)
  for i = 0, 5 do near(turned.getPixel(i % 3, i // 3), src.getPixel(i % 3, i // 3), 2, "three half turns " .. i) end
  -- A third of a turn moves red towards another primary instead of only about blue.
  local third = 色调(src, 50, 50 + 50 / 3 * 2, 50)
  t.ok(u(third.getPixel(0, 0)) ~= u(src.getPixel(0, 0)), "red moved")
end)

t.case("透明度 applies the alpha once", function()
  local copy = 透明度(src, 255)
  for i = 0, 5 do near(copy.getPixel(i % 3, i // 3), src.getPixel(i % 3, i // 3), 1, "255 copies " .. i) end
  local half = 透明度(src, 128)
  near(half.getPixel(0, 0), 0x80ff0000, 1, "half of opaque red")
  near(half.getPixel(0, 1), 0x40ffffff, 1, "half of half")
  local none = 透明度(src, 0)
  for i = 0, 5 do t.eq(none.getPixel(i % 3, i // 3) >> 24 & 0xff, 0, "transparent " .. i) end
end)

t.case("圆形图片", function()
  local sq = image(9, 9, function() return 0xff00ff00 end)
  local c = 圆形图片(sq)
  t.eq(u(c.getPixel(4, 4)), 0xff00ff00, "centre kept")
  t.eq(u(c.getPixel(0, 0)), 0, "corner cut")
  t.eq(u(c.getPixel(8, 8)), 0, "opposite corner cut")
  t.eq(u(c.getPixel(4, 0)), 0xff00ff00, "edge middle kept")
end)

t.case("saving, image views, drawing cache and the file drawable", function()
  local p = os.tmpname() .. ".png"
  t.eq(保存图片(p, src), true, "saved")
  local back = loadbitmap(p)
  for i = 0, 5 do t.eq(u(back.getPixel(i % 3, i // 3)), u(src.getPixel(i % 3, i // 3)), "PNG pixel " .. i) end
  t.eq(保存图片(p, nil), false, "no bitmap")
  t.raises("FileNotFoundException", 保存图片, "/no/such/dir/x.png", src)
  local iv = ImageView(activity)
  设置图片(iv, p)
  t.eq(u(iv.getDrawable().getBitmap().getPixel(0, 0)), 0xffff0000, "loaded into the view")
  设置图片(nil, p)
  设置图片(View(activity), p)
  t.eq(获取ImageView的图片(nil), nil, "no view")
  t.eq(获取ImageView的图片(iv), nil, "not drawn")
  iv.layout(0, 0, 4, 3)
  local cached = 获取ImageView的图片(iv)
  t.eq(cached.getWidth(), 4, "cache width")
  local v = View(activity)
  加载gif图片(v, p)
  t.eq(u(v.getBackground().getBitmap().getPixel(2, 0)), 0xff0000ff, "file drawable")
  os.remove(p)
end)

t.done()
