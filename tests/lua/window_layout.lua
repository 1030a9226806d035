-- The layout pass: sizes and positions worked out by hand from Android's rules (weights,
-- gravity, margins and padding, relative rules, wrap_content text measured with the real metrics
-- of DejaVu Sans, the default sans-serif face: a line is (1901 + 483) / 2048 = 1.1641 x textSize
-- high, each glyph as wide as its advance, both rounded up; "hello" at 20px is
-- (1298 + 1260 + 569 + 569 + 1253) / 2048 x 20 = 48.33 px), global layout listeners, the UI
-- loop laying out a changed tree, the screen resized at run time, and the content frame the
-- status bar and the action bar leave.
require "import"
import "android.widget.*"
import "android.view.*"
import "androidx.viewpager.widget.ViewPager"
local headless = require "headless"
local t = require "support.check"

-- The figures worked out by hand are for the whole screen: a full-screen window without an
-- action bar.
local window, bar = activity.getWindow(), activity.getSupportActionBar()
window.addFlags(WindowManager.LayoutParams.FLAG_FULLSCREEN)
bar.hide()

-- Lays out layout as the content view of the 1080 x 1920 screen; gives its id views.
local function laid_out(layout)
  local ids = {}
  activity.setContentView(loadlayout(layout, ids))
  headless.layout()
  return ids
end

local function frame(v) return { v.getLeft(), v.getTop(), v.getWidth(), v.getHeight() } end

local cases = {
  {
    "vertical weights share the height 1:2",
    { LinearLayout, orientation = "vertical", layout_width = "match_parent", layout_height = "match_parent",
      { View, id = "a", layout_width = "match_parent", layout_height = 0, layout_weight = 1 },
      { View, id = "b", layout_width = "match_parent", layout_height = 0, layout_weight = 2 } },
    { a = { 0, 0, 1080, 640 }, b = { 0, 640, 1080, 1280 } },
  },
  {
    "horizontal: padding, margins, a weighted child takes what is left",
    { LinearLayout, orientation = "horizontal", layout_width = "match_parent", layout_height = "match_parent",
      padding = "10px",
      { View, id = "a", layout_width = "100px", layout_height = "50px", layout_margin = "5px" },
      { View, id = "b", layout_width = 0, layout_height = "match_parent", layout_weight = 1 } },
    { a = { 15, 15, 100, 50 }, b = { 120, 10, 950, 1900 } },
  },
  {
    "a weighted wrap_content child keeps its size and adds its share",
    { LinearLayout, orientation = "vertical", layout_width = "match_parent", layout_height = "1000px",
      { View, id = "a", layout_width = "match_parent", layout_height = "100px", layout_weight = 1 },
      { View, id = "b", layout_width = "match_parent", layout_height = "300px", layout_weight = 1 },
      { View, id = "gone", layout_width = "match_parent", layout_height = "300px", visibility = "gone" } },
    { a = { 0, 0, 1080, 400 }, b = { 0, 400, 1080, 600 }, gone = { 0, 0, 0, 0 } },
  },
  {
    "a wrap_content row of weighted children is as tall as they are",
    { LinearLayout, orientation = "vertical", layout_width = "match_parent", layout_height = "match_parent",
      { LinearLayout, id = "row", orientation = "horizontal", layout_width = "match_parent",
        { View, id = "a", layout_width = 0, layout_height = "60px", layout_weight = 1 },
        { View, id = "b", layout_width = 0, layout_height = "80px", layout_weight = 1, layout_marginTop = "10px" } },
      { View, id = "below", layout_width = "100px", layout_height = "100px" } },
    { row = { 0, 0, 1080, 90 }, a = { 0, 0, 540, 60 }, b = { 540, 10, 540, 80 }, below = { 0, 90, 100, 100 } },
  },
  {
    "weightSum leaves room",
    { LinearLayout, orientation = "horizontal", layout_width = "1000px", layout_height = "100px", weightSum = 4,
      { View, id = "a", layout_width = 0, layout_height = "match_parent", layout_weight = 1 } },
    { a = { 0, 0, 250, 100 } },
  },
  {
    "linear gravity centres the block; a child's layout_gravity overrides it",
    { LinearLayout, orientation = "vertical", layout_width = "match_parent", layout_height = "match_parent",
      gravity = "center",
      { View, id = "a", layout_width = "100px", layout_height = "100px" },
      { View, id = "b", layout_width = "100px", layout_height = "100px", layout_gravity = "right" } },
    { a = { 490, 860, 100, 100 }, b = { 980, 960, 100, 100 } },
  },
  {
    "frame layout gravity and margins",
    { FrameLayout, layout_width = "match_parent", layout_height = "match_parent",
      { View, id = "a", layout_width = "200px", layout_height = "100px", layout_gravity = "center" },
      { View, id = "b", layout_width = "200px", layout_height = "100px", layout_gravity = "bottom|right",
        layout_margin = "20px" },
      { View, id = "c", layout_width = "match_parent", layout_height = "match_parent", layout_margin = "30px" } },
    { a = { 440, 910, 200, 100 }, b = { 860, 1800, 200, 100 }, c = { 30, 30, 1020, 1860 } },
  },
  {
    "nested padding and margins",
    { LinearLayout, orientation = "vertical", layout_width = "match_parent", layout_height = "match_parent",
      padding = "20px",
      { LinearLayout, id = "inner", layout_width = "match_parent", layout_height = "wrap_content",
        layout_margin = "10px", padding = "5px",
        { View, id = "a", layout_width = "100px", layout_height = "40px" } } },
    { inner = { 30, 30, 1020, 50 }, a = { 5, 5, 100, 40 } },
  },
  {
    "wrap_content text by the font's metrics, a wrapping line, a fixed-size root",
    { LinearLayout, orientation = "vertical", layout_width = "wrap_content", layout_height = "wrap_content",
      { TextView, id = "a", text = "hello", textSize = "20px", padding = "4px" },
      { TextView, id = "b", text = "hi\nthere", textSize = "20px" },
      { TextView, id = "c", text = "abcdefghijklmnopqrst", textSize = "20px", layout_width = "100px" },
      { TextView, id = "d", text = "", textSize = "10px" } },
    { a = { 0, 0, 57, 32 }, b = { 0, 32, 53, 47 }, c = { 0, 79, 100, 70 }, d = { 0, 149, 0, 12 } },
  },
  {
    "relative rules: parent edges, centre, anchors",
    { RelativeLayout, layout_width = "match_parent", layout_height = "match_parent",
      { View, id = "a", layout_width = "200px", layout_height = "100px", layout_alignParentRight = true,
        layout_alignParentBottom = true },
      { View, id = "b", layout_width = "300px", layout_height = "50px", layout_centerInParent = true },
      { View, id = "c", layout_width = "100px", layout_height = "100px", layout_toLeftOf = "a",
        layout_alignTop = "a" },
      { View, id = "d", layout_width = "10px", layout_height = "10px", layout_below = "b", layout_alignLeft = "b",
        layout_marginTop = "5px" },
      { View, id = "e", layout_width = "match_parent", layout_height = "wrap_content", layout_above = "a",
        layout_alignParentTop = true } },
    { a = { 880, 1820, 200, 100 }, b = { 390, 935, 300, 50 }, c = { 780, 1820, 100, 100 },
      d = { 390, 990, 10, 10 }, e = { 0, 0, 1080, 1820 } },
  },
  {
    "a rule naming a gone view passes on to that view's own anchor",
    { RelativeLayout, layout_width = "match_parent", layout_height = "match_parent",
      { View, id = "a", layout_width = "100px", layout_height = "100px", layout_alignParentRight = true },
      { View, id = "b", layout_width = "100px", layout_height = "100px", layout_toLeftOf = "a", visibility = "gone" },
      { View, id = "c", layout_width = "100px", layout_height = "100px", layout_toLeftOf = "b" } },
    { a = { 980, 0, 100, 100 }, c = { 880, 0, 100, 100 } },
  },
  {
    "wrap_content takes the wider of text and hint",
    { LinearLayout, orientation = "vertical", layout_width = "match_parent", layout_height = "match_parent",
      { EditText, id = "a", hint = "hinted", textSize = "10px", padding = 0 },
      { EditText, id = "b", hint = "hi", text = "longer", textSize = "10px", padding = 0 } },
    { a = { 0, 0, 31, 12 }, b = { 0, 12, 31, 12 } },
  },
  {
    "a scroll view lets its child be taller; fillViewport stretches a shorter one",
    { LinearLayout, orientation = "vertical", layout_width = "match_parent", layout_height = "match_parent",
      { ScrollView, id = "s", layout_width = "match_parent", layout_height = "500px",
        { LinearLayout, id = "long", orientation = "vertical", layout_width = "match_parent",
          layout_height = "wrap_content",
          { View, layout_width = "match_parent", layout_height = "800px" } } },
      { ScrollView, id = "f", layout_width = "match_parent", layout_height = "300px", fillViewport = true,
        { FrameLayout, id = "short", layout_width = "match_parent", layout_height = "wrap_content",
          { View, layout_width = "10px", layout_height = "10px" } } },
      { HorizontalScrollView, id = "h", layout_width = "200px", layout_height = "wrap_content",
        { TextView, id = "wide", text = "a long line of text", textSize = "20px", singleLine = true } } },
    { s = { 0, 0, 1080, 500 }, long = { 0, 0, 1080, 800 }, f = { 0, 500, 1080, 300 }, short = { 0, 0, 1080, 300 },
      h = { 0, 800, 200, 24 }, wide = { 0, 0, 176, 24 } },
  },
  {
    "relative layout wrapping its children",
    { FrameLayout, layout_width = "match_parent", layout_height = "match_parent",
      { RelativeLayout, id = "r", layout_width = "wrap_content", layout_height = "wrap_content", padding = "10px",
        { View, id = "a", layout_width = "100px", layout_height = "50px" },
        { View, id = "b", layout_width = "60px", layout_height = "30px", layout_toRightOf = "a",
          layout_below = "a", layout_marginLeft = "5px" } } },
    { r = { 0, 0, 185, 100 }, a = { 10, 10, 100, 50 }, b = { 115, 60, 60, 30 } },
  },
}

t.case("layout pass against sizes worked out by hand", function()
  for _, case in ipairs(cases) do
    local name, layout, want = case[1], case[2], case[3]
    local ids = laid_out(layout)
    for id, f in pairs(want) do
      t.same(frame(ids[id]), f, name .. ": " .. id)
    end
  end
end)

t.case("scroll views: one child, offsets kept within it", function()
  -- (the child itself is measured unbounded: a fixed height counts only inside it, as on Android)
  local ids = laid_out({ ScrollView, id = "s", layout_width = "match_parent", layout_height = "500px",
    { View, id = "direct", layout_width = "match_parent", layout_height = "800px" } })
  t.eq(ids.direct.getHeight(), 0, "a plain view as the direct child")
  ids = laid_out({ ScrollView, id = "s", layout_width = "match_parent", layout_height = "500px",
    { FrameLayout, { View, layout_width = "match_parent", layout_height = "800px" } } })
  ids.s.scrollTo(0, 1000)
  t.eq(ids.s.getScrollY(), 300, "at most the child's overhang")
  ids.s.fullScroll(View.FOCUS_UP)
  t.eq(ids.s.getScrollY(), 0)
  t.raises("ScrollView can host only one direct child", ids.s.addView, View(activity))
end)

t.case("list rows from the adapter: the rows that fit, grid columns, wrap_content, unbounded", function()
  local row = { FrameLayout, layout_height = "40px", { TextView, id = "cell" } }
  local items = { { cell = "a" }, { cell = "b" }, { cell = "c" }, { cell = "d" }, { cell = "e" } }
  local ids = laid_out({ LinearLayout, orientation = "vertical", layout_width = "match_parent",
    layout_height = "match_parent",
    { ListView, id = "fixed", layout_width = "match_parent", layout_height = "100px", items = items, row },
    { ListView, id = "wrap", layout_width = "300px", layout_height = "wrap_content", paddingTop = "5px",
      items = items, row },
    { GridView, id = "grid", layout_width = "300px", layout_height = "wrap_content", paddingLeft = "10px",
      numColumns = 3, items = items, row },
    { ScrollView, layout_width = "match_parent", layout_height = "200px",
      { ListView, id = "unbounded", layout_width = "match_parent", layout_height = "wrap_content",
        items = items, row } } })
  local function rows(list)
    local out = {}
    for i, r in ipairs(headless.rows(list)) do out[i] = frame(r) end
    return out
  end
  t.same(frame(ids.fixed), { 0, 0, 1080, 100 })
  t.same(rows(ids.fixed), { { 0, 0, 1080, 40 }, { 0, 40, 1080, 40 }, { 0, 80, 1080, 40 } },
    "rows past the bottom are not built")
  t.same(frame(ids.wrap), { 0, 100, 300, 205 }, "five rows and the padding")
  t.eq(#headless.rows(ids.wrap), 5)
  t.same(frame(ids.grid), { 0, 305, 300, 80 }, "two lines of three columns")
  t.same(rows(ids.grid), { { 10, 0, 96, 40 }, { 106, 0, 96, 40 }, { 202, 0, 96, 40 }, { 10, 40, 96, 40 },
    { 106, 40, 96, 40 } }, "columns share the width inside the padding")
  t.same(frame(ids.unbounded), { 0, 0, 1080, 40 }, "unbounded: the first row only")
  ids.wrap.setDividerHeight(3)
  headless.layout()
  t.same(frame(ids.wrap), { 0, 100, 300, 217 }, "dividers between rows")
  t.eq(headless.rows(ids.wrap)[2].getTop(), 48)
end)

t.case("a pager lays out its current page at its inner size", function()
  local ids = laid_out({ FrameLayout, layout_width = "match_parent", layout_height = "match_parent",
    { ViewPager, id = "pager", layout_width = "300px", layout_height = "200px", padding = "10px",
      pages = { { TextView, id = "one", text = "one" }, { LinearLayout, id = "two",
        { View, id = "inner", layout_width = "50px", layout_height = "match_parent" } } } } })
  t.same(frame(ids.pager), { 0, 0, 300, 200 })
  t.same(frame(ids.one), { 10, 10, 280, 180 })
  t.eq(ids.two.getWidth(), 0, "a page not shown is not laid out")
  ids.pager.setCurrentItem(1)
  headless.layout()
  t.same(frame(ids.two), { 10, 10, 280, 180 })
  t.same(frame(ids.inner), { 0, 0, 50, 180 })
end)

t.case("coordinator: the scrolling view sits below the app bar, gravity places the rest", function()
  import "androidx.coordinatorlayout.widget.CoordinatorLayout"
  import "com.google.android.material.appbar.AppBarLayout"
  local ids = laid_out({ CoordinatorLayout, layout_width = "match_parent", layout_height = "match_parent",
    { AppBarLayout, id = "bar", layout_width = "match_parent", layout_height = "wrap_content",
      { View, layout_width = "match_parent", layout_height = "150px" } },
    { FrameLayout, id = "content", layout_width = "match_parent", layout_height = "match_parent",
      layout_behavior = "appbar_scrolling_view_behavior" },
    { View, id = "fab", layout_width = "100px", layout_height = "100px", layout_gravity = "bottom|end",
      layout_margin = "20px" } })
  t.same(frame(ids.bar), { 0, 0, 1080, 150 })
  t.same(frame(ids.content), { 0, 150, 1080, 1770 }, "the height left under the bar")
  t.same(frame(ids.fab), { 960, 1800, 100, 100 })
end)

t.case("fixed sizes, measured sizes, 0 before any pass", function()
  local v = loadlayout({ LinearLayout, layout_width = "500px", layout_height = "400px",
    { TextView, text = "abc", textSize = "10px" } })
  t.eq(v.getWidth(), 0, "not laid out yet")
  activity.setContentView(v)
  headless.layout()
  t.same(frame(v), { 0, 0, 500, 400 })
  t.eq(v.getMeasuredWidth(), 500)
  t.eq(v.getChildAt(0).getMeasuredWidth(), 17)
  t.eq(v.getChildAt(0).getMeasuredHeight(), 12)
  local free = View(activity)
  free.layout(10, 20, 110, 70)
  t.same(frame(free), { 10, 20, 100, 50 }, "layout(l, t, r, b)")
  free.measure(View.MeasureSpec.makeMeasureSpec(30, View.MeasureSpec.EXACTLY),
    View.MeasureSpec.makeMeasureSpec(0, View.MeasureSpec.UNSPECIFIED))
  t.eq(free.getMeasuredWidth(), 30)
  t.eq(free.getMeasuredHeight(), 0)
end)

t.case("circular relative rules are refused as on Android", function()
  local ids = {}
  local r = loadlayout({ RelativeLayout, layout_width = "match_parent", layout_height = "match_parent",
    { View, id = "x", layout_width = 10, layout_height = 10 },
    { View, id = "y", layout_width = 10, layout_height = 10, layout_toRightOf = "x" } }, ids)
  ids.x.getLayoutParams().addRule(RelativeLayout.RIGHT_OF, ids.y.getId())
  activity.setContentView(r)
  t.raises("Circular dependencies cannot exist in RelativeLayout", headless.layout)
end)

t.case("global layout listeners run after each pass, in the order added", function()
  local v = loadlayout({ FrameLayout, layout_width = "match_parent", layout_height = "match_parent",
    { View, layout_width = 10, layout_height = 10 } })
  activity.setContentView(v)
  local calls = {}
  local child = v.getChildAt(0)
  child.getViewTreeObserver().addOnGlobalLayoutListener(function() calls[#calls + 1] = "child " .. child.getWidth() end)
  local removed = function() calls[#calls + 1] = "removed" end
  local l = ViewTreeObserver.OnGlobalLayoutListener(removed)
  v.getViewTreeObserver().addOnGlobalLayoutListener(l)
  v.getViewTreeObserver().addOnGlobalLayoutListener(function() calls[#calls + 1] = "root " .. v.getWidth() end)
  v.getViewTreeObserver().removeOnGlobalLayoutListener(l)
  headless.layout()
  t.same(calls, { "child 10", "root 1080" })
  headless.layout()
  t.eq(#calls, 4, "again after the next pass")
  local detached = View(activity)
  detached.getViewTreeObserver().addOnGlobalLayoutListener(function() calls[#calls + 1] = "detached" end)
  headless.layout()
  t.eq(#calls, 6, "a view outside the window is not laid out")
end)

t.case("a view cannot be added inside itself", function()
  local outer, inner = FrameLayout(activity), FrameLayout(activity)
  outer.addView(inner)
  t.raises("Cannot add a view to one of its own descendants", outer.addView, outer)
  t.raises("Cannot add a view to one of its own descendants", inner.addView, outer)
end)

t.case("a listener's error reaches the caller of layout and idle", function()
  local v = FrameLayout(activity)
  activity.setContentView(v)
  v.getViewTreeObserver().addOnGlobalLayoutListener(function() error("listener boom") end)
  t.raises("listener boom", headless.layout)
  v.setPadding(1, 1, 1, 1)
  t.raises("listener boom", headless.idle)
  activity.setContentView(FrameLayout(activity))
  headless.idle()
end)

t.case("a content view without layout parameters fills the window and keeps none", function()
  local v = FrameLayout(activity)
  activity.setContentView(v)
  headless.layout()
  t.same(frame(v), { 0, 0, 1080, 1920 })
  t.eq(v.getLayoutParams(), nil)
end)

t.case("the status bar and the action bar take the top of the window; the content frame is below", function()
  import "com.google.android.material.internal.EdgeToEdgeUtils"
  local v = FrameLayout(activity)
  local added = View(activity)
  activity.setContentView(v)
  window.getDecorView().addView(added)
  local decor = window.getDecorView()
  local LP = WindowManager.LayoutParams
  -- status bar 24dp = 72px, action bar 56dp = 168px at density 3
  local cases = {
    { "both bars", function() window.clearFlags(LP.FLAG_FULLSCREEN) bar.show() end, { 0, 0, 1080, 1680 } },
    { "action bar hidden", function() bar.hide() end, { 0, 0, 1080, 1848 } },
    { "system UI full screen", function() decor.setSystemUiVisibility(View.SYSTEM_UI_FLAG_FULLSCREEN) end,
      { 0, 0, 1080, 1920 } },
    { "laid out under the status bar", function() decor.setSystemUiVisibility(View.SYSTEM_UI_FLAG_LAYOUT_FULLSCREEN) end,
      { 0, 0, 1080, 1920 } },
    { "edge to edge", function() decor.setSystemUiVisibility(0) EdgeToEdgeUtils.applyEdgeToEdge(window, true) end,
      { 0, 0, 1080, 1920 } },
    { "edge to edge keeps the action bar below the status bar", function() bar.show() end, { 0, 0, 1080, 1680 } },
    { "window flag full screen", function()
        EdgeToEdgeUtils.applyEdgeToEdge(window, false)
        window.addFlags(LP.FLAG_FULLSCREEN)
      end, { 0, 0, 1080, 1752 } },
  }
  for _, c in ipairs(cases) do
    c[2]()
    headless.layout()
    t.same(frame(v), c[3], c[1])
    t.same(frame(added), { 0, 0, 1080, 1920 }, c[1] .. ": a view added to the window covers all of it")
    t.same(frame(decor), { 0, 0, 1080, 1920 }, c[1] .. ": the decor view")
  end
  bar.hide()
  decor.removeView(added)
end)

t.case("a window without the action bar feature, a fixed-size content view in the frame", function()
  local LP = WindowManager.LayoutParams
  window.clearFlags(LP.FLAG_FULLSCREEN)
  bar.show()
  local v = FrameLayout(activity)
  v.setLayoutParams(FrameLayout.LayoutParams(-1, 100, Gravity.BOTTOM))
  activity.setContentView(v)
  headless.layout()
  t.same(frame(v), { 0, 1580, 1080, 100 }, "gravity bottom: the bottom of the content frame (1680px high)")
  v.setLayoutParams(FrameLayout.LayoutParams(-1, -1))
  window.requestFeature(Window.FEATURE_NO_TITLE)
  headless.layout()
  t.same(frame(v), { 0, 0, 1080, 1848 }, "no title: the status bar only")
  window.addFlags(LP.FLAG_FULLSCREEN)
  bar.hide()
end)

t.case("the UI loop lays a changed tree out before it idles", function()
  local v = loadlayout({ LinearLayout, layout_width = "match_parent", layout_height = "match_parent",
    { TextView, id = "label", text = "ab", textSize = "10px" } })
  activity.setContentView(v)
  t.eq(v.getWidth(), 0)
  headless.idle()
  t.eq(v.getWidth(), 1080, "laid out by the loop")
  local label = v.getChildAt(0)
  t.eq(label.getWidth(), 12)
  task(function() return "abcd" end, function(text) label.setText(text) end)
  headless.idle()
  t.eq(label.getWidth(), 23, "a change made by posted work")
end)

t.case("resize: display, metrics, orientation, the next pass", function()
  local v = loadlayout({ FrameLayout, layout_width = "match_parent", layout_height = "match_parent" })
  activity.setContentView(v)
  local config = activity.getResources().getConfiguration()
  t.eq(config.orientation, 1, "portrait at start")
  headless.resize(1920, 1080)
  t.eq(activity.getResources().getConfiguration().orientation, 2, "landscape")
  t.eq(v.getResources().getConfiguration().orientation, 2, "views see it too")
  local display = activity.getWindowManager().getDefaultDisplay()
  t.eq(display.getWidth(), 1920)
  t.eq(display.getHeight(), 1080)
  t.same({ activity.getWidth(), activity.getHeight() }, { 1920, 1080 }, "the host context's screen size")
  t.eq(activity.getResources().getDisplayMetrics().widthPixels, 1920)
  headless.layout()
  t.same(frame(v), { 0, 0, 1920, 1080 })
  headless.resize(1080, 1080)
  t.eq(activity.getResources().getConfiguration().orientation, 1, "square is portrait")
  t.raises("width out of range", headless.resize, 0, 10)
  headless.resize(1080, 1920)
end)

t.done()
