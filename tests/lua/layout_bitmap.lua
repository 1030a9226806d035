-- loadbitmap and images in layouts: path rules, the project image resolver of page projects,
-- real PNG and JPEG decoding, nine-patch and file backgrounds, the image loader.
require "import"
import "android.widget.*"
import "android.view.View"
local t = require "support.check"

local here = debug.getinfo(1, "S").source:sub(2):match("(.*)/")
local fixtures = here .. "/fixtures/layout"

t.case("decoding real files", function()
  local png = loadbitmap(fixtures .. "/icon")
  t.eq(png.getWidth(), 3, "icon gives icon.png")
  t.eq(png.getHeight(), 2)
  t.eq(png.getPixel(0, 0), -65536, "opaque red")
  t.eq(png.getPixel(1, 0) & 0xffffffff, 0x800000ff, "half-transparent blue")
  local jpeg = loadbitmap(fixtures .. "/photo.jpeg")
  t.eq(jpeg.getWidth(), 4)
  t.eq(jpeg.getPixel(3, 3) & 0xff000000, 0xff000000)
  t.raises("java.io.FileNotFoundException: " .. fixtures .. "/photo.jp.png", loadbitmap, fixtures .. "/photo.jp")
  t.raises("not a PNG or JPEG image", loadbitmap, here .. "/layout_bitmap.lua")
  t.raises("y must be < bitmap.height()", png.getPixel, 0, 2)
end)

t.case("images in layouts", function()
  local iv = loadlayout({ ImageView, src = fixtures .. "/photo.jpeg" })
  t.eq(iv.getDrawable().getBitmap().getWidth(), 4, "the image loader filled the view")
  local missing = loadlayout({ ImageView, src = fixtures .. "/none.png" })
  t.eq(missing.getDrawable(), nil, "a failed load leaves the view empty")
  local v = loadlayout({ View, background = fixtures .. "/frame.9.png" })
  t.eq(tostring(v.getBackground().getClass()), "class com.vintra.NinePatchBitmapDrawable")
  t.eq(v.getBackground().getBitmap().getWidth(), 3)
  local w = loadlayout({ View, background = fixtures .. "/icon.png" })
  t.eq(tostring(w.getBackground().getClass()), "class com.vintra.FileBitmapDrawable")
end)

t.case("the project image resolver of a page project", function()
  local dir = t.tmpdir("layout_bitmap")
  os.execute("mkdir -p '" .. dir .. "/images' && cp '" .. fixtures .. "/icon.png' '" .. dir .. "/images/' && cp '" ..
    fixtures .. "/photo.jpeg' '" .. dir .. "/photo.jpeg'")
  local f = assert(io.open(dir .. "/main.lua", "w"))
  f:write([[
require "import"
import "android.widget.*"
import "android.view.View"
print(loadbitmap("icon").getWidth())
print(loadbitmap("photo.jpeg").getWidth())
print(pcall(loadbitmap, "ab.cd"))
print(loadlayout({ ImageView, src = "icon.png" }).getDrawable().getBitmap().getWidth())
]])
  f:close()
  local run = os.getenv("KORVANE_BIN") .. " run --page-project " .. dir .. "/main.lua 2>&1"
  local p = io.popen(run)
  local out = p:read("a")
  p:close()
  local lines = {}
  for l in out:gmatch("[^\n]+") do lines[#lines + 1] = l end
  t.eq(lines[1], "3", "icon resolved to images/icon.png")
  t.eq(lines[2], "4", "a name the project lacks is decoded from the script folder")
  t.ok(lines[3] and lines[3]:find("ab.cd.png", 1, true), "two letters get .png appended: " .. tostring(lines[3]))
  t.eq(lines[4], "3", "src goes through the resolver")
end)

t.done()
