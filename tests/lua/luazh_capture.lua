-- korvane-run: --screen 320x480
-- luazh: 截图 saves the page as a JPEG of quality 100, announces it to the media scanner and
-- reports a page that cannot be drawn.
require "import"
import "android.widget.*"
import "android.content.Intent"
require "luazh"
local t = require "support.check"
local headless = require "headless"

local Bitmap = bridge.bindClass("android.graphics.BitmapFactory")

-- The quantisation tables (DQT segments) of a JPEG: a list of 64-entry arrays.
local function quant_tables(jpeg)
  local tables, at = {}, 3
  while at + 3 <= #jpeg do
    local marker, len = jpeg:byte(at + 1), string.unpack(">I2", jpeg, at + 2)
    if jpeg:byte(at) ~= 0xff or marker == 0xda then break end  -- start of scan
    if marker == 0xdb then
      local p, stop = at + 4, at + 2 + len
      while p < stop do
        local precision = jpeg:byte(p) >> 4
        local q = {}
        for i = 1, 64 do
          q[i] = precision == 0 and jpeg:byte(p + i) or string.unpack(">I2", jpeg, p + 2 * i - 1)
        end
        tables[#tables + 1] = q
        p = p + 1 + 64 * (precision + 1)
      end
    end
    at = at + 2 + len
  end
  return tables
end

local printed = {}
local page_print = print
print = function(v) printed[#printed + 1] = v end

t.case("the page as a JPEG of its size, quality 100, folders made, scanner told", function()
  -- The simulated drawing paints a view's own background: the decor view's is the page's.
  activity.setContentView(LinearLayout(activity))
  activity.getWindow().getDecorView().setBackgroundColor(0xff2040c0)
  local folder = t.tmpdir("luazh_capture") .. "/shots/deep"
  local before = #headless.broadcasts()
  t.eq(截图(folder, "page.jpg"), true, "saved")
  local path = folder .. "/page.jpg"
  t.eq(printed[#printed], "已保存到 " .. folder .. "/page.jpg", "the message")
  local jpeg = t.read_file(path)
  t.ok(jpeg and jpeg:sub(1, 3) == "\xff\xd8\xff", "a JPEG file")
  local decoded = Bitmap.decodeFile(path)
  t.eq(decoded.getWidth(), 320, "page width")
  t.eq(decoded.getHeight(), 480, "page height")
  local tables = quant_tables(jpeg)
  t.ok(#tables >= 1, "quantisation tables present")
  for n, q in ipairs(tables) do
    for i = 1, 64 do t.eq(q[i], 1, "table " .. n .. " entry " .. i .. " at quality 100") end
  end
  local px = decoded.getPixel(160, 240) & 0xffffffff
  local function near(shift, want) return math.abs(((px >> shift) & 0xff) - want) <= 3 end
  t.ok(near(16, 0x20) and near(8, 0x40) and near(0, 0xc0), string.format("the page's colour, got %08x", px))
  local sent = headless.broadcasts()
  t.eq(#sent, before + 1, "one broadcast")
  t.eq(sent[#sent].getAction(), Intent.ACTION_MEDIA_SCANNER_SCAN_FILE, "media scan")
  t.eq(sent[#sent].getDataString(), "file://" .. path, "of the file")
end)

t.case("an existing folder is used as it is; a file in the folder's place raises", function()
  local folder = t.tmpdir("luazh_capture_again")
  t.eq(截图(folder, "second.jpg"), true)
  t.ok(t.read_file(folder .. "/second.jpg") ~= nil, "written into the folder")
  t.write_file(folder .. "/plain", "x")
  local before = #headless.broadcasts()
  t.raises("FileNotFoundException", 截图, folder .. "/plain", "x.jpg")
  t.eq(#headless.broadcasts(), before, "no broadcast for a failed save")
end)

t.case("a folder or name that is not text raises before anything is written", function()
  local before = #headless.broadcasts()
  t.raises("bad argument #1", 截图, nil, "x.jpg")
  t.raises("bad argument #2", 截图, t.tmpdir("luazh_capture_bad"), nil)
  t.eq(#headless.broadcasts(), before, "no broadcast")
end)

t.case("a page without a size: 截图失败 and false, nothing written", function()
  local folder = t.tmpdir("luazh_capture_none") .. "/never"
  activity.getWindow().getDecorView().layout(0, 0, 0, 0)
  local before = #headless.broadcasts()
  t.eq(截图(folder, "none.jpg"), false, "not saved")
  t.eq(printed[#printed], "截图失败", "the message")
  t.eq(t.read_file(folder .. "/none.jpg"), nil, "no file")
  t.eq(#headless.broadcasts(), before, "no broadcast")
end)

print = page_print
t.done()
