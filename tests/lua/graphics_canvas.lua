-- Drawing onto bitmaps: Canvas shapes, blending, bitmaps with colour filters, the fixed text
-- metric, and drawables (colour, gradient with its stroke rule, ripples) read back pixel by pixel.
require "import"
import "android.graphics.*"
import "android.graphics.drawable.*"
import "android.content.res.ColorStateList"
import "android.widget.ImageView"
import "android.view.View"
local t = require "support.check"

local function argb(u) return u >= 0x80000000 and u - (1 << 32) or u end
local RED, GREEN, BLUE, WHITE = argb(0xffff0000), argb(0xff00ff00), argb(0xff0000ff), -1

local function canvas(w, h)
  local b = Bitmap.createBitmap(w, h, Bitmap.Config.ARGB_8888)
  return Canvas(b), b
end

-- The row y of b as text: one letter per pixel from the legend (colour -> letter), "?" else.
local function row(b, y, legend)
  local s = {}
  for x = 0, b.getWidth() - 1 do s[#s + 1] = legend[b.getPixel(x, y)] or "?" end
  return table.concat(s)
end
local L = { [0] = ".", [RED] = "r", [GREEN] = "g", [BLUE] = "b", [WHITE] = "w" }

local function paint(color, style, width)
  local p = Paint()
  p.setColor(color)
  if style then p.setStyle(style) end
  if width then p.setStrokeWidth(width) end
  return p
end

t.case("shapes cover the pixels whose centres they hold", function()
  local c, b = canvas(6, 6)
  t.eq(c.getWidth(), 6)
  c.drawRect(1, 1, 3, 3, paint(RED))
  t.same({ row(b, 0, L), row(b, 1, L), row(b, 2, L), row(b, 3, L) }, { "......", ".rr...", ".rr...", "......" })
  c.drawColor(0)
  t.eq(b.getPixel(1, 1), RED, "drawColor draws over: a transparent colour changes nothing")
  c.drawColor(0, PorterDuff.Mode.CLEAR)
  t.eq(b.getPixel(1, 1), 0, "CLEAR empties the bitmap")
  -- A stroke is centred on the outline: width 2 on (1,1)-(5,5) covers 0..1 and 4..5.
  c.drawRect(RectF(1, 1, 5, 5), paint(BLUE, Paint.Style.STROKE, 2))
  t.same({ row(b, 0, L), row(b, 1, L), row(b, 2, L), row(b, 4, L), row(b, 5, L) },
    { "bbbbbb", "bbbbbb", "bb..bb", "bbbbbb", "bbbbbb" })
  local c2, b2 = canvas(9, 9)
  c2.drawCircle(4.5, 4.5, 3, paint(GREEN))
  t.same({ row(b2, 1, L), row(b2, 2, L), row(b2, 4, L) }, { "....g....", "..ggggg..", ".ggggggg." })
  local c3, b3 = canvas(6, 2)
  c3.translate(2, 0)
  c3.drawRect(Rect(0, 0, 2, 2), paint(RED))
  c3.save()
  c3.scale(2, 1)
  c3.drawRect(1, 0, 2, 1, paint(BLUE))
  c3.restore()
  c3.drawRect(0, 1, 1, 2, paint(GREEN))
  t.same({ row(b3, 0, L), row(b3, 1, L) }, { "..rrbb", "..gr.." }, "translate, scale, save and restore")
  t.raises("Underflow in restore", c3.restore)
  local c5, b5 = canvas(4, 2)
  c5.save()
  t.eq(c5.clipRect(1, 0, 3, 1), true)
  c5.drawColor(RED)
  c5.drawRect(0, 0, 4, 2, paint(BLUE, Paint.Style.FILL))
  c5.restore()
  c5.drawRect(0, 1, 1, 2, paint(GREEN))
  t.same({ row(b5, 0, L), row(b5, 1, L) }, { ".bb.", "g..." }, "drawing stays in the clip until restore")
  t.eq(c5.clipRect(5, 5, 6, 6), false, "a clip off the bitmap leaves nothing")
  local c4, b4 = canvas(3, 1)
  c4.drawRect(-1e30, -1e30, 1e30, 1e30, paint(RED))
  t.eq(row(b4, 0, L), "rrr", "a shape far beyond the bitmap covers it all")
  t.raises("Immutable bitmap passed to Canvas constructor", Canvas, b.copy(Bitmap.Config.ARGB_8888, false))
end)

t.case("blending by the Porter-Duff rules", function()
  local c, b = canvas(1, 1)
  local cases = {
    -- dst, src, mode, expected
    { WHITE, argb(0x80ff0000), nil, argb(0xffff7f7f) },
    { 0, argb(0x80ff0000), nil, argb(0x80ff0000) },
    { BLUE, RED, PorterDuff.Mode.SRC, RED },
    { BLUE, RED, PorterDuff.Mode.DST_OVER, BLUE },
    { argb(0x800000ff), RED, PorterDuff.Mode.SRC_IN, argb(0x80ff0000) },
    { argb(0x800000ff), RED, PorterDuff.Mode.SRC_ATOP, argb(0x80ff0000) },
    { WHITE, argb(0xff336699), PorterDuff.Mode.MULTIPLY, argb(0xff336699) },
    { argb(0xff808080), argb(0xff808080), PorterDuff.Mode.SCREEN, argb(0xffc0c0c0) },
    { RED, BLUE, PorterDuff.Mode.XOR, 0 },
  }
  for i, k in ipairs(cases) do
    b.setPixel(0, 0, k[1])
    if k[3] then c.drawColor(k[2], k[3]) else c.drawColor(k[2]) end
    t.eq(b.getPixel(0, 0), k[4], "case " .. i .. string.format(" got %08x", b.getPixel(0, 0) & 0xffffffff))
  end
end)

t.case("bitmaps, colour filters and text", function()
  local src = Bitmap.createBitmap(2, 1, Bitmap.Config.ARGB_8888)
  src.setPixel(0, 0, RED)
  src.setPixel(1, 0, argb(0x80ffffff))
  local c, b = canvas(6, 2)
  c.drawBitmap(src, 1, 0, nil)
  t.eq(b.getPixel(1, 0), RED)
  t.eq(b.getPixel(2, 0) & 0xffffffff, 0x80ffffff)
  local p = Paint()
  p.setColorFilter(PorterDuffColorFilter(GREEN, PorterDuff.Mode.SRC_IN))
  c.drawBitmap(src, Rect(0, 0, 2, 1), RectF(0, 1, 4, 2), p)
  t.same({ b.getPixel(0, 1), b.getPixel(1, 1), b.getPixel(2, 1) & 0xffffffff }, { GREEN, GREEN, 0x8000ff00 },
    "scaled twice, filtered green keeping alpha")
  -- Text: each character advances size / 2 and paints a box inset by a tenth of it.
  local tp = paint(WHITE)
  tp.setTextSize(10)
  t.eq(tp.measureText("ab c"), 20.0)
  local tc, tb = canvas(20, 12)
  tc.drawText("a b", 0, 10, tp)
  t.eq(row(tb, 5, L), "wwww......wwww......")
  t.eq(row(tb, 2, L), "....................", "boxes rise 0.7 of the size above the baseline")
  t.eq(row(tb, 10, L), "....................", "nothing below the baseline")
end)

t.case("gradient drawables as Android renders them", function()
  local c, b = canvas(10, 10)
  local d = GradientDrawable()
  t.eq(d.getShape(), GradientDrawable.RECTANGLE)
  t.eq(d.getColor(), nil)
  d.setColor(BLUE)
  d.setStroke(2, RED)
  d.setBounds(0, 0, 10, 10)
  d.draw(c)
  t.eq(row(b, 5, L), "rrbbbbbbrr", "the stroke ends at the bounds")
  t.eq(row(b, 0, L), "rrrrrrrrrr")
  t.eq(d.getColor().getDefaultColor(), BLUE)
  t.eq(d.getStrokeWidth(), 2)
  t.eq(d.getStrokeColor().getDefaultColor(), RED)
  -- Width 3: the outline sits 1.5 inside the bounds; the stroke covers 0..3, the fill from 1.5.
  c.drawColor(0, PorterDuff.Mode.CLEAR)
  d.setStroke(3, argb(0x80ff0000))
  d.draw(c)
  t.eq(b.getPixel(0, 5) & 0xffffffff, 0x80ff0000, "half red over nothing")
  t.eq(b.getPixel(1, 5) & 0xffffffff, 0xff80007f, "half red over the fill")
  t.eq(b.getPixel(2, 5) & 0xffffffff, 0xff80007f)
  t.eq(b.getPixel(3, 5), BLUE)
  t.eq(b.getPixel(9, 9) & 0xffffffff, 0x80ff0000)
  -- Rounded corners and ovals.
  local r = GradientDrawable()
  r.setColor(GREEN)
  r.setCornerRadius(4)
  t.eq(r.getCornerRadii(), nil)
  r.setBounds(0, 0, 10, 10)
  c.drawColor(0, PorterDuff.Mode.CLEAR)
  r.draw(c)
  t.same({ row(b, 0, L), row(b, 1, L), row(b, 4, L) }, { "..gggggg..", ".gggggggg.", "gggggggggg" })
  r.setCornerRadii({ 0, 0, 0, 0, 4, 4, 0, 0 })
  t.eq(#r.getCornerRadii(), 8)
  t.eq(r.getCornerRadii()[4], 4.0)
  c.drawColor(0, PorterDuff.Mode.CLEAR)
  r.draw(c)
  t.same({ row(b, 0, L), row(b, 9, L) }, { "gggggggggg", "gggggggg.." }, "only the bottom-right corner is round")
  local o = GradientDrawable()
  o.setShape(GradientDrawable.OVAL)
  o.setColor(WHITE)
  o.setBounds(0, 0, 10, 10)
  c.drawColor(0, PorterDuff.Mode.CLEAR)
  o.draw(c)
  t.same({ row(b, 0, L), row(b, 5, L) }, { "...wwww...", "wwwwwwwwww" })
  -- A gradient from top to bottom.
  local g = GradientDrawable(GradientDrawable.Orientation.TOP_BOTTOM, { RED, BLUE })
  g.setBounds(0, 0, 10, 10)
  g.draw(c)
  t.eq(b.getPixel(5, 0) & 0xffffffff, 0xfff2000d)
  t.eq(b.getPixel(5, 9) & 0xffffffff, 0xff0d00f2)
end)

t.case("colour filters of drawables and image views", function()
  local d = ColorDrawable(RED)
  t.eq(d.getColorFilter(), nil)
  local f = PorterDuffColorFilter(GREEN, PorterDuff.Mode.SRC_ATOP)
  d.setColorFilter(f)
  t.eq(d.getColorFilter(), f)
  t.eq(d.getColorFilter().getColor(), GREEN)
  t.eq(tostring(d.getColorFilter().getMode()), "SRC_ATOP")
  local c, b = canvas(2, 1)
  d.setBounds(0, 0, 1, 1)
  d.draw(c)
  t.same({ b.getPixel(0, 0), b.getPixel(1, 0) }, { GREEN, 0 }, "drawn through its filter, within its bounds")
  d.setColorFilter(BLUE, PorterDuff.Mode.MULTIPLY)
  t.eq(tostring(d.getColorFilter().getMode()), "MULTIPLY")
  d.clearColorFilter()
  t.eq(d.getColorFilter(), nil)
  local iv = ImageView(activity)
  t.eq(iv.getColorFilter(), nil)
  iv.setColorFilter(argb(0xff123456))
  t.eq(iv.getColorFilter().getColor(), argb(0xff123456))
  t.eq(tostring(iv.getColorFilter().getMode()), "SRC_ATOP")
  t.eq(PorterDuff.Mode.valueOf("DST_IN").ordinal(), 6)
end)

t.case("the theme resolves the ripple backgrounds to new ripples", function()
  local TypedValue = bridge.bindClass("android.util.TypedValue")
  local attr = bridge.bindClass("android.R$attr")
  for _, c in ipairs {{"selectableItemBackground", 1}, {"selectableItemBackgroundBorderless", 0}} do
    local tv = TypedValue()
    t.eq(activity.getTheme().resolveAttribute(attr[c[1]], tv, true), true, c[1])
    local d1, d2 = activity.getResources().getDrawable(tv.resourceId), activity.getDrawable(tv.resourceId)
    t.eq(d1.getNumberOfLayers(), c[2], c[1] .. ": layers")
    t.ok(d1 ~= d2, c[1] .. ": a new drawable per call")
    if c[2] == 1 then t.eq(d1.getId(0), 0x0102002e, "the bounded one's mask") end
  end
  t.eq(activity.getTheme().resolveAttribute(0x7f999999, TypedValue(), true), false, "an unknown attribute")
end)

t.case("colour state lists and ripples", function()
  local enabled, pressed = 0x0101009e, 0x010100a7
  local csl = ColorStateList({ { pressed }, { -enabled }, {} }, { RED, GREEN, BLUE })
  t.eq(csl.getDefaultColor(), BLUE)
  t.eq(csl.isStateful(), true)
  local cases = { { { pressed, enabled }, RED }, { {}, GREEN }, { { enabled }, BLUE } }
  for i, k in ipairs(cases) do t.eq(csl.getColorForState(k[1], 0), k[2], "state set " .. i) end
  t.eq(ColorStateList({ {} }, { RED }).isStateful(), false)
  local mask = ColorDrawable(WHITE)
  local ripple = RippleDrawable(csl, nil, mask)
  t.eq(ripple.getNumberOfLayers(), 1)
  t.eq(ripple.getId(0), 0x0102002e, "android.R.id.mask")
  t.eq(ripple.findDrawableByLayerId(0x0102002e), mask)
  t.eq(ripple.getColor(), csl)
  ripple.setColor(ColorStateList.valueOf(RED))
  t.eq(ripple.getColor().getDefaultColor(), RED)
  t.raises("ArrayIndexOutOfBoundsException", ripple.getId, 1)
  -- The theme's ripples by id: a new one per call, bounded with a mask layer, borderless without.
  local bounded, borderless = 0x01080562, 0x01080563
  local r1, r2 = activity.getDrawable(bounded), activity.getResources().getDrawable(bounded)
  t.ok(r1 ~= r2, "a new ripple per call")
  t.same({ r1.getNumberOfLayers(), r1.getId(0) }, { 1, 0x0102002e })
  t.eq(activity.getResources().getDrawable(borderless, nil).getNumberOfLayers(), 0)
  t.eq(tostring(r1.getClass()), "class android.graphics.drawable.RippleDrawable")
  t.raises("Resource ID #0x7f0a0001", activity.getDrawable, 0x7f0a0001)
  local tv = bridge.bindClass("android.util.TypedValue")()
  t.same({ tv.resourceId, tv.type }, { 0, 0 }, "a TypedValue to resolve into")
end)

t.case("drawing cache of views", function()
  local v = View(activity)
  v.setBackgroundColor(RED)
  t.eq(v.getDrawingCache(), nil, "none built")
  v.setDrawingCacheEnabled(true)
  t.eq(v.isDrawingCacheEnabled(), true)
  t.eq(v.getDrawingCache(), nil, "no bitmap while the view has no size")
  -- Where the platform lays views out, the cache is the view drawn at its size.
  if pcall(function() return v.layout end) then
    v.layout(0, 0, 4, 3)
    local b = v.getDrawingCache()
    t.same({ b.getWidth(), b.getHeight(), b.getPixel(0, 0), b.getPixel(3, 2) }, { 4, 3, RED, RED })
    local c, out = canvas(5, 5)
    v.draw(c)
    t.same({ out.getPixel(3, 2), out.getPixel(4, 4) }, { RED, 0 }, "draw paints the background over the view's size")
    v.destroyDrawingCache()
    v.setDrawingCacheEnabled(false)
    t.eq(v.getDrawingCache(), nil)
    v.buildDrawingCache()
    t.eq(v.getDrawingCache().getWidth(), 4, "built on request")
    -- An image view draws its image by its scale type, through its colour filter.
    local img = Bitmap.createBitmap(2, 1, Bitmap.Config.ARGB_8888)
    img.eraseColor(BLUE)
    local iv = ImageView(activity)
    iv.setImageBitmap(img)
    iv.layout(0, 0, 4, 4)
    iv.setDrawingCacheEnabled(true)
    local cache = iv.getDrawingCache()
    t.same({ row(cache, 0, L), row(cache, 1, L), row(cache, 2, L) }, { "....", "bbbb", "bbbb" }, "FIT_CENTER")
    iv.setScaleType(ImageView.ScaleType.FIT_XY)
    iv.setColorFilter(GREEN)
    t.eq(row(iv.getDrawingCache(), 0, L), "gggg", "FIT_XY, tinted SRC_ATOP")
    iv.setScaleType(ImageView.ScaleType.CENTER_CROP)
    iv.clearColorFilter()
    local big = Canvas(Bitmap.createBitmap(6, 6, Bitmap.Config.ARGB_8888))
    local shown = Bitmap.createBitmap(6, 6, Bitmap.Config.ARGB_8888)
    big.setBitmap(shown)
    iv.draw(big)
    t.same({ row(shown, 0, L), row(shown, 4, L) }, { "bbbb..", "......" }, "cropped to the view")
  end
end)

t.case("Color, colour matrices and the library's bitmap recipes", function()
  local cases = { { "#ff0000", RED }, { "#80FF0000", argb(0x80ff0000) }, { "blue", BLUE }, { "LightGray", argb(0xffcccccc) } }
  for _, k in ipairs(cases) do t.eq(Color.parseColor(k[1]), k[2], k[1]) end
  t.raises("Unknown color", Color.parseColor, "#fff")
  t.raises("Unknown color", Color.parseColor, "reddish")
  t.same({ Color.rgb(1, 2, 3), Color.argb(0x80, 1, 2, 3), Color.alpha(argb(0x80ff0000)), Color.red(RED), Color.BLUE },
    { argb(0xff010203), argb(0x80010203), 0x80, 255, BLUE })

  -- Saturation 0 turns red grey by the platform's luminance weights.
  local grey = ColorMatrix()
  grey.setSaturation(0)
  local src = Bitmap.createBitmap(10, 10, Bitmap.Config.ARGB_8888)
  src.eraseColor(RED)
  local out = Bitmap.createBitmap(10, 10, Bitmap.Config.ARGB_8888)
  local p = Paint()
  p.setAntiAlias(true)
  p.setColorFilter(ColorMatrixColorFilter(grey))
  Canvas(out).drawBitmap(src, 0, 0, p)
  t.eq(out.getPixel(5, 5), argb(0xff363636))
  local m = ColorMatrix()
  m.setRotate(2, 0)
  m.postConcat(grey)
  t.eq(m.getArray()[0], grey.getArray()[0], "a zero rotation changes nothing")
  local scale = ColorMatrix()
  scale.setScale(0.5, 1, 1, 1)
  t.eq(ColorMatrixColorFilter(scale).getClass().getName(), "android.graphics.ColorMatrixColorFilter")

  -- Opacity: a paint of alpha 128 fills, then draws the source SRC_IN: about a quarter left.
  local faded = Bitmap.createBitmap(10, 10, Bitmap.Config.ARGB_8888)
  local c = Canvas(faded)
  local ap = Paint()
  ap.setAlpha(128)
  c.drawPaint(ap)
  t.eq(faded.getPixel(0, 0), argb(0x80000000))
  ap.setXfermode(PorterDuffXfermode(PorterDuff.Mode.SRC_IN))
  c.drawBitmap(src, 0, 0, ap)
  t.eq(faded.getPixel(0, 0), argb(0x40ff0000))

  -- A round picture: the inscribed ellipse of the source remains.
  local round = Bitmap.createBitmap(10, 10, Bitmap.Config.ARGB_8888)
  local rc = Canvas(round)
  local rp = Paint()
  rp.setAntiAlias(true)
  rp.setColor(argb(0xff424242))
  rc.drawRoundRect(RectF(0, 0, 10, 10), 5, 5, rp)
  rp.setXfermode(PorterDuffXfermode(PorterDuff.Mode.SRC_IN))
  rc.drawBitmap(src, 0, 0, rp)
  t.same({ round.getPixel(0, 0), round.getPixel(5, 5), round.getPixel(9, 9), round.getPixel(0, 5) }, { 0, RED, 0, RED })
end)

t.case("text paints", function()
  local tv = bridge.bindClass("android.widget.TextView")(activity)
  t.eq(tv.getPaintFlags(), Paint.ANTI_ALIAS_FLAG)
  tv.setPaintFlags(Paint.STRIKE_THRU_TEXT_FLAG)
  t.same({ tv.getPaint().isStrikeThruText(), tv.getPaint().isAntiAlias(), tv.getPaint().isUnderlineText() }, { true, false, false })
  tv.getPaint().setFakeBoldText(true)
  tv.getPaint().setTextSkewX(0.2)
  t.eq(tv.getPaintFlags(), Paint.STRIKE_THRU_TEXT_FLAG | Paint.FAKE_BOLD_TEXT_FLAG)
  t.ok(math.abs(tv.getPaint().getTextSkewX() - 0.2) < 1e-6)
  t.eq(tv.getPaint().getTextSize(), tv.getTextSize(), "the paint follows the view's text size")
end)

t.done()
