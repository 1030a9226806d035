-- korvane-run: --screen 360x640 --density 1 --scaled-density 1
-- Pictures of screens: headless.snapshot of a tree covering the drawn kinds of view (text with
-- gravity, wrapping, ellipsis and Chinese, gradient shapes with strokes, a card's shadow, an
-- image by scale type, gone and invisible views) under the window's status bar and action bar,
-- the bars' colours as the window sets them, `korvane preview` of the demo, of each project
-- template and of a layout file, each compared with its committed reference picture; the
-- comparison itself and preview's errors. KORVANE_UPDATE_PREVIEWS=1 writes new references.
require "import"
import "android.widget.*"
import "android.view.*"
import "android.graphics.drawable.GradientDrawable"
import "android.graphics.drawable.ColorDrawable"
import "androidx.cardview.widget.CardView"
local headless = require "headless"
local t = require "support.check"

local here = debug.getinfo(1, "S").source:sub(2):match("(.*)/")
local root = here .. "/../.."
local refs = here .. "/../fixtures/preview"
local bin = assert(os.getenv("KORVANE_BIN"), "KORVANE_BIN not set")
local tmp = t.tmpdir("preview")
local update = os.getenv("KORVANE_UPDATE_PREVIEWS") == "1"

local function sh(cmd)
  local p = io.popen(cmd .. " 2>&1")
  local out = p:read("a")
  local ok, _, code = p:close()
  return out, ok and 0 or code
end

-- The picture at path matches the reference name.png pixel for pixel.
local function matches(path, name)
  local ref = refs .. "/" .. name .. ".png"
  if update then t.write_file(ref, t.read_file(path)) end
  t.eq(headless.compare(path, ref), 0, name .. ": pixels differing from " .. ref)
end

t.case("a tree of every drawn kind matches its reference", function()
  local ids = {}
  activity.setContentView(loadlayout({ LinearLayout, orientation = "vertical", layout_width = "match_parent",
    layout_height = "match_parent", backgroundColor = 0xFFF5F5F5, padding = "12dp",
    { TextView, id = "title", text = "Preview 预览", textSize = "22sp", textColor = 0xFF212121 },
    { TextView, id = "long", layout_width = "match_parent", maxLines = 2, ellipsize = "end", textSize = "14sp",
      text = "A paragraph long enough to wrap onto a second line and then be cut off with an ellipsis." },
    { LinearLayout, layout_width = "match_parent", layout_height = "wrap_content", layout_marginTop = "8dp",
      { TextView, id = "shape", text = "shape", gravity = "center", textColor = 0xFFFFFFFF,
        layout_width = 0, layout_weight = 1, layout_height = "64dp" },
      { TextView, id = "oval", text = "oval", gravity = "center", layout_width = "64dp", layout_height = "64dp",
        layout_marginLeft = "8dp" } },
    { CardView, id = "card", layout_width = "match_parent", layout_height = "wrap_content",
      layout_margin = "8dp",
      { TextView, text = "In a card", padding = "12dp", textSize = "16sp" } },
    { FrameLayout, layout_width = "match_parent", layout_height = "80dp",
      { ImageView, id = "fit", src = here .. "/fixtures/layout/icon.png", layout_width = "120dp",
        layout_height = "80dp", scaleType = "fitCenter" },
      { ImageView, id = "crop", src = here .. "/fixtures/layout/photo.jpeg", layout_width = "80dp",
        layout_height = "80dp", scaleType = "centerCrop", layout_gravity = "right" } },
    { TextView, text = "gone", visibility = "gone" },
    { TextView, text = "invisible", visibility = "invisible" },
    { Button, text = "Button", layout_gravity = "center" },
  }, ids))
  local g = GradientDrawable()
  g.setColors({ 0xFF3F51B5, 0xFF00BCD4 })
  g.setOrientation(GradientDrawable.Orientation.LEFT_RIGHT)
  g.setCornerRadius(12)
  g.setStroke(3, 0xFFFF4081)
  ids.shape.setBackground(g)
  local o = GradientDrawable()
  o.setShape(GradientDrawable.OVAL)
  o.setColor(0xFFFFC107)
  ids.oval.setBackground(o)
  ids.card.setRadius(8)
  ids.card.setCardElevation(4)
  headless.layout()
  t.eq(ids.long.getHeight(), 33, "two lines of 14px DejaVu Sans: 2 x 16.3 rounded up")
  local plain, bounds = tmp .. "/widgets.png", tmp .. "/widgets_bounds.png"
  headless.snapshot(nil, plain)
  matches(plain, "widgets")
  headless.snapshot(nil, bounds, true)
  matches(bounds, "widgets_bounds")
  t.ok(headless.compare(plain, bounds) > 1000, "bounds are drawn over the views")
  -- One view alone: the picture is its size.
  headless.snapshot(ids.oval, tmp .. "/oval.png")
  matches(tmp .. "/oval.png", "oval")
end)

t.case("lists draw their rows, a pager its current page", function()
  import "androidx.viewpager.widget.ViewPager"
  local row = { LinearLayout, layout_height = "32px", padding = "4px", gravity = "center_vertical",
    { TextView, id = "name", textSize = "14px", layout_weight = 1, layout_width = 0 },
    { TextView, id = "note", textSize = "12px", textColor = 0xFF757575, gravity = "end" } }
  local people = { { name = "Ada", note = "first" }, { name = "Grace", note = "second" }, { name = "Linus", note = "third" },
                   { name = "Margaret", note = "fourth" } }
  local cells = {}
  for i = 1, 6 do cells[i] = { name = "cell " .. i, note = tostring(i) } end
  local ids = {}
  activity.setContentView(loadlayout({ LinearLayout, orientation = "vertical", layout_width = "match_parent",
    layout_height = "match_parent", padding = "8px",
    { ListView, id = "list", layout_width = "match_parent", layout_height = "wrap_content", dividerHeight = "1px",
      backgroundColor = 0xFFE0E0E0, items = people, row },
    { GridView, id = "grid", layout_width = "match_parent", layout_height = "wrap_content", numColumns = 3,
      layout_marginTop = "8px", items = cells, row },
    { ViewPager, id = "pager", layout_width = "match_parent", layout_height = "80px", layout_marginTop = "8px",
      pages = { { TextView, text = "page one", gravity = "center", backgroundColor = 0xFFFFCDD2 },
                { TextView, text = "page two", gravity = "center", backgroundColor = 0xFFC8E6C9 } } } }, ids))
  ids.list.setDivider(ColorDrawable(0xFF9E9E9E))
  ids.list.setDividerHeight(1)
  ids.pager.setCurrentItem(1)
  headless.layout()
  t.eq(#headless.rows(ids.list), 4)
  t.eq(ids.list.getHeight(), 4 * 32 + 3, "four rows and three dividers")
  headless.snapshot(nil, tmp .. "/lists.png")
  matches(tmp .. "/lists.png", "lists")
end)

t.case("a nine-patch keeps its corners and stretches its middle", function()
  import "android.graphics.Bitmap"
  import "com.vintra.NinePatchBitmapDrawable"
  -- 5 x 5: the marker border, then 3 x 3 of red corners, green edges and a blue middle; the
  -- middle column and row are marked stretchable.
  local b = Bitmap.createBitmap(5, 5, Bitmap.Config.ARGB_8888)
  b.setPixel(2, 0, 0xFF000000)
  b.setPixel(0, 2, 0xFF000000)
  for y = 1, 3 do
    for x = 1, 3 do
      local edge_x, edge_y = x ~= 2, y ~= 2
      b.setPixel(x, y, (edge_x and edge_y) and 0xFFFF0000 or (edge_x or edge_y) and 0xFF00FF00 or 0xFF0000FF)
    end
  end
  local v = loadlayout({ FrameLayout, layout_width = "100px", layout_height = "60px" })
  v.setBackground(NinePatchBitmapDrawable(b))
  activity.setContentView(v)
  headless.layout()
  headless.snapshot(v, tmp .. "/nine.png")
  local shot = loadbitmap(tmp .. "/nine.png")
  local want = { { 0, 0, 0xFFFF0000 }, { 99, 59, 0xFFFF0000 }, { 50, 0, 0xFF00FF00 }, { 0, 30, 0xFF00FF00 },
                 { 99, 30, 0xFF00FF00 }, { 50, 30, 0xFF0000FF }, { 2, 30, 0xFF0000FF } }
  for _, w in ipairs(want) do
    t.eq(shot.getPixel(w[1], w[2]) & 0xFFFFFFFF, w[3], "pixel " .. w[1] .. ", " .. w[2])
  end
end)

t.case("the window's bars: colours, title, hidden, full screen, edge to edge", function()
  import "android.graphics.Bitmap"
  import "com.google.android.material.internal.EdgeToEdgeUtils"
  local window, bar, decor = activity.getWindow(), activity.getSupportActionBar(), activity.getWindow().getDecorView()
  activity.setContentView(loadlayout({ FrameLayout, layout_width = "match_parent", layout_height = "match_parent",
    backgroundColor = 0xFF00FF00 }))
  activity.setTitle("Bars")
  -- pixel colours at the status bar (y 10), the action bar's left edge (y 30) and below both (y 100)
  local function probe(name, want)
    headless.snapshot(nil, tmp .. "/bars.png")
    local shot = loadbitmap(tmp .. "/bars.png")
    for i, y in ipairs({ 10, 30, 100 }) do
      t.eq(shot.getPixel(2, y) & 0xFFFFFFFF, want[i], name .. ": y " .. y)
    end
    return shot
  end
  local shot = probe("status bar and action bar", { 0xFF3700B3, 0xFF6200EE, 0xFF00FF00 })
  local white = 0
  for x = 16, 60 do
    if shot.getPixel(x, 52) & 0xFFFFFFFF == 0xFFFFFFFF then white = white + 1 end
  end
  t.ok(white > 0, "the title is drawn in white on the action bar")
  window.setStatusBarColor(0xFFFF0000)
  probe("the window's status bar colour", { 0xFFFF0000, 0xFF6200EE, 0xFF00FF00 })
  bar.hide()
  probe("action bar hidden", { 0xFFFF0000, 0xFF00FF00, 0xFF00FF00 })
  window.addFlags(WindowManager.LayoutParams.FLAG_FULLSCREEN)
  probe("full screen", { 0xFF00FF00, 0xFF00FF00, 0xFF00FF00 })
  window.clearFlags(WindowManager.LayoutParams.FLAG_FULLSCREEN)
  EdgeToEdgeUtils.applyEdgeToEdge(window, true)
  probe("edge to edge: a transparent status bar over the content", { 0xFF00FF00, 0xFF00FF00, 0xFF00FF00 })
  EdgeToEdgeUtils.applyEdgeToEdge(window, false)
  bar.show()
end)

t.case("compare counts differing pixels; sizes and missing files", function()
  local v = loadlayout({ FrameLayout, layout_width = "10px", layout_height = "10px", backgroundColor = 0xFF000000,
    { View, id = "dot", layout_width = "2px", layout_height = "3px", backgroundColor = 0xFFFF0000 } })
  activity.setContentView(v)
  headless.layout()
  headless.snapshot(v, tmp .. "/a.png")
  t.eq(headless.compare(tmp .. "/a.png", tmp .. "/a.png"), 0)
  v.getChildAt(0).setVisibility(View.INVISIBLE)
  headless.snapshot(v, tmp .. "/b.png")
  t.eq(headless.compare(tmp .. "/a.png", tmp .. "/b.png"), 6, "the 2 x 3 dot")
  t.eq(headless.compare(tmp .. "/a.png", refs .. "/oval.png") > 100, true, "all pixels when sizes differ")
  t.raises("compare: " .. tmp .. "/none.png", headless.compare, tmp .. "/a.png", tmp .. "/none.png")
  t.raises("snapshot: " .. tmp .. "/no/dir.png", headless.snapshot, v, tmp .. "/no/dir.png")
  t.raises("view expected", headless.snapshot, {}, tmp .. "/c.png")
end)

t.case("korvane preview: the first screen of each project template", function()
  -- Five are page projects drawn in the page host (its toolbar with the drawer's button, the
  -- title and the overflow button; tabs, the bottom navigation, the floating action button
  -- as their page.json asks; the custom layout in the pager); the empty one sets its own
  -- screen with its own toolbar.
  for _, name in ipairs({ "basic", "bottom", "custom", "drawer", "tab", "empty" }) do
    local out, code = sh(string.format("cd '%s' && '%s' new %s %s && cd %s && '%s' preview --screen 360x640 "
                                       .. "--density 1 --page-project main.lua -o ../%s.png",
                                       tmp, bin, name, name, name, bin, name))
    t.eq(code, 0, name .. ": " .. out)
    matches(tmp .. "/" .. name .. ".png", "template_" .. name)
  end
end)

t.case("korvane preview: the demo, a layout file", function()
  local out, code = sh(string.format("cd '%s' && '%s' preview --screen 360x640 --density 1 '%s/examples/demo/main.lua' -o demo.png",
                                     tmp, bin, root))
  t.eq(code, 0, out)
  matches(tmp .. "/demo.png", "demo")
  t.write_file(tmp .. "/card.aly", [[
{ LinearLayout, orientation = "vertical", layout_width = "match_parent", backgroundColor = "#ffe3f2fd",
  padding = "16dp",
  { TextView, text = "From a layout file", textSize = "20sp", textColor = "#ff0d47a1" },
  { Button, text = "OK" } }
]])
  out, code = sh(string.format("cd '%s' && '%s' preview --screen 200x200 --density 1 --bounds card.aly -o card.png",
                               tmp, bin))
  t.eq(code, 0, out)
  matches(tmp .. "/card.png", "layout_file")
end)

t.case("korvane preview: usage and input errors", function()
  local cases = {
    { "main.lua", 2, "no picture given" },
    { "-o x.png", 2, "no layout file or script given" },
    { "--screen 0x5 a.aly -o x.png", 2, "option --screen needs WIDTHxHEIGHT" },
    { "--density -1 a.aly -o x.png", 2, "option --density needs a number more than 0" },
    { "--bogus a.aly -o x.png", 2, "unknown option --bogus" },
    { "missing.aly -o x.png", 1, "cannot open missing.aly" },
    { "missing.lua -o x.png", 1, "cannot open missing.lua" },
  }
  for _, c in ipairs(cases) do
    local out, code = sh(string.format("cd '%s' && '%s' preview %s", tmp, bin, c[1]))
    t.eq(code, c[2], c[1] .. ": " .. out)
    t.ok(out:find(c[3], 1, true), c[1] .. ": " .. out)
  end
  t.write_file(tmp .. "/blank.lua", "print 'no screen'\n")
  local out, code = sh(string.format("cd '%s' && '%s' preview blank.lua -o blank.png", tmp, bin))
  t.eq(code, 1, out)
  t.ok(out:find("no screen to draw: the script set no content view", 1, true), out)
end)

t.done()
