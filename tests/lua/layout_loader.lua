-- loadlayout: construction, layout parameters, margins and padding, children before other
-- keys, ids, relative rules, styles, adapters, pages, listeners and the attribute table.
require "import"
import "android.widget.*"
import "android.view.*"
import "android.webkit.WebView"
import "androidx.viewpager.widget.ViewPager"
import "androidx.coordinatorlayout.widget.CoordinatorLayout"
import "com.google.android.material.appbar.AppBarLayout"
local headless = require "headless"
local t = require "support.check"

-- Runs f with print captured; gives the printed texts.
local function printed_by(f, ...)
  local out, old = {}, print
  print = function(s) out[#out + 1] = s end
  local ok, err = pcall(f, ...)
  print = old
  if not ok then error(err, 0) end
  return out
end

t.case("set-up: the view-id table and the global android", function()
  t.eq(type(bridge.ids), "table")
  t.eq(bridge.ids.id >= 0x7f000000, true)
  local names = {}
  for k in pairs(android) do names[#names + 1] = k end
  t.same(names, { "R" }, "android holds only R")
  t.eq(android.R.attr.textColorPrimary, 0x01010036)
  t.eq(android.R.layout.simple_list_item_1, 0x01090003)
  t.eq(loadlayout, require "loadlayout")
  t.eq(type(loadbitmap), "function")
end)

t.case("raised messages", function()
  local err = t.raises("loadlayout error: Fist value Must be a table, checked import layout.", loadlayout, 42)
  t.eq(err, "loadlayout error: Fist value Must be a table, checked import layout.", "no position")
  local layout = { text = "x" }
  err = t.raises("loadlayout error: Fist value Must be a Class, checked import package.\n\tat ", loadlayout, layout)
  t.eq(err, "loadlayout error: Fist value Must be a Class, checked import package.\n\tat " .. tostring(layout) ..
    "\n\t{\n\t\ttext=x\n\t}")
  t.raises("module 'no.such.layout' not found", loadlayout, "no.such.layout")
  -- a layout module whose value is no table: the error of reading keys from it
  package.preload["layout_as_text"] = function() return "just text" end
  package.preload["layout_as_number"] = function() return 5 end
  err = t.raises("loadlayout error: Fist value Must be a Class", loadlayout, "layout_as_text")
  t.ok(err:find("\n\tat just text\n\t{\n\t}", 1, true), err)
  t.raises("attempt to index a number value", loadlayout, { LinearLayout, "layout_as_number" })
  -- a root that is no table; false stands for the global table as nil does
  t.raises("bad argument #2 to 'loadlayout' (table expected, got number)", loadlayout, { TextView, id = "x" }, 5)
  t.raises("(table expected, got string)", loadlayout, { TextView, onClick = "f" }, "root")
  -- a layout that holds itself is refused, a deep but finite one is built
  local selfish = { LinearLayout }
  selfish[2] = selfish
  t.eq(t.raises("nested", loadlayout, selfish), "loadlayout error: layout nested too deeply")
  local deep = { TextView, id = "deepest" }
  for _ = 1, 150 do deep = { FrameLayout, deep } end
  local deep_root = {}
  loadlayout(deep, deep_root)
  t.eq(type(deep_root.deepest), "userdata")
  loadlayout({ TextView, id = "rooted_in_globals" }, false)
  t.eq(type(rooted_in_globals), "userdata")
end)

t.case("ids: root, the shared table, new ids on every load", function()
  local root = setmetatable({}, { __newindex = function() error("root written through __newindex") end })
  local first = bridge.ids.id
  local v = loadlayout({ LinearLayout, id = "box", { TextView, id = "label" } }, root)
  t.eq(rawget(root, "box"), v)
  t.eq(root.label.getParent(), v)
  t.eq(root.label.getId(), first, "children get their ids first")
  t.eq(v.getId(), first + 1)
  t.eq(bridge.ids.label, first)
  t.eq(bridge.ids.id, first + 2)
  local again = loadlayout({ TextView, id = "label" }, root)
  t.eq(again.getId(), first + 2, "ids are never reused")
  t.eq(bridge.ids.label, first + 2, "the table holds the newest id")
  local g = loadlayout({ TextView, id = "in_globals" })
  t.eq(in_globals, g, "root defaults to the global table")
end)

t.case("children are built in order before other keys; rules refer to earlier siblings", function()
  local root = {}
  local out = printed_by(function()
    loadlayout({
      RelativeLayout,
      { TextView, id = "a" },
      { TextView, id = "b", layout_below = "a", layout_centerInParent = true, layout_alignParentTop = "true",
        layout_toRightOf = "c" },
      { TextView, id = "c" },
    }, root)
  end)
  local rules = root.b.getLayoutParams().getRules()
  t.eq(#rules, 22)
  t.eq(rules[3], bridge.ids.a, "below the earlier sibling")
  t.eq(rules[13], -1, "a rule given true has no anchor")
  t.eq(rules[10], -1)
  t.eq(rules[1], 0, "a later sibling has no id yet")
  t.eq(#out, 1, "the missing anchor is reported")
  t.ok(out[1]:find("key=layout_toRightOf value=c", 1, true), out[1])
  t.eq(tostring(root.b.getLayoutParams().getClass()), "class android.widget.RelativeLayout$LayoutParams")
end)

t.case("layout parameters of the group, margins and padding", function()
  local root = {}
  local v = loadlayout({
    LinearLayout,
    layout_width = "match_parent",
    { TextView, id = "w", layout_weight = "1", layout_gravity = "center", layout_margin = "2dp",
      layout_marginLeft = 1, layout_marginStart = "4dp" },
    { TextView, id = "p", padding = { 1, "2dp", 3, "4px" } },
    { TextView, id = "q", padding = "1dp", paddingTop = 10, paddingEnd = "2dp" },
  }, root)
  t.eq(v.getLayoutParams().width, -1)
  t.eq(v.getLayoutParams().height, -2, "-2 when absent")
  local lp = root.w.getLayoutParams()
  t.eq(tostring(lp.getClass()), "class android.widget.LinearLayout$LayoutParams")
  t.eq(lp.weight, 1.0)
  t.eq(lp.gravity, 17)
  t.same({ lp.leftMargin, lp.topMargin, lp.rightMargin, lp.bottomMargin }, { 1, 6, 6, 6 })
  t.eq(lp.getMarginStart(), 12)
  local p = root.p
  t.same({ p.getPaddingLeft(), p.getPaddingTop(), p.getPaddingRight(), p.getPaddingBottom() }, { 1, 6, 3, 4 })
  local q = root.q
  t.same({ q.getPaddingLeft(), q.getPaddingTop(), q.getPaddingRight(), q.getPaddingBottom() }, { 3, 10, 6, 3 })
  t.eq(q.getPaddingEnd(), 6)
  local a = loadlayout({ AbsoluteLayout, { TextView, id = "xy", layout_x = "10dp", layout_y = 7 } }, root)
  t.same({ root.xy.getLayoutParams().x, root.xy.getLayoutParams().y }, { 30, 7 })
  t.eq(a.getChildCount(), 1)
end)

t.case("styles: by module, with inheritance, by resource name and by attribute", function()
  local root = {}
  local v = loadlayout({ style = "fixtures.layout.card_style", text = "own" }, root)
  t.eq(tostring(v.getClass()), "class android.widget.TextView", "the style's element 1 is the class")
  t.eq(v.getLayoutParams().width, -1, "the style's layout_width")
  t.eq(v.getCurrentTextColor(), -16711936, "a style setter")
  t.eq(v.getTextSize(), 60.0)
  t.eq(v.getText(), "own", "the table's own keys win")
  local tall = loadlayout({ style = "fixtures.layout.tall_style" })
  t.eq(tall.getTextSize(), 90.0, "the nearer style wins")
  t.eq(tall.getHint(), "tall")
  t.eq(tall.getCurrentTextColor(), -16711936, "keys of farther styles apply too")
  t.eq(tall.getPaddingLeft(), 12, "padding acts through inheritance")
  local r = loadlayout({ Button, style = "?android:attr/borderlessButtonStyle" })
  t.ok(headless.tree(r):find("style=0x0101032b", 1, true), headless.tree(r))
  local a = loadlayout({ Button, style = "buttonStyle" })
  t.ok(headless.tree(a):find("style=0x01010048", 1, true))
  local none = loadlayout({ Button, style = "noSuchStyleAnywhere" })
  t.ok(not headless.tree(none):find("style="), "no style when the name is neither")
end)

t.case("adapter views, list entries and pages", function()
  local root = { names = function() return { "x", "y" } end }
  local row = { TextView, id = "cell" }
  local lv = loadlayout({ ListView, row }, root)
  local adapter = lv.getAdapter()
  t.eq(tostring(adapter.getClass()), "class com.vintra.LayoutAdapter")
  t.eq(adapter.getItemLayout(), row, "the child is the item layout")
  t.eq(lv.getChildCount(), 0, "not a child view")
  t.eq(root.cell, nil)
  local items = loadlayout({ ListView, items = { "a", "b", "c" } })
  t.eq(tostring(items.getAdapter().getClass()), "class com.vintra.TextListAdapter")
  t.eq(items.getAdapter().getCount(), 3)
  t.eq(items.getAdapter().getItem(2), "c")
  local both = loadlayout({ GridView, row, items = "names" }, root)
  t.eq(tostring(both.getAdapter().getClass()), "class com.vintra.LayoutAdapter")
  t.eq(both.getAdapter().getCount(), 2, "entries added to the existing adapter")
  local pager = loadlayout({ ViewPager, pages = { { TextView, id = "page1" }, "fixtures.layout.row", TextView(activity) } }, root)
  local pages = pager.getAdapter()
  t.eq(pages.getCount(), 3)
  t.eq(pages.getData().get(0), root.page1)
  t.eq(tostring(pages.getData().get(1).getClass()), "class android.widget.Button")
  t.ok(headless.tree(pager):find("page: Button", 1, true), headless.tree(pager))
end)

t.case("click listeners and their cache", function()
  local clicks = {}
  function on_save(v) clicks[#clicks + 1] = "global " .. v.getText() end
  local root1 = { on_root = function(v) clicks[#clicks + 1] = "root1" end }
  local root2 = { on_root = function(v) clicks[#clicks + 1] = "root2" end }
  local b1 = loadlayout({ Button, text = "one", onClick = "on_root" }, root1)
  local b2 = loadlayout({ Button, text = "two", onClick = "on_root" }, root2)
  b1.performClick()
  b2.performClick()
  t.same(clicks, { "root1", "root1" }, "one listener per name, calling the first root's function")
  clicks = {}
  local b3 = loadlayout({ Button, text = "three", onClick = "on_save" })
  t.eq(b3.performClick(), true)
  t.same(clicks, { "global three" })
  local late = loadlayout({ Button, onClick = "on_later" }, {})
  function on_later(v) clicks[#clicks + 1] = "late" end
  late.performClick()
  t.eq(clicks[2], "late", "a name not yet defined is looked up at each click")
  local b4 = loadlayout({ Button, onClick = function(v) clicks[#clicks + 1] = v end })
  b4.performClick()
  t.eq(clicks[3], b4, "a function gets the clicked view")
  local listener = View.OnClickListener(function() clicks[#clicks + 1] = "object" end)
  loadlayout({ Button, onClick = listener }).performClick()
  t.eq(clicks[4], "object")
end)

t.case("the attribute table", function()
  local root = {}
  local tv = loadlayout({ TextView, textSize = 20, textStyle = "bold", ellipsize = "end", text = "none",
    textAppearance = "textAppearanceLarge", background = "#ff0000", gravity = "center|bottom" })
  t.eq(tv.getTextSize(), 60.0, "a number is in the default unit sp")
  t.eq(tv.getTypeface().isBold(), true)
  t.eq(tv.getTypeface(), bridge.bindClass("android.graphics.Typeface").DEFAULT_BOLD)
  t.eq(tv.getEllipsize(), bridge.bindClass("android.text.TextUtils$TruncateAt").END)
  t.eq(tv.getText(), "none", "text is never converted")
  t.eq(tv.getBackground().getColor(), -65536)
  t.eq(tv.getGravity(), 81)
  t.eq(loadlayout({ TextView, textSize = "12px" }).getTextSize(), 12.0)
  t.eq(loadlayout({ TextView, textSize = "10dp" }).getTextSize(), 30.0)
  t.eq(loadlayout({ TextView, textSize = "7" }).getTextSize(), 21.0)
  local iv = loadlayout({ ImageView, scaleType = "centerCrop" })
  t.eq(iv.getScaleType().ordinal(), 6)
  t.eq(tostring(iv.getScaleType()), "CENTER_CROP")
  t.eq(loadlayout({ WebView, url = "http://127.0.0.1/x" }).getUrl(), "http://127.0.0.1/x")
  t.eq(loadlayout({ EditText, password = true }).getInputType(), 0x81)
  t.eq(loadlayout({ EditText, password = "true" }).getInputType(), 0x81)
  t.eq(loadlayout({ EditText, inputType = "number|textPassword" }).getInputType(), 0x83)
  local d = bridge.bindClass("android.graphics.drawable.ColorDrawable")(5)
  root.bg = d
  t.eq(loadlayout({ View, background = "bg" }, root).getBackground(), d, "a background named in root")
  root.notdrawable = 7
  t.eq(loadlayout({ View, background = "notdrawable" }, root).getBackground(), nil, "a named non-object does nothing")
  t.ok(headless.tree(loadlayout({ View, background = "?android:attr/selectableItemBackground" }))
    :find("background=resource 0x0101030e", 1, true))
  local c = loadlayout({ CoordinatorLayout,
    { AppBarLayout, { TextView, id = "bar", layout_scrollFlags = "scroll|enterAlways" } },
    { TextView, id = "content", layout_behavior = "appbar_scrolling_view_behavior" } }, root)
  t.eq(root.bar.getLayoutParams().getScrollFlags(), 5)
  t.eq(tostring(root.content.getLayoutParams().getBehavior().getClass()),
    "class com.google.android.material.appbar.AppBarLayout$ScrollingViewBehavior")
  t.eq(c.getChildCount(), 2)
  local ll = loadlayout({ LinearLayout, orientation = "vertical", visibility = "gone", minimumWidth = "10dp" })
  t.eq(ll.getOrientation(), 1)
  t.eq(ll.getVisibility(), 8)
  t.eq(ll.getMinimumWidth(), 30)
  t.eq(loadlayout({ View, tag = { 1, "top" } }).getTag()[2], "top", "a Tag table is passed whole")
end)

t.case("an attribute error is printed and the rest is applied", function()
  local v
  local out = printed_by(function() v = loadlayout({ TextView, foo = "bar" }) end)
  t.eq(#out, 1)
  t.eq(out[1], "loadlayout error no field or method 'setFoo' in android.widget.TextView \n\tat " .. tostring(v) ..
    "\n\tat  key=foo value=bar\n\tat " .. out[1]:match("\n\tat (table: [^\n]*)") ..
    "\n\t{\n\t\t1=class android.widget.TextView\n\t\tfoo=bar\n\t}")
  local w
  out = printed_by(function()
    w = loadlayout({ TextView, items = function() error("boom") end, hint = "none", text = "kept" })
  end)
  t.eq(#out, 2, "two errors, each printed once")
  local joined = table.concat(out, "\n")
  t.ok(joined:find("loadlayout error : boom \n\tat ", 1, true), "the position is cut: " .. joined)
  t.ok(joined:find("String resource ID #0x0", 1, true), "a hint written as none is the integer 0")
  t.eq(w.getText(), "kept")
end)

t.done()
