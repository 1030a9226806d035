-- Bitmaps with real pixels: creation, pixels, copies and configs, sub-bitmaps through a
-- matrix, scaling, and PNG and JPEG compression read back through the decoder.
require "import"
import "android.graphics.*"
import "java.io.FileOutputStream"
import "java.io.ByteArrayOutputStream"
local t = require "support.check"

local RED, GREEN, BLUE = 0xffff0000 - (1 << 32), 0xff00ff00 - (1 << 32), 0xff0000ff - (1 << 32)

-- A 4x2 mutable bitmap whose columns are red, green, blue, half-transparent white.
local function sample()
  local b = Bitmap.createBitmap(4, 2, Bitmap.Config.ARGB_8888)
  for y = 0, 1 do
    b.setPixel(0, y, RED)
    b.setPixel(1, y, GREEN)
    b.setPixel(2, y, BLUE)
    b.setPixel(3, y, 0x80ffffff)
  end
  return b
end

t.case("creating and reading pixels", function()
  local b = Bitmap.createBitmap(3, 2, Bitmap.Config.ARGB_8888)
  t.eq(b.getWidth(), 3)
  t.eq(b.getHeight(), 2)
  t.eq(tostring(b.getConfig()), "ARGB_8888")
  t.eq(b.isMutable(), true)
  t.eq(b.getPixel(2, 1), 0, "a new bitmap is transparent")
  b.setPixel(2, 1, RED)
  t.eq(b.getPixel(2, 1), RED, "colours are signed ints")
  b.eraseColor(BLUE)
  t.eq(b.getPixel(0, 0), BLUE)
  t.raises("x must be >= 0", b.getPixel, -1, 0)
  t.raises("x must be < bitmap.width()", b.getPixel, 3, 0)
  t.raises("y must be < bitmap.height()", b.setPixel, 0, 2, RED)
  t.raises("width and height must be > 0", Bitmap.createBitmap, 0, 2, Bitmap.Config.ARGB_8888)
  t.raises("OutOfMemoryError: Failed to allocate a 40000000000 byte allocation", Bitmap.createBitmap, 100000, 100000,
    Bitmap.Config.ARGB_8888)
  b.recycle()
  t.raises("IllegalStateException", b.getPixel, 0, 0)
end)

t.case("copies and configs", function()
  local b = sample()
  local frozen = b.copy(Bitmap.Config.ARGB_8888, false)
  t.eq(frozen.isMutable(), false)
  t.raises("IllegalStateException", frozen.setPixel, 0, 0, BLUE)
  t.eq(frozen.getPixel(3, 0) & 0xffffffff, 0x80ffffff, "an 8888 copy keeps every bit")
  local c565 = b.copy(Bitmap.Config.RGB_565, true)
  t.eq(tostring(c565.getConfig()), "RGB_565")
  t.eq(c565.hasAlpha(), false)
  t.eq(c565.getPixel(0, 0), RED, "pure colours survive 5-6-5")
  t.eq(c565.getPixel(3, 0) & 0xffffffff, 0xff848284, "half white over black, low bits dropped")
  b.setPixel(0, 0, BLUE)
  t.eq(frozen.getPixel(0, 0), RED, "a copy owns its pixels")
  local alpha = b.copy(Bitmap.Config.ALPHA_8, false)
  t.eq(alpha.getPixel(3, 0) & 0xffffffff, 0x80000000, "ALPHA_8 keeps only alpha")
end)

t.case("sub-bitmaps and the source rectangle", function()
  local b = sample()
  local part = Bitmap.createBitmap(b, 1, 0, 2, 2)
  t.eq(part.getWidth(), 2)
  t.eq(part.getPixel(0, 0), GREEN)
  t.eq(part.getPixel(1, 1), BLUE)
  t.eq(part.isMutable(), false)
  local cases = {
    { { -1, 0, 2, 2 }, "x must be >= 0" },
    { { 0, -1, 2, 2 }, "y must be >= 0" },
    { { 0, 0, 0, 2 }, "width must be > 0" },
    { { 0, 0, 2, 0 }, "height must be > 0" },
    { { 3, 0, 2, 2 }, "x + width must be <= bitmap.width()" },
    { { 0, 1, 2, 2 }, "y + height must be <= bitmap.height()" },
  }
  for _, c in ipairs(cases) do
    local r = c[1]
    local err = t.raises(c[2], Bitmap.createBitmap, b, r[1], r[2], r[3], r[4], nil, false)
    t.ok(err:find("IllegalArgumentException", 1, true), err)
  end
  -- Through a matrix: doubled, then mirrored.
  local m = Matrix()
  m.setScale(2, 2)
  local big = Bitmap.createBitmap(b, 0, 0, 2, 1, m, true)
  t.eq(big.getWidth(), 4)
  t.eq(big.getHeight(), 2)
  t.same({ big.getPixel(0, 0), big.getPixel(1, 1), big.getPixel(2, 0), big.getPixel(3, 1) }, { RED, RED, GREEN, GREEN })
  m.setScale(-1, 1)
  local mirrored = Bitmap.createBitmap(b, 0, 0, 3, 1, m, false)
  t.same({ mirrored.getPixel(0, 0), mirrored.getPixel(1, 0), mirrored.getPixel(2, 0) }, { BLUE, GREEN, RED })
  m.setRotate(90)
  local turned = Bitmap.createBitmap(b, 0, 0, 3, 1, m, false)
  t.eq(turned.getWidth(), 1)
  t.eq(turned.getHeight(), 3)
  t.same({ turned.getPixel(0, 0), turned.getPixel(0, 2) }, { RED, BLUE }, "a quarter turn clockwise")
  m.setScale(1e30, 1e30)
  t.raises("OutOfMemoryError", Bitmap.createBitmap, b, 0, 0, 2, 1, m, false)
  local scaled = Bitmap.createScaledBitmap(b, 8, 1, false)
  t.eq(scaled.getWidth(), 8)
  t.same({ scaled.getPixel(0, 0), scaled.getPixel(1, 0), scaled.getPixel(2, 0), scaled.getPixel(5, 0) }, { RED, RED, GREEN, BLUE })
end)

t.case("compressing to PNG and JPEG", function()
  local dir = t.tmpdir("graphics_bitmap")
  local b = sample()
  local png = dir .. "/out.png"
  local out = FileOutputStream(png)
  t.eq(b.compress(Bitmap.CompressFormat.PNG, 100, out), true)
  out.close()
  local back = BitmapFactory.decodeFile(png)
  t.eq(back.getWidth(), 4)
  for x = 0, 3 do t.eq(back.getPixel(x, 1), b.getPixel(x, 1), "PNG is lossless at column " .. x) end

  -- A flat 16x16 block keeps its colour through JPEG at high quality; low quality is smaller.
  local flat = Bitmap.createBitmap(16, 16, Bitmap.Config.ARGB_8888)
  flat.eraseColor(0xff3366cc - (1 << 32))
  local jpg = dir .. "/out.jpg"
  out = FileOutputStream(jpg)
  t.eq(flat.compress(Bitmap.CompressFormat.JPEG, 95, out), true)
  out.close()
  local f = io.open(jpg, "rb")
  local bytes = f:read("a")
  f:close()
  t.eq(bytes:sub(1, 3), "\xff\xd8\xff", "a JPEG file")
  t.ok(bytes:find("\xff\xc0", 1, true), "baseline (SOF0)")
  local decoded = BitmapFactory.decodeFile(jpg)
  t.eq(decoded.getWidth(), 16)
  local p = decoded.getPixel(8, 8)
  local function near(a, e) return math.abs(a - e) <= 3 end
  t.ok(near((p >> 16) & 0xff, 0x33) and near((p >> 8) & 0xff, 0x66) and near(p & 0xff, 0xcc),
    string.format("decoded colour %08x", p & 0xffffffff))
  local hi, lo = ByteArrayOutputStream(), ByteArrayOutputStream()
  local noisy = Bitmap.createBitmap(32, 32, Bitmap.Config.ARGB_8888)
  for y = 0, 31 do for x = 0, 31 do noisy.setPixel(x, y, ((x * 37 + y * 91) % 256) * 0x10101 - 0x1000000) end end
  noisy.compress(Bitmap.CompressFormat.JPEG, 100, hi)
  noisy.compress(Bitmap.CompressFormat.JPEG, 10, lo)
  t.ok(lo.size() < hi.size(), "quality 10 gives fewer bytes than 100: " .. lo.size() .. " < " .. hi.size())
  local arr = hi.toByteArray()
  t.eq(#arr, hi.size())
  t.eq(BitmapFactory.decodeByteArray(arr, 0, #arr).getWidth(), 32)
  t.raises("quality must be 0..100", b.compress, Bitmap.CompressFormat.JPEG, 101, hi)
  t.eq(b.compress(Bitmap.CompressFormat.WEBP, 80, hi), false, "no WEBP encoder: false, nothing written")
end)

t.done()
